/*
 * Turns result rows into per-object statistics. computeStatistics feeds each row to
 * StatisticsBuilder::add, which drops rows outside the period and finds or creates the row's
 * object through an open-addressing index keyed by the stored name bytes. It then folds the row
 * into that object's counts, verdicts, load accumulator, date range and samples. take() runs once
 * after the last row: it computes capability for objects with limits, sums every object into the
 * "all" row, and sorts the objects by name bytes.
 */
#include "analysis/Statistics.h"

#include "analysis/Capability.h"

#include "store/FieldTexts.h"
#include "store/ResultDataSet.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace analysis {

void LoadAccumulator::add(double value) {
    // Non-finite loads are skipped entirely, including in min, max and count.
    if (!std::isfinite(value))
        return;
    if (m_count == 0) {
        m_min = m_max = value;
    } else {
        m_min = std::min(m_min, value);
        m_max = std::max(m_max, value);
    }
    ++m_count;
    // Above this magnitude the products of deviations could overflow a double, so from here on the
    // mean and M2 are kept in the long double fields.
    if (!m_wide && std::fabs(value) > 1e150)
        widen();
    if (m_wide) {
        const long double delta = value - m_wideMean;
        m_wideMean += delta / m_count;
        m_wideM2 += delta * (value - m_wideMean);
        return;
    }
    // This is Welford's update. For example, adding 2 then 4 gives count 2, mean 3 and M2 0 +
    // 2·(4−3) = 2.
    const double delta = value - m_mean;
    m_mean += delta / static_cast<double>(m_count);
    m_m2 += delta * (value - m_mean); // both factors share a sign: never negative
}

void LoadAccumulator::widen() {
    // The current double state is copied once; after this only the wide fields change.
    m_wide = true;
    m_wideMean = m_mean;
    m_wideM2 = m_m2;
}

void LoadAccumulator::merge(const LoadAccumulator& o) {
    if (o.m_count == 0)
        return;
    // Copying `o` whole also copies its wide flag and fields.
    if (m_count == 0) {
        *this = o;
        return;
    }
    // The pairwise update of Chan et al., in extended precision: as stable as one by one.
    if (!m_wide)
        widen();
    const long double om = o.m_wide ? o.m_wideMean : o.m_mean;
    const long double om2 = o.m_wide ? o.m_wideM2 : o.m_m2;
    const long double n = m_count + o.m_count;
    // For example, merging {2, 4} (count 2, mean 3, M2 2) with {6} (count 1, mean 6, M2 0) gives
    // delta 3 and mean 3 + 3·1/3 = 4. M2 becomes 2 + 0 + 9·2·1/3 = 8, matching the values 2, 4, 6
    // taken one by one.
    const long double delta = om - m_wideMean;
    m_wideMean += delta * o.m_count / n;
    m_wideM2 += om2 + delta * delta * m_count * o.m_count / n;
    m_count += o.m_count;
    m_min = std::min(m_min, o.m_min);
    m_max = std::max(m_max, o.m_max);
}

std::optional<double> LoadAccumulator::standardDeviation() const {
    // This is the sample deviation with n−1. With M2 2 over two values it is √2; a single value
    // gives none.
    if (m_count < 2)
        return std::nullopt;
    if (m_wide)
        return static_cast<double>(std::sqrt(m_wideM2 / (m_count - 1)));
    return std::sqrt(m_m2 / static_cast<double>(m_count - 1));
}

namespace {

// Objects by their name bytes. Rows of different objects interleave, so there is one lookup
// per row: open addressing over a short inline hash, no allocation per lookup.
class ObjectIndex {
public:
    // The object holding these name bytes, or objects.size() when there is none yet.
    int find(const QByteArray& name, const std::vector<ObjectStatistics>& objects) const {
        // Before the first add the table is empty and every name is new. Otherwise probing stops
        // at the first free slot.
        if (!m_slots.empty())
            for (size_t i = hash(name) & m_mask;; i = (i + 1) & m_mask) {
                const int o = m_slots[i];
                if (o < 0)
                    break;
                if (objects[o].bytes == name)
                    return o;
            }
        return static_cast<int>(objects.size());
    }
    void add(int object, const std::vector<ObjectStatistics>& objects) {
        // `objects` already holds the new object, so a rebuild places it with the others. The
        // table is kept at most half full so probing always meets a free slot. For example, 32
        // objects exceed 64 slots, and the table is rebuilt at 128.
        if (2 * (objects.size() + 1) > m_slots.size()) {
            m_slots.assign(std::bit_ceil(std::max<size_t>(64, 4 * objects.size())), -1);
            m_mask = m_slots.size() - 1;
            for (size_t o = 0; o < objects.size(); ++o)
                place(static_cast<int>(o), objects);
            return;
        }
        place(object, objects);
    }

private:
    static size_t hash(const QByteArray& name) {
        uint64_t h = 1469598103934665603ULL; // FNV-1a: names are at most 32 bytes
        for (const char c : name)
            h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ULL;
        // The high bits are folded down because only the low bits survive the mask.
        return static_cast<size_t>(h ^ (h >> 29));
    }
    void place(int object, const std::vector<ObjectStatistics>& objects) {
        size_t i = hash(objects[object].bytes) & m_mask;
        while (m_slots[i] >= 0)
            i = (i + 1) & m_mask;
        m_slots[i] = object;
    }
    std::vector<int> m_slots; // object index, or -1; a power of two long
    size_t m_mask = 0;
};

void addRow(ObjectStatistics& s, const store::ResultView& r, bool withSamples) {
    ++s.rows;
    // Verdicts use the raw load and dead band, not the shown load, and only for objects with
    // limits.
    if (s.limits.any())
        s.verdicts.add(verdictOf(s.limits, {r.load(), r.deadBandRated(), false}));
    // The load the grid shows, before it becomes text.
    const std::optional<double> load = r.shownLoad();
    if (load)
        s.load.add(*load);
    if (const std::optional<double> date = r.date()) {
        s.first = s.first ? std::min(*s.first, *date) : *date;
        s.last = s.last ? std::max(*s.last, *date) : *date;
        // Capability needs the samples whenever limits exist, even if samples were not asked for;
        // take() then drops them. A row without a date counts in the load statistics but not in
        // the samples or the date range.
        if (load && (withSamples || s.limits.any()) && std::isfinite(*load))
            s.samples.push_back({*date, *load});
    }
}

} // namespace

struct StatisticsBuilder::Index : ObjectIndex {};

StatisticsBuilder::StatisticsBuilder(bool withSamples, const Period& period, LimitsByName limits)
    : m_index(std::make_unique<Index>()), m_withSamples(withSamples), m_period(period),
      m_limits(std::move(limits)) {
    m_table.all.name = allRowName();
    // The limit columns appear as soon as any limits are given, even if no object matches them.
    m_table.withLimits = !m_limits.empty();
}

StatisticsBuilder::~StatisticsBuilder() = default;

void StatisticsBuilder::add(const store::ResultView& r, const std::function<QString()>& shownName) {
    // A row outside the period is dropped before lookup, so an object with no rows in the period
    // never enters the table.
    if (m_period.isSet() && !m_period.contains(r.date()))
        return;
    // Grouped by the stored name bytes: the shown name is made once per object.
    const int at = m_index->find(r.nameBytes(), m_table.objects);
    // The name callback runs only here, once for each new object.
    if (at == static_cast<int>(m_table.objects.size())) {
        m_table.objects.push_back({});
        m_table.objects.back().name = shownName();
        m_table.objects.back().bytes = r.nameBytes();
        if (const auto limits = m_limits.find(r.nameBytes()); limits != m_limits.end())
            m_table.objects.back().limits = limits->second;
        m_index->add(at, m_table.objects);
    }
    // A result marked "Не учитывать" keeps its object in the table and counts for nothing else.
    if (r.excluded())
        ++m_table.objects[at].excluded;
    else
        addRow(m_table.objects[at], r, m_withSamples);
}

StatisticsTable StatisticsBuilder::take() {
    // m_table is moved out, so every row must be added before this.
    StatisticsTable table = std::move(m_table);
    // "Все" from the objects: one update per row is enough.
    for (ObjectStatistics& s : table.objects) {
        if (s.limits.any()) {
            s.capability = capabilityOf(s.samples, s.limits);
            if (!m_withSamples)
                s.samples = {};
        }
        table.all.verdicts.passed += s.verdicts.passed;
        table.all.verdicts.failed += s.verdicts.failed;
        table.all.rows += s.rows;
        table.all.excluded += s.excluded;
        // Each object's accumulator is merged into the "all" row rather than re-adding its rows.
        table.all.load.merge(s.load);
        for (const std::optional<double>& d : {s.first, s.last})
            if (d) {
                table.all.first = table.all.first ? std::min(*table.all.first, *d) : *d;
                table.all.last = table.all.last ? std::max(*table.all.last, *d) : *d;
            }
    }
    // Sorting comes last, so the index's positions from add() are no longer needed. The final
    // order is by name bytes, not by first appearance.
    std::sort(
        table.objects.begin(), table.objects.end(),
        [](const ObjectStatistics& a, const ObjectStatistics& b) { return a.bytes < b.bytes; });
    return table;
}

StatisticsTable computeStatistics(const store::ResultDataSet& results, bool withSamples,
                                  const Period& period, const LimitsByName& limits) {
    StatisticsBuilder builder(withSamples, period, limits);
    // An inactive data set gives a table with no objects and only the "all" row's name set.
    if (!results.isActive())
        return builder.take();
    const store::ResultReader rows(results);
    for (int row = 0; row < rows.count(); ++row)
        builder.add(rows.view(row), [&] { return results.text(row, store::OBJECT_NAME); });
    return builder.take();
}

int StatisticsTable::columnCount() const {
    return withLimits ? WithLimitsColumnCount : StatisticsColumnCount;
}

} // namespace analysis
