#include "PagedReport.h"

#include "ReportEngine.h"

namespace report {

PagedReport::PagedReport(const MainReport& report, RowSource& rows,
                         std::function<int32_t()> loadUnit)
    : m_report(report), m_rows(rows), m_loadUnit(std::move(loadUnit)),
      m_started(QDateTime::currentDateTime()) {
    m_pageCount = run(m_empty, INT_MAX, INT_MAX, {});
}

int PagedReport::run(PreparedReport& out, int first, int end, const PageSink& sink) {
    ReportEngine engine(m_report.tmpl, m_rows);
    engine.setGetValue([this](const QString& name, QString& value) {
        return MainReportGetValue(name, value, m_loadUnit());
    });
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
