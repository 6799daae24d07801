/*
 * Keeps each object's lower and upper limits in two maps: m_held, what the file held at the last
 * read or save, and m_pending, what the operator has set. A change is pending while the two
 * differ. read fills both maps from the table, set and cancel change only m_pending, and accept
 * makes m_pending the new held state. prepareTable must run before a send so that the table
 * exists. On a server, sendChangedBounds merges only the bounds changed here onto the file's
 * current row, and records rows for accept and conflicts for reloadConflicts.
 */
#include "ObjectLimits.h"

#include "AddedTables.h"
#include "FieldTexts.h"
#include "ProjectConnection.h"
#include "fb/Fb.h"
#include "platform/Cp1251.h"

#include <QStringList>

namespace store {

const char* const LimitsTable::kTable = "ZOR_OBJECT_LIMITS";

namespace {
// A name of up to 32 bytes: the exact one has 16 at most, a Latin copy 32.
const char* const kDdl = "CREATE TABLE ZOR_OBJECT_LIMITS (OBJECT_NAME VARCHAR(32) CHARACTER SET "
                         "OCTETS NOT NULL PRIMARY KEY, LOW_VALUE DOUBLE PRECISION, LOW_UNIT "
                         "INTEGER, HIGH_VALUE DOUBLE PRECISION, HIGH_UNIT INTEGER)";

// A NULL value means the bound is absent; a value with a NULL unit gets unit 0.
std::optional<LimitValue> limitAt(const fb::Statement& s, unsigned value, unsigned unit) {
    if (s.isNull(value))
        return std::nullopt;
    return LimitValue{s.getDouble(value), s.isNull(unit) ? 0 : s.getInt(unit)};
}

// Uses two consecutive parameters, the value at `at` and the unit at `at + 1`, so callers pass 1
// for the lower bound and 3 for the upper, with the name at 0. An absent bound sets both to NULL.
void bindLimit(fb::Statement& s, unsigned at, const std::optional<LimitValue>& limit) {
    if (!limit) {
        s.setNull(at);
        s.setNull(at + 1);
        return;
    }
    s.setDouble(at, limit->value);
    s.setInt(at + 1, limit->unit);
}

// "не ниже 110 кгс, не выше 150 кгс", the limits as a sentence names them.
QString limitsText(const ObjectLimits& limits) {
    // Up to 10 significant digits with a decimal comma, so 110.5 becomes "110,5".
    const auto bound = [](const char* side, const LimitValue& v) {
        return QStringLiteral("%1 %2 %3")
            .arg(QString::fromUtf8(side), QString::number(v.value, 'g', 10).replace('.', ','),
                 loadUnitText(v.unit));
    };
    QStringList parts;
    if (limits.lower)
        parts << bound("не ниже", *limits.lower);
    if (limits.upper)
        parts << bound("не выше", *limits.upper);
    return parts.isEmpty() ? QStringLiteral("пределов нет") : parts.join(QStringLiteral(", "));
}
} // namespace

const char* LimitsTable::createStatement() {
    return kDdl;
}

void LimitsTable::read(fb::Transaction& tra) {
    // Clears first, so a file without the table leaves every map empty and m_present false.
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
        // A bound usableLimitValue rejects is dropped and the object is listed once as unusable.
        // If no bound remains, the object gets no entry, and of returns empty limits for it.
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
    // Right after a read nothing is pending.
    m_pending = m_held;
}

void LimitsTable::close() {
    m_held.clear();
    m_pending.clear();
    m_unusable.clear();
    m_present = false;
}

const store::ObjectLimits& LimitsTable::of(const QByteArray& name) const {
    // A static empty value, so the returned reference stays valid for an object without an entry.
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
    // The table is made only when it is absent and a change needs it; setting m_present stops a
    // second call from making it again.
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
    // Rows whose pending limits equal the held ones are skipped. Objects that were held but are no
    // longer pending are deleted in the loop below.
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

const ObjectLimits& LimitsTable::heldOf(const QByteArray& name) const {
    static const ObjectLimits none;
    const auto it = m_held.find(name);
    return it == m_held.end() ? none : it->second;
}

ObjectLimits LimitsTable::fileLimits(fb::Transaction& tra, const QByteArray& name) {
    fb::Statement s(tra, "SELECT LOW_VALUE, LOW_UNIT, HIGH_VALUE, HIGH_UNIT FROM "
                         "ZOR_OBJECT_LIMITS WHERE OBJECT_NAME = ?");
    s.setText(0, name);
    s.openCursor();
    // No row means no bound, the same as an object without an entry.
    if (!s.fetch())
        return {};
    ObjectLimits limits{limitAt(s, 0, 1), limitAt(s, 2, 3)};
    s.closeCursor();
    return limits;
}

QString LimitsTable::sendChangedBounds(fb::Transaction& tra, bool overwrite) {
    m_merged.clear();
    m_conflicts.clear();
    if (!pending())
        return {};
    std::vector<QByteArray> changed;
    // Changed objects are those set differently from the held state, plus those whose entry was
    // removed.
    for (const auto& [name, limits] : m_pending)
        if (!m_held.count(name) || m_held.at(name) != limits)
            changed.push_back(name);
    for (const auto& entry : m_held)
        if (!m_pending.count(entry.first))
            changed.push_back(entry.first);
    QStringList sentences;
    fb::Statement upsert(tra, "UPDATE OR INSERT INTO ZOR_OBJECT_LIMITS (OBJECT_NAME, LOW_VALUE, "
                              "LOW_UNIT, HIGH_VALUE, HIGH_UNIT) VALUES (?, ?, ?, ?, ?) MATCHING "
                              "(OBJECT_NAME)");
    fb::Statement remove(tra, "DELETE FROM ZOR_OBJECT_LIMITS WHERE OBJECT_NAME = ?");
    for (const QByteArray& name : changed) {
        const ObjectLimits& held = heldOf(name);
        const ObjectLimits& mine = of(name);
        const ObjectLimits file = fileLimits(tra, name);
        ObjectLimits merged = file;
        bool conflict = false;
        // Example: held lower 100, mine 110. If the file holds 100 or 110, the merged lower is 110
        // and the file's upper stays. If it holds 120, that is a conflict unless `overwrite`.
        for (auto bound : {&ObjectLimits::lower, &ObjectLimits::upper}) {
            if (mine.*bound == held.*bound)
                continue; // not changed here: the file's stays
            if (file.*bound != held.*bound && file.*bound != mine.*bound && !overwrite)
                conflict = true;
            merged.*bound = mine.*bound;
        }
        // A conflict in either bound stops the whole object from being written.
        if (conflict) {
            m_conflicts[name] = file;
            sentences << QStringLiteral("Пределы объекта «%1» изменены на другом рабочем месте "
                                        "после того, как были прочитаны: там — %2, у вас — %3.")
                             .arg(platform::fromCp1251(name), limitsText(file), limitsText(mine));
            continue;
        }
        // Nothing needs writing, but the object is still recorded so that accept takes the file's
        // state.
        if (merged == file) {
            m_merged[name] = merged;
            continue;
        }
        if (merged.any()) {
            upsert.setText(0, name);
            bindLimit(upsert, 1, merged.lower);
            bindLimit(upsert, 3, merged.upper);
            upsert.execute();
        } else {
            remove.setText(0, name);
            remove.execute();
        }
        m_merged[name] = merged;
    }
    return sentences.join(QLatin1Char(' '));
}

void LimitsTable::accept() {
    // On a server the file may hold bounds another workstation saved: those are what it holds.
    for (const auto& [name, limits] : m_merged)
        if (limits.any())
            m_pending[name] = limits;
        else
            m_pending.erase(name);
    m_merged.clear();
    // Afterwards pending() is false. With m_merged empty, the held state simply becomes the
    // pending one.
    m_held = m_pending;
}

bool LimitsTable::reloadConflicts() {
    const bool any = !m_conflicts.empty();
    // Both maps take the file's limits, so the object is no longer pending and the next save
    // leaves it alone.
    for (const auto& [name, file] : m_conflicts) {
        if (file.any())
            m_held[name] = m_pending[name] = file;
        else {
            m_held.erase(name);
            m_pending.erase(name);
        }
    }
    m_conflicts.clear();
    return any;
}

bool LimitsTable::adoptFromFile(fb::Transaction& tra, const QByteArray& name) {
    if (!m_present && !tableReadable(tra, kTable))
        return false;
    m_present = true;
    const ObjectLimits file = fileLimits(tra, name);
    if (file == heldOf(name))
        return false;
    // Worked out before m_held moves, because it compares the pending limits with the old held
    // ones.
    const bool untouched = of(name) == heldOf(name);
    if (file.any())
        m_held[name] = file;
    else
        m_held.erase(name);
    // With a change pending, only the held baseline moves to the file. A later server save then
    // compares against the newer file state, while of() still gives the operator's limits, so
    // false is returned.
    if (!untouched)
        return false;
    set(name, file);
    return true;
}

} // namespace store
