#include "Commands.h"

#include "analysis/Limits.h"
#include "analysis/LoadChart.h"
#include "analysis/Statistics.h"
#include "platform/Error.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultCursor.h"
#include "store/ServerAddress.h"

#include <QDateTime>

#include <algorithm>

// zor-tool stats PROJECT [--unit U] [--from DATE] [--to DATE]
// zor-tool chart PROJECT OUT [--unit U] [--object NAME]... [--size WxH] [--from DATE] [--to DATE]
//                [--lines] [--histogram | --control]
namespace zortool {

namespace {
// The statistics of the results read forward from the file, none of them held but the loads
// of objects with limits, whose capability needs them in date order.
analysis::StatisticsTable readStatistics(TMainDataModule& store, bool withSamples,
                                         const analysis::Period& period) {
    analysis::StatisticsBuilder builder(withSamples, period, store.allObjectLimits());
    const std::unique_ptr<store::ResultCursor> results = store.ReadResults();
    while (results->next())
        builder.add(store::ResultView(results->row()),
                    [&] { return results->text(store::OBJECT_NAME); });
    return builder.take();
}

// A cell as csv and json write it: its quantity typed by what the column holds, the load as
// its cell shows it, an index to the two decimals shown; none where the cell is empty.
Value statisticsValue(const analysis::StatisticsTable& table, int row, int column, int32_t unit) {
    const analysis::StatisticsColumnInfo& c = analysis::statisticsColumn(column);
    using Kind = analysis::ColumnKind;
    if (c.kind == Kind::Name)
        return analysis::cellText(table, row, column, unit);
    if (c.kind == Kind::Limit)
        return limitNumber(c.limit(table, row), unit);
    const std::optional<double> n = c.number(table, row);
    if (!n)
        return {};
    switch (c.kind) {
    case Kind::Count:
        return static_cast<int64_t>(*n);
    case Kind::Load:
        return valueOf(analysis::shownLoad(unit, *n, 0));
    case Kind::Date:
        return isoDateTime(*n, *n);
    case Kind::Index:
        return QString::number(*n, 'f', 2).toDouble();
    default:
        return {};
    }
}

} // namespace

int cmdStats(const Arguments& args) {
    return withProject(
        args,
        [&](TMainDataModule& store) {
            const analysis::StatisticsTable table = readStatistics(store, false, args.period);
            // The page's columns by the statistics' own table: the limit ones only with a limit.
            QStringList keys;
            for (int c = 0; c < table.columnCount(); ++c)
                keys << QString::fromLatin1(analysis::statisticsColumn(c).key);
            RecordPrinter out(args.format, keys);
            for (int row = 0; row < table.rowCount(); ++row) {
                if (args.format == Format::Tsv) {
                    out.printTsv(analysis::rowTexts(table, row, args.unit));
                    continue;
                }
                std::vector<Value> values;
                for (int c = 0; c < table.columnCount(); ++c)
                    values.push_back(statisticsValue(table, row, c, args.unit));
                out.printValues(values);
            }
            out.finish();
            return 0;
        },
        false);
}

int cmdChart(const Arguments& args) {
    // Refused before the project is opened: a wrong use, not a failure of the file.
    if (args.histogram && args.control) {
        printErr(QStringLiteral("Параметры --histogram и --control не задаются вместе."));
        return kExitUsage;
    }
    if ((args.histogram || args.control) && args.objects.size() != 1) {
        printErr(QStringLiteral("Для %1 нужен ровно один объект: --object ОБЪЕКТ.")
                     .arg(args.histogram ? QStringLiteral("гистограммы")
                                         : QStringLiteral("контрольной карты")));
        return kExitUsage;
    }
    return withProject(
        args,
        [&](TMainDataModule& store) {
            refuseProjectAsOutput(args.required[0], args.required[1],
                                  QStringLiteral("Это файл проекта, из которого строится график."));
            const analysis::StatisticsTable table = readStatistics(store, true, args.period);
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
            analysis::ChartOptions options;
            options.lines = args.lines;
            options.context.project = store::projectFileName(args.required[0]);
            options.context.from = args.period.fromDateTime();
            options.context.to = args.period.toDateTime();
            options.context.made = QDateTime::currentDateTime();
            const analysis::ChartKind kind = args.histogram ? analysis::ChartKind::Histogram
                                             : args.control ? analysis::ChartKind::Control
                                                            : analysis::ChartKind::Load;
            const analysis::ChartData chart =
                analysis::buildChart(kind, table, objects, args.unit, options);
            if (isStandardOutput(args.required[1]))
                writeOut(analysis::chartSvg(chart, args.size));
            else
                analysis::saveChart(chart, args.size, args.required[1]);
            return 0;
        },
        false);
}

} // namespace zortool
