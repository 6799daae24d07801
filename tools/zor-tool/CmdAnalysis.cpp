#include "Commands.h"

#include "analysis/LoadChart.h"
#include "analysis/Statistics.h"
#include "platform/Error.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultCursor.h"

#include <algorithm>

// zor-tool stats PROJECT [--unit U]
// zor-tool chart PROJECT OUT [--unit U] [--object NAME]... [--size WxH]
namespace zortool {

namespace {
// The statistics of the results read forward from the file, none of them held.
analysis::StatisticsTable readStatistics(TMainDataModule& store, bool withSamples) {
    analysis::StatisticsBuilder builder(withSamples);
    const std::unique_ptr<store::ResultCursor> results = store.ReadResults();
    while (results->next())
        builder.add(store::ResultView(results->row()),
                    [&] { return results->text(store::OBJECT_NAME); });
    return builder.take();
}
} // namespace

int cmdStats(const Arguments& args) {
    return withProject(
        args,
        [&](TMainDataModule& store) {
            const analysis::StatisticsTable table = readStatistics(store, false);
            for (int row = 0; row < table.rowCount(); ++row)
                printOut(analysis::rowTexts(table, row, args.unit).join(QLatin1Char('\t')));
            return 0;
        },
        false);
}

int cmdChart(const Arguments& args) {
    return withProject(
        args,
        [&](TMainDataModule& store) {
            refuseProjectAsOutput(args.required[0], args.required[1],
                                  QStringLiteral("Это файл проекта, из которого строится график."));
            const analysis::StatisticsTable table = readStatistics(store, true);
            QSet<QString> objects;
            for (const QString& name : args.objects) {
                const bool known = std::any_of(table.objects.begin(), table.objects.end(),
                                               [&](const auto& o) { return o.name == name; });
                if (!known) {
                    printErr(QStringLiteral("Объекта \"%1\" нет в проекте").arg(name));
                    return 1;
                }
                objects.insert(name);
            }
            const analysis::ChartData chart = analysis::buildChartData(table, objects, args.unit);
            if (isStandardOutput(args.required[1]))
                writeOut(analysis::chartSvg(chart, args.size));
            else
                analysis::saveChart(chart, args.size, args.required[1]);
            return 0;
        },
        false);
}

} // namespace zortool
