/*
 * Lays out a report's pages only when they are asked for, either by running the engine again over
 * just the wanted range or, for a document laid out beforehand, by copying its pages. Both
 * constructors leave m_empty as a report with no pages, which keeps the page size. page() keeps
 * the single page it last produced and reuses it for repeat calls.
 */
#include "PagedReport.h"

#include "ReportEngine.h"

#include <algorithm>

namespace report {

PagedReport::PagedReport(const MainReport& report, RowSource& rows,
                         std::function<int32_t()> loadUnit)
    : m_report(&report), m_rows(&rows), m_loadUnit(std::move(loadUnit)),
      m_started(QDateTime::currentDateTime()) {
    // Pages are asked for from INT_MAX on, so this run walks the rows to count the pages while
    // m_empty receives only the page size.
    m_pageCount = run(m_empty, INT_MAX, INT_MAX, {});
}

PagedReport::PagedReport(PreparedReport laid) : m_laid(std::move(laid)) {
    m_started = m_laid.started;
    m_pageCount = int(m_laid.pages.size());
    m_empty = m_laid;
    m_empty.pages.clear();
}

int PagedReport::run(PreparedReport& out, int first, int end, const PageSink& sink) {
    if (!m_report) {
        // Each page on its own, as the engine hands its pages on.
        for (int p = std::max(first, 0); p < std::min(end, m_pageCount); ++p) {
            out = m_empty;
            out.pages.push_back(m_laid.pages[size_t(p)]);
            if (sink)
                sink(out);
        }
        // This is the whole page count, whatever range was asked for.
        return m_pageCount;
    }
    ReportEngine engine(m_report->tmpl, *m_rows);
    engine.setGetValue([this](const QString& name, QString& value) {
        return MainReportGetValue(name, value, m_loadUnit());
    });
    // Giving the same start time to every run keeps the dates and times the same on every page.
    engine.setStartTime(m_started);
    engine.setPageRange(first, end);
    engine.setPageSink(sink);
    engine.prepare(out);
    return engine.pageCount();
}

const PreparedReport& PagedReport::page(int page) {
    if (page != m_shownPage) {
        run(m_shown, page, page + 1, {});
        m_shownPage = page;
    }
    return m_shown;
}

void PagedReport::forEachPage(int first, int end, const PageSink& sink) {
    PreparedReport out;
    run(out, first, end, sink);
}

} // namespace report
