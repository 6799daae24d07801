#include "Commands.h"

#include "platform/Error.h"
#include "report/CsvExport.h"
#include "report/MeasurementReport.h"
#include "report/PdfWriter.h"
#include "report/ResultRowSource.h"
#include "store/MainDataModuleUnit.h"

#include <QFileInfo>

namespace zortool {

namespace {

// Builds the report in the given mode and hands it to `write`.
template <typename Write>
int exportProject(const Arguments& args, report::ReportMode mode, Write write,
                  QString (*outputName)(const QString&)) {
    return withProject(args, [&](TMainDataModule& store) {
        report::MainReport r;
        report::applyMode(r, mode);
        report::ResultRowSource rows(*store.dsetZOR());
        report::PreparedReport prepared;
        const int32_t unit = args.unit;
        report::prepareReport(
            r, rows, [unit] { return unit; }, prepared);
        const QString out = outputName(args.required[1]);
        refuseProjectAsOutput(args.required[0], out,
                              QStringLiteral("Это файл проекта, из которого строится отчёт."));
        write(prepared, out);
        return 0;
    });
}

} // namespace

int cmdExportCsv(const Arguments& args) {
    if (isStandardOutput(args.required[1]))
        return exportProject(
            args, report::ReportMode::Export,
            [](const report::PreparedReport& r, const QString&) { writeOut(report::csvBytes(r)); },
            [](const QString& out) { return out; });
    return exportProject(args, report::ReportMode::Export, report::writeCsv, report::csvFileName);
}

int cmdExportPdf(const Arguments& args) {
    return exportProject(args, report::ReportMode::Print, report::writePdf,
                         [](const QString& out) { return out; });
}

} // namespace zortool
