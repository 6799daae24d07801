#pragma once
#include "PagedReport.h"

#include <QWidget>

// One page of a report drawn on white paper at a zoom factor, laid out when it is shown.
namespace report {

class PreviewPageView : public QWidget {
    Q_OBJECT
public:
    PreviewPageView(PagedReport& report, QWidget* parent = nullptr);
    void setPage(int page);
    int page() const { return m_page; }
    // Screen pixels per report unit.
    void setScale(double pixelsPerUnit);
    double scale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PagedReport& m_report;
    int m_page = 0;
    double m_scale = 1;
};

} // namespace report
