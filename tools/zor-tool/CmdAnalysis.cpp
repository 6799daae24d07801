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

// A row of the statistics table as its record reads it.
struct StatisticsRow {
    const analysis::StatisticsTable& table;
    int row;
    int32_t unit;
    const analysis::ObjectStatistics& stats() const { return table.row(row); }
    QStringList cell(int column) const { return {analysis::cellText(table, row, column, unit)}; }
    // A load of the row as its cell shows it; none where the cell is empty.
    Value load(std::optional<double> kgf) const {
        return stats().load.count() > 0 && kgf ? valueOf(analysis::shownLoad(unit, *kgf, 0))
                                               : Value();
    }
    static Value date(const std::optional<double>& d) {
        return d ? Value(isoDateTime(*d, *d)) : Value();
    }
    // A count where its cell shows one (an object with limits, and "Все").
    Value count(int column, int64_t n) const {
        return cell(column).front().isEmpty() ? Value() : Value(n);
    }
    // An index as its cell shows it, to two decimals.
    static Value index(const std::optional<double>& v) {
        return v ? Value(QString::number(*v, 'f', 2).toDouble()) : Value();
    }
};

const RecordField<StatisticsRow> kStatisticsFields[] = {
    {"object", [](const StatisticsRow& r) -> Value { return r.cell(analysis::ColObject).front(); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColObject); }},
    {"count", [](const StatisticsRow& r) -> Value { return int64_t(r.stats().rows); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColCount); }},
    {"min", [](const StatisticsRow& r) { return r.load(r.stats().load.min()); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColMin); }},
    {"max", [](const StatisticsRow& r) { return r.load(r.stats().load.max()); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColMax); }},
    {"mean", [](const StatisticsRow& r) { return r.load(r.stats().load.mean()); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColMean); }},
    {"std_dev", [](const StatisticsRow& r) { return r.load(r.stats().load.standardDeviation()); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColStdDev); }},
    {"first", [](const StatisticsRow& r) { return StatisticsRow::date(r.stats().first); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColFirst); }},
    {"last", [](const StatisticsRow& r) { return StatisticsRow::date(r.stats().last); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColLast); }},
};

// The columns that follow while the project has a limit.
const RecordField<StatisticsRow> kLimitColumnFields[] = {
    {"lower", [](const StatisticsRow& r) { return limitNumber(r.stats().limits.lower, r.unit); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColLower); }},
    {"upper", [](const StatisticsRow& r) { return limitNumber(r.stats().limits.upper, r.unit); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColUpper); }},
    {"passed",
     [](const StatisticsRow& r) { return r.count(analysis::ColPassed, r.stats().verdicts.passed); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColPassed); }},
    {"failed",
     [](const StatisticsRow& r) { return r.count(analysis::ColFailed, r.stats().verdicts.failed); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColFailed); }},
    {"pp", [](const StatisticsRow& r) { return StatisticsRow::index(r.stats().capability.pp); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColPp); }},
    {"ppk", [](const StatisticsRow& r) { return StatisticsRow::index(r.stats().capability.ppk); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColPpk); }},
    {"cp", [](const StatisticsRow& r) { return StatisticsRow::index(r.stats().capability.cp); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColCp); }},
    {"cpk", [](const StatisticsRow& r) { return StatisticsRow::index(r.stats().capability.cpk); },
     [](const StatisticsRow& r) { return r.cell(analysis::ColCpk); }},
};

} // namespace

int cmdStats(const Arguments& args) {
    return withProject(
        args,
        [&](TMainDataModule& store) {
            const analysis::StatisticsTable table = readStatistics(store, false, args.period);
            std::vector<RecordField<StatisticsRow>> fields(std::begin(kStatisticsFields),
                                                           std::end(kStatisticsFields));
            if (table.withLimits)
                fields.insert(fields.end(), std::begin(kLimitColumnFields),
                              std::end(kLimitColumnFields));
            RecordWriter<StatisticsRow> out(args.format, std::move(fields));
            for (int row = 0; row < table.rowCount(); ++row)
                out.print({table, row, args.unit});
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
