#include "ObjectLimits.h"

#include "AddedTables.h"
#include "ProjectConnection.h"
#include "fb/Fb.h"

namespace store {

const char* const LimitsTable::kTable = "ZOR_OBJECT_LIMITS";

namespace {
// A name of up to 32 bytes: the exact one has 16 at most, a Latin copy 32.
const char* const kDdl = "CREATE TABLE ZOR_OBJECT_LIMITS (OBJECT_NAME VARCHAR(32) CHARACTER SET "
                         "OCTETS NOT NULL PRIMARY KEY, LOW_VALUE DOUBLE PRECISION, LOW_UNIT "
                         "INTEGER, HIGH_VALUE DOUBLE PRECISION, HIGH_UNIT INTEGER)";

std::optional<LimitValue> limitAt(const fb::Statement& s, unsigned value, unsigned unit) {
    if (s.isNull(value))
        return std::nullopt;
    return LimitValue{s.getDouble(value), s.isNull(unit) ? 0 : s.getInt(unit)};
}

void bindLimit(fb::Statement& s, unsigned at, const std::optional<LimitValue>& limit) {
    if (!limit) {
        s.setNull(at);
        s.setNull(at + 1);
        return;
    }
    s.setDouble(at, limit->value);
    s.setInt(at + 1, limit->unit);
}
} // namespace

void LimitsTable::read(fb::Transaction& tra) {
    close();
    m_present = tableReadable(tra, kTable);
    if (!m_present)
        return;
    fb::Statement s(tra, "SELECT OBJECT_NAME, LOW_VALUE, LOW_UNIT, HIGH_VALUE, HIGH_UNIT FROM "
                         "ZOR_OBJECT_LIMITS");
    s.openCursor();
    while (s.fetch()) {
        store::ObjectLimits limits{limitAt(s, 1, 2), limitAt(s, 3, 4)};
        bool dropped = false;
        for (std::optional<LimitValue>* bound : {&limits.lower, &limits.upper})
            if (*bound && !usableLimitValue(**bound)) {
                bound->reset();
                dropped = true;
            }
        if (dropped)
            m_unusable.push_back(s.getText(0));
        if (limits.any())
            m_held[s.getText(0)] = limits;
    }
    m_pending = m_held;
}

void LimitsTable::close() {
    m_held.clear();
    m_pending.clear();
    m_unusable.clear();
    m_present = false;
}

const store::ObjectLimits& LimitsTable::of(const QByteArray& name) const {
    static const store::ObjectLimits none;
    const auto it = m_pending.find(name);
    return it == m_pending.end() ? none : it->second;
}

void LimitsTable::set(const QByteArray& name, const store::ObjectLimits& limits) {
    if (limits.any())
        m_pending[name] = limits;
    else
        m_pending.erase(name);
}

void LimitsTable::prepareTable(ProjectConnection& db) {
    if (m_present || !pending())
        return;
    createAddedTable(db, kTable, kDdl, "MSR_RESULT_TABLE");
    m_present = true;
}

void LimitsTable::send(fb::Transaction& tra) const {
    if (!pending())
        return;
    fb::Statement upsert(tra, "UPDATE OR INSERT INTO ZOR_OBJECT_LIMITS (OBJECT_NAME, LOW_VALUE, "
                              "LOW_UNIT, HIGH_VALUE, HIGH_UNIT) VALUES (?, ?, ?, ?, ?) MATCHING "
                              "(OBJECT_NAME)");
    for (const auto& [name, limits] : m_pending) {
        const auto held = m_held.find(name);
        if (held != m_held.end() && held->second == limits)
            continue;
        upsert.setText(0, name);
        bindLimit(upsert, 1, limits.lower);
        bindLimit(upsert, 3, limits.upper);
        upsert.execute();
    }
    fb::Statement remove(tra, "DELETE FROM ZOR_OBJECT_LIMITS WHERE OBJECT_NAME = ?");
    for (const auto& entry : m_held)
        if (!m_pending.count(entry.first)) {
            remove.setText(0, entry.first);
            remove.execute();
        }
}

} // namespace store
