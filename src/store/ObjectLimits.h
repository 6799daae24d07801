#pragma once
#include "LimitValues.h"

#include <QByteArray>
#include <map>
#include <vector>

namespace fb {
class Transaction;
}

namespace store {

class ProjectConnection;

// Each object's limits, keyed by the bytes of its name as every output shows it (the exact
// name, else the Latin copy), kept in a table the program adds to the file. A change is
// pending until the save, like every other change, and undone by a cancel.
class LimitsTable {
public:
    using Map = std::map<QByteArray, ObjectLimits>;
    static const char* const kTable;

    // The limits the file holds; none from a file without the table (which stays so).
    void read(fb::Transaction& tra);
    void close();
    const ObjectLimits& of(const QByteArray& name) const;
    // Limits without any bound remove the object's entry.
    void set(const QByteArray& name, const ObjectLimits& limits);
    const Map& all() const { return m_pending; }
    // The objects whose file row holds a bound no load can be compared with (NaN, infinite,
    // beyond what a load can hold): read as absent, the row left as it is until changed.
    const std::vector<QByteArray>& unusable() const { return m_unusable; }
    bool pending() const { return m_pending != m_held; }

    // Before a save sends its data: the table a pending change needs is made (a transaction of
    // its own). Throws zor::Error when the file may not be altered.
    void prepareTable(ProjectConnection& db);
    // Every pending change inside the save's transaction; memory changes only on accept.
    void send(fb::Transaction& tra) const;
    void accept() { m_held = m_pending; }
    void cancel() { m_pending = m_held; }

private:
    Map m_held, m_pending;
    std::vector<QByteArray> m_unusable;
    bool m_present = false;
};

} // namespace store
