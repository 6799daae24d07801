#include "analysis/Statistics.h"

#include "platform/Cp1251.h"
#include "store/FieldTexts.h"
#include "store/ResultDataSet.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace analysis {

void LoadAccumulator::add(double value) {
    if (!std::isfinite(value))
        return;
    if (m_count == 0) {
        m_min = m_max = value;
    } else {
        m_min = std::min(m_min, value);
        m_max = std::max(m_max, value);
    }
    ++m_count;
    if (!m_wide && std::fabs(value) > 1e150)
        widen();
    if (m_wide) {
        const long double delta = value - m_wideMean;
        m_wideMean += delta / m_count;
        m_wideM2 += delta * (value - m_wideMean);
        return;
    }
    const double delta = value - m_mean;
    m_mean += delta / static_cast<double>(m_count);
    m_m2 += delta * (value - m_mean); // both factors share a sign: never negative
}

void LoadAccumulator::widen() {
    m_wide = true;
    m_wideMean = m_mean;
    m_wideM2 = m_m2;
}

void LoadAccumulator::merge(const LoadAccumulator& o) {
    if (o.m_count == 0)
        return;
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
    const long double delta = om - m_wideMean;
    m_wideMean += delta * o.m_count / n;
    m_wideM2 += om2 + delta * delta * m_count * o.m_count / n;
    m_count += o.m_count;
    m_min = std::min(m_min, o.m_min);
    m_max = std::max(m_max, o.m_max);
}

std::optional<double> LoadAccumulator::standardDeviation() const {
    if (m_count < 2)
        return std::nullopt;
    if (m_wide)
        return static_cast<double>(std::sqrt(m_wideM2 / (m_count - 1)));
    return std::sqrt(m_m2 / static_cast<double>(m_count - 1));
}

double deadBandLoad(double load, double ratedLoad) {
    // As FormatLoad decides it: the product in extended precision, the test strict.
    if (static_cast<long double>(ratedLoad) * 0.0001L > std::fabs(static_cast<long double>(load)))
        return 0;
    return load;
}

namespace {

void addRow(ObjectStatistics& s, const QVariant& date, const std::optional<double>& load,
            bool withSamples) {
    ++s.rows;
    if (date.isValid()) {
        const double d = date.toDouble();
        s.first = s.first ? std::min(*s.first, d) : d;
        s.last = s.last ? std::max(*s.last, d) : d;
        if (load && withSamples && std::isfinite(*load))
            s.samples.push_back({d, *load});
    }
    if (load)
        s.load.add(*load);
}

} // namespace

StatisticsTable computeStatistics(const store::ResultDataSet& results, bool withSamples) {
    StatisticsTable table;
    table.all.name = allRowName();
    if (!results.isActive())
        return table;
    QHash<QString, int> index;
    QString lastName;
    int last = -1;
    for (int row = 0; row < results.recordCount(); ++row) {
        const QString name = results.value(row, store::OBJECT_NAME).toString();
        // Rows of one object mostly come in runs: most rows skip the lookup.
        if (last < 0 || name != lastName) {
            auto it = index.constFind(name);
            if (it == index.constEnd()) {
                it = index.insert(name, static_cast<int>(table.objects.size()));
                table.objects.push_back({});
                table.objects.back().name = name;
            }
            last = it.value();
            lastName = name;
        }
        std::optional<double> load;
        if (const QVariant v = results.value(row, store::LOAD); v.isValid()) {
            const QVariant rated = results.value(row, store::RATED_LOAD);
            const double r = rated.isValid() ? static_cast<uint32_t>(rated.toInt()) : 0.0;
            load = deadBandLoad(v.toDouble(), r);
        }
        addRow(table.objects[last], results.value(row, store::MSR_DATE), load, withSamples);
    }
    // "Все" from the objects: one update per row is enough.
    for (const ObjectStatistics& s : table.objects) {
        table.all.rows += s.rows;
        table.all.load.merge(s.load);
        for (const std::optional<double>& d : {s.first, s.last})
            if (d) {
                table.all.first = table.all.first ? std::min(*table.all.first, *d) : *d;
                table.all.last = table.all.last ? std::max(*table.all.last, *d) : *d;
            }
    }
    for (ObjectStatistics& s : table.objects)
        s.bytes = platform::toCp1251(s.name);
    std::sort(
        table.objects.begin(), table.objects.end(),
        [](const ObjectStatistics& a, const ObjectStatistics& b) { return a.bytes < b.bytes; });
    return table;
}

QString columnTitle(int column) {
    static const char* const titles[StatisticsColumnCount] = {
        "Объект", "Кол-во", "Мин.", "Макс.", "Среднее", "Ст. откл.", "Первое", "Последнее"};
    return column >= 0 && column < StatisticsColumnCount ? QString::fromUtf8(titles[column])
                                                         : QString();
}

QString allRowName() {
    return QStringLiteral("Все");
}

namespace {
QString dateTimeText(const std::optional<double>& d) {
    return d ? store::formatDateText(*d) + QLatin1Char(' ') + store::formatTimeText(*d) : QString();
}
QString loadText(int32_t unit, const LoadAccumulator& a, std::optional<double> v) {
    return a.count() > 0 && v ? store::FormatLoad(unit, *v, 0) : QString();
}
} // namespace

QString cellText(const StatisticsTable& table, int row, int column, int32_t unit) {
    const ObjectStatistics& s = table.row(row);
    const LoadAccumulator& a = s.load;
    switch (column) {
    case ColObject:
        return s.name;
    case ColCount:
        return QString::number(s.rows);
    case ColMin:
        return loadText(unit, a, a.min());
    case ColMax:
        return loadText(unit, a, a.max());
    case ColMean:
        return loadText(unit, a, a.mean());
    case ColStdDev:
        return loadText(unit, a, a.standardDeviation());
    case ColFirst:
        return dateTimeText(s.first);
    case ColLast:
        return dateTimeText(s.last);
    }
    return {};
}

QStringList rowTexts(const StatisticsTable& table, int row, int32_t unit) {
    QStringList texts;
    for (int c = 0; c < StatisticsColumnCount; ++c)
        texts << cellText(table, row, c, unit);
    return texts;
}

} // namespace analysis
