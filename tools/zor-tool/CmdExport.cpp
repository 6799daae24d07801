#include "Commands.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "report/CsvExport.h"
#include "report/MeasurementReport.h"
#include "report/PdfWriter.h"
#include "report/ResultRowSource.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultCursor.h"

#include <QFileInfo>

namespace zortool {

namespace {

// Lays the report out in the given mode and hands each page to a `Writer` of the output file
// as it is finished, so no more than a page of the report is held at a time.
template <typename Writer>
int exportProject(const Arguments& args, report::ReportMode mode,
                  QString (*outputName)(const QString&)) {
    return withProject(
        args,
        [&](TMainDataModule& store) {
            report::MainReport r;
            report::applyMode(r, mode);
            const std::unique_ptr<store::ResultCursor> results = store.ReadResults();
            report::ResultCursorRowSource rows(*results);
            const QString out = outputName(args.required[1]);
            refuseProjectAsOutput(args.required[0], out,
                                  QStringLiteral("Это файл проекта, из которого строится отчёт."));
            Writer writer(out);
            report::PreparedReport prepared;
            const int32_t unit = args.unit;
            report::prepareReport(
                r, rows, [unit] { return unit; }, prepared, {},
                [&writer](const report::PreparedReport& page) { writer.addPages(page); });
            writer.commit();
            return 0;
        },
        false);
}

// "-" as the output: each page's lines go to standard output as they are laid out.
struct CsvStandardOutput {
    explicit CsvStandardOutput(const QString&) {}
    void addPages(const report::PreparedReport& page) { writeOut(report::csvBytes(page)); }
    void commit() {}
};

} // namespace

int cmdExportCsv(const Arguments& args) {
    if (isStandardOutput(args.required[1]))
        return exportProject<CsvStandardOutput>(args, report::ReportMode::Export,
                                                [](const QString& out) { return out; });
    // A FIFO or a device is written as named, and a folder refused as named ("folder/" would
    // otherwise become "folder/.csv"): neither gets ".csv".
    if (platform::isStreamTarget(args.required[1]) || QFileInfo(args.required[1]).isDir())
        return exportProject<report::CsvFileWriter>(args, report::ReportMode::Export,
                                                    [](const QString& out) { return out; });
    return exportProject<report::CsvFileWriter>(args, report::ReportMode::Export,
                                                report::csvFileName);
}

int cmdExportPdf(const Arguments& args) {
    return exportProject<report::PdfFileWriter>(args, report::ReportMode::Print,
                                                [](const QString& out) { return out; });
}

} // namespace zortool
