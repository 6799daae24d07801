#pragma once
#include "analysis/CapabilityIndices.h"
#include "analysis/Limits.h"
#include "analysis/Period.h"
#include "analysis/StatisticsColumns.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace store {
class ResultDataSet;
class ResultView;
} // namespace store

// Statistics of the shown results per object: what a test certificate states about the pulls
// of one object. Widget-free: the analysis page, zor-tool and the tests share it.
namespace analysis {

// Count, extremes, mean and spread of loads in one pass with Welford's update: near-equal
// loads cannot give a negative variance. Loads beyond 1e150, whose squares a double cannot
// hold, move the sums to extended precision, where no finite load overflows.
class LoadAccumulator {
public:
    void add(double value);                   // a value that is not finite is left out
    void merge(const LoadAccumulator& other); // as if other's values had been added
    int64_t count() const { return m_count; }
    double min() const { return m_min; }
    double max() const { return m_max; }
    double mean() const { return m_wide ? static_cast<double>(m_wideMean) : m_mean; }
    // Sample standard deviation (divisor n - 1); none for fewer than two values.
    std::optional<double> standardDeviation() const;

private:
    void widen();
    int64_t m_count = 0;
    double m_mean = 0, m_m2 = 0; // while every load is within 1e150
    bool m_wide = false;
    long double m_wideMean = 0, m_wideM2 = 0;
    double m_min = 0, m_max = 0;
};

// One result as the chart places it: MSR_DATE and the load in kilogram-force.
struct LoadSample {
    double date;
    double load;
};

struct ObjectStatistics {
    QString name;         // as the grid shows it
    QByteArray bytes;     // the name's 8-bit bytes: the order of the rows
    int64_t rows = 0;     // rows the grid shows, "Кол-во", marked ones left out
    int64_t excluded = 0; // rows marked "Не учитывать": counted in nothing else
    LoadAccumulator load; // finite loads after the dead band, kilogram-force
    std::optional<double> first, last; // earliest and latest MSR_DATE
    std::vector<LoadSample> samples;   // filled on request, in row order
    // Against the object's limits (none: no limit, and these stay empty): the verdicts of its
    // rows and the capability of its loads. For "Все", the verdicts summed.
    ObjectLimits limits;
    VerdictCounts verdicts;
    CapabilityIndices capability;
};

struct StatisticsTable {
    std::vector<ObjectStatistics> objects; // by name bytes, the empty name first
    ObjectStatistics all;                  // the row "Все" over every result
    bool withLimits = false; // the project has a limit: the limit columns follow today's
    int rowCount() const { return static_cast<int>(objects.size()) + 1; }
    int columnCount() const;
    // Table row i: an object, or "Все" for the last one.
    const ObjectStatistics& row(int i) const {
        return i < static_cast<int>(objects.size()) ? objects[i] : all;
    }
};

// Each object's limits by the bytes of its name (TMainDataModule::allObjectLimits).
using LimitsByName = std::map<QByteArray, ObjectLimits>;

// Over the rows the dataset shows: pending additions included, deletions excluded. A row
// without a load, or with a load that is not a finite number (a garbled record), counts as a
// row but gives no value. With a period set, only the rows dated within it count. A row marked
// "Не учитывать" counts only as such (ObjectStatistics::excluded): not in the rows, the loads,
// the dates, the samples or the verdicts, so the charts and the capability indices leave it out
// too. With limits, the objects that have one get their verdict counts and capability indices.
StatisticsTable computeStatistics(const store::ResultDataSet& results, bool withSamples = false,
                                  const Period& period = {}, const LimitsByName& limits = {});

// The same statistics from rows handed in one at a time in the grid's order (a listing read
// forward from the file): `shownName` gives the row's name as the grid shows it, asked once per
// object.
class StatisticsBuilder {
public:
    // Rows dated outside `period` are passed over. An object with limits keeps its samples
    // until take() has its capability, whether or not they were asked for.
    explicit StatisticsBuilder(bool withSamples = false, const Period& period = {},
                               LimitsByName limits = {});
    ~StatisticsBuilder();
    void add(const store::ResultView& row, const std::function<QString()>& shownName);
    StatisticsTable take(); // the table over the rows added; the builder is spent
private:
    struct Index;
    std::unique_ptr<Index> m_index;
    StatisticsTable m_table;
    bool m_withSamples;
    Period m_period;
    LimitsByName m_limits;
};

} // namespace analysis
