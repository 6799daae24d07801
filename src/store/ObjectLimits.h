#pragma once
#include "LimitValues.h"

#include <QByteArray>
#include <QString>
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
    static const char* createStatement(); // the table as the program makes it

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
    // On a server, inside the save's transaction: only the bounds this workstation changed go
    // onto what the file holds now, so a bound another workstation saved meanwhile stays. A
    // bound changed here that another workstation changed to something else since it was read
    // is a conflict (unless `overwrite`): nothing of that object is written, and the returned
    // sentence names the object and both values (empty: none).
    QString sendChangedBounds(fb::Transaction& tra, bool overwrite);
    void accept();
    void cancel() { m_pending = m_held; }
    // After a conflict: the objects named take the file's limits, the change to them dropped.
    // True when any was there.
    bool reloadConflicts();

    // The object's limits as the file holds them (read in `tra`), taken in unless a change of
    // them is pending. True when the limits this table gives for it changed.
    bool adoptFromFile(fb::Transaction& tra, const QByteArray& name);

private:
    const ObjectLimits& heldOf(const QByteArray& name) const;
    ObjectLimits fileLimits(fb::Transaction& tra, const QByteArray& name);

    Map m_held, m_pending;
    Map m_merged;    // what the server save's transaction left in the file, for accept
    Map m_conflicts; // the file's limits of the objects a server save found changed there
    std::vector<QByteArray> m_unusable;
    bool m_present = false;
};

} // namespace store
