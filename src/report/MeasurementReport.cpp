/*
 * Configures the measurement report for a print or export run, then runs the report engine over
 * the rows, answering the engine's request for the load unit. applyMode changes the template's
 * bands and the preview buttons, so it takes effect only on runs of prepareReport made after it.
 */
#include "MeasurementReport.h"

#include "record/LoadUnit.h"

namespace report {

void applyMode(MainReport& report, ReportMode mode) {
    const bool print = mode == ReportMode::Print;
    report.previewButtons = print ? (pbZoom | pbPrint | pbExit) : (pbZoom | pbSave | pbExit);
    // Print forces the header visible; export leaves its visibility as it is and only stops it
    // repeating.
    if (print)
        if (Band* header = report.tmpl.findBand(QStringLiteral("MasterHeader")))
            header->visible = true;
    report.tmpl.setBandProperty(QStringLiteral("MasterHeader"), QStringLiteral("RepeatHeader"),
                                print);
    if (Band* footer = report.tmpl.findBand(QStringLiteral("PageFooter")))
        footer->visible = print;
}

bool MainReportGetValue(const QString& name, QString& value, int32_t loadUnit) {
    if (name != QLatin1String("LoadUnit"))
        return false;
    value = record::loadUnitText(loadUnit);
    return true;
}

bool prepareReport(const MainReport& report, RowSource& rows,
                   const std::function<int32_t()>& loadUnit, PreparedReport& out,
                   const ProgressHandler& progress, const PageSink& sink) {
    ReportEngine engine(report.tmpl, rows);
    // The callback is read at each lookup, not once per run.
    engine.setGetValue([&loadUnit](const QString& name, QString& value) {
        return MainReportGetValue(name, value, loadUnit());
    });
    engine.setProgress(progress);
    engine.setPageSink(sink);
    return engine.prepare(out);
}

} // namespace report
