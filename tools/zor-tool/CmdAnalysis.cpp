#include "Commands.h"

#include "analysis/LoadChart.h"
#include "analysis/Statistics.h"
#include "platform/Error.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"

#include <algorithm>

// zor-tool stats PROJECT [--unit U]
// zor-tool chart PROJECT OUT [--unit U] [--object NAME]... [--size WxH]
namespace zortool {

int cmdStats(const Arguments& args) {
    return withProject(args, [&](TMainDataModule& store) {
        const analysis::StatisticsTable table = analysis::computeStatistics(*store.dsetZOR());
        for (int row = 0; row < table.rowCount(); ++row)
            printOut(analysis::rowTexts(table, row, args.unit).join(QLatin1Char('\t')));
        return 0;
    });
}

int cmdChart(const Arguments& args) {
    return withProject(args, [&](TMainDataModule& store) {
        refuseProjectAsOutput(args.required[0], args.required[1],
                              QStringLiteral("Это файл проекта, из которого строится график."));
        const analysis::StatisticsTable table = analysis::computeStatistics(*store.dsetZOR(), true);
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
    });
}

} // namespace zortool
