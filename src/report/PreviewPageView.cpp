/*
 * Shows one page of a PagedReport. setScale sizes the widget to the page at the zoom, setPage
 * picks the page, and paintEvent asks the report for that page only when drawing it.
 */
#include "PreviewPageView.h"

#include "PageRenderer.h"

#include <QPainter>

namespace report {

PreviewPageView::PreviewPageView(PagedReport& report, QWidget* parent)
    : QWidget(parent), m_report(report) {
    setScale(1);
}

void PreviewPageView::setPage(int page) {
    m_page = page;
    update();
}

void PreviewPageView::setScale(double pixelsPerUnit) {
    m_scale = pixelsPerUnit;
    setFixedSize(int(m_report.pageWidth() * m_scale) + 1, int(m_report.pageHeight() * m_scale) + 1);
    update();
}

void PreviewPageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A page number outside the report leaves just the blank white sheet.
    if (m_page >= 0 && m_page < m_report.pageCount())
        renderPage(p, m_report.page(m_page), 0, m_scale);
}

} // namespace report
