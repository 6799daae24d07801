#pragma once
#include "MeasurementReport.h"

#include <QDateTime>
#include <functional>

// A report laid out a page at a time when the page is wanted: the preview of any number of
// results holds the page it shows, never the whole report. Every band has a fixed height, so
// where a page begins follows from counting rows alone.
namespace report {

class PagedReport {
public:
    // Walks the rows once to count the pages, laying none out; the run's [DATE] and [TIME] are
    // fixed here. The template and the rows must outlive the report.
    PagedReport(const MainReport& report, RowSource& rows, std::function<int32_t()> loadUnit);
    // A document laid out whole beforehand (the test certificate): its pages handed out as they
    // are, so the preview shows, prints and saves it as it does the report.
    explicit PagedReport(PreparedReport laid);
    int pageCount() const { return m_pageCount; }
    const QDateTime& started() const { return m_started; }
    double pageWidth() const { return m_empty.pageWidth; }
    double pageHeight() const { return m_empty.pageHeight; }
    // A report holding page `page` alone (its index 0); valid until the next call.
    const PreparedReport& page(int page);
    // Pages `first` to before `end` laid out in turn, each handed to `sink` and then dropped.
    void forEachPage(int first, int end, const PageSink& sink);

private:
    // One run of the engine over the pages asked for; the number of pages it walked.
    int run(PreparedReport& out, int first, int end, const PageSink& sink);

    const MainReport* m_report = nullptr; // none for a document laid out beforehand
    RowSource* m_rows = nullptr;
    PreparedReport m_laid;
    std::function<int32_t()> m_loadUnit;
    QDateTime m_started;
    int m_pageCount = 0;
    PreparedReport m_empty; // the page size of a report with no page
    PreparedReport m_shown;
    int m_shownPage = -1;
};

} // namespace report
