#pragma once
#include "CachedDataset.h"
#include "FieldTable.h"
#include "ProjectConnection.h"
#include "TableSql.h"
#include "fb/Fb.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TMainDataModule;

namespace store {

class ProjectConnection;

// Row storage shared by both datasets: every row read or added, in current order, deleted rows
// included (they only leave the view), each with its status and its values as last read.
// The rows, the view and the edit buffer are written here only. The concrete dataset Set gives
// its row struct RowT and its field table (Set::fields(), FieldTable.h) with the statements
// written from it (Set::tableSql()); reading, showing, editing, binding and comparing walk that
// table here.
template <class Set, class RowT> class CachedRows : public CachedDataset {
public:
    using FieldT = Field<Set, RowT>;
    using CachedDataset::CachedDataset;
    int recordCount() const override { return static_cast<int>(m_view.size()); }

    int fieldCount() const override { return static_cast<int>(Set::fields().size()); }
    const FieldDef& fieldDef(int field) const override { return Set::fields()[field].def; }
    bool isNull(int row, int field) const override { return rowAt(row).isNull(field); }
    QVariant value(int row, int field) const override {
        const RowT& r = rowAt(row);
        return r.isNull(field) ? QVariant() : Set::fields()[field].value(self(), r);
    }
    QString text(int row, int field) const override {
        const RowT& r = rowAt(row);
        return r.isNull(field) ? QString() : Set::fields()[field].text(self(), r);
    }

    // The statements of `table` written from the field table, `keyField` its key.
    static TableSql tableOf(const char* table, int keyField) {
        std::vector<FieldDef> defs;
        for (const FieldT& f : Set::fields())
            defs.push_back(f.def);
        return TableSql(table, std::move(defs), keyField);
    }

    // Binds the fields in `mask` (bit f for field f) of the own table in parameter order from
    // parameter `first` on; answers the next parameter. The key is bound even when null.
    static unsigned bindFields(fb::Statement& s, const RowT& r, unsigned mask, unsigned first = 0) {
        const TableSql& sql = Set::tableSql();
        unsigned i = first;
        for (int f : sql.order) {
            if (!(mask & (1u << f)))
                continue;
            if (r.isNull(f) && f != sql.keyField())
                s.setNull(i);
            else
                Set::fields()[f].bind(s, i, r);
            ++i;
        }
        return i;
    }

protected:
    // What the store does to a dataset around reading and saving.
    friend class ::TMainDataModule;
    void close() {
        clearRows();
        m_db = nullptr;
        rowsRebuilt();
        setState(DataSetState::Inactive);
        notifyReset();
    }
    // Every change since the last read or save is undone in memory.
    void cancelUpdates() {
        revertAll();
        rowsRebuilt();
        notifyReset();
        notifyCurrent();
    }
    // After a commit: the rows the file gave back replace ours, deletions are forgotten.
    void acceptSent() {
        acceptApplied();
        rowsRebuilt();
    }
    void forgetSent() { m_sent.clear(); }
    // Which added tables (TableSql::added) the file holds: those absent are neither read nor
    // written, so a file without them stays as it is.
    void setAddedPresent(std::vector<bool> present) { m_present = std::move(present); }
    bool addedPresent(size_t a) const { return a >= m_present.size() || m_present[a]; }
    std::vector<bool> addedPresence() const {
        std::vector<bool> p(Set::tableSql().added.size());
        for (size_t a = 0; a < p.size(); ++a)
            p[a] = addedPresent(a);
        return p;
    }
    // The added tables' rows of rows inserted by the caller (a server save inserts in blocks).
    void sendAddedOf(const std::vector<RowT>& rows) {
        Sender sender(*this, connection()->transaction());
        for (const RowT& row : rows)
            sender.sendAdded(RowStatus::Inserted, ~0u, row);
        sender.flush();
    }

    ProjectConnection* connection() const { return m_db; }
    const Set& self() const { return static_cast<const Set&>(*this); }

    // Where each field's column is in a statement's output; -1 when absent.
    struct Columns {
        std::vector<int> at;
        explicit Columns(const fb::Statement& s) {
            for (const FieldT& f : Set::fields())
                at.push_back(s.outputIndex(f.def.name));
        }
    };
    // The fields the statement's row holds, read into `row`. An own field whose column is absent
    // is null; an added table's field whose column is absent keeps its value (a RETURNING list
    // names the own table only).
    void readInto(RowT& row, const fb::Statement& s, const Columns& cols) const {
        const auto& fields = Set::fields();
        for (size_t f = 0; f < fields.size(); ++f) {
            const int at = cols.at[f];
            if (at < 0) {
                if (!fields[f].def.addedTable)
                    row.setNull(static_cast<int>(f), true);
                continue;
            }
            const bool null = s.isNull(static_cast<unsigned>(at));
            row.setNull(static_cast<int>(f), null);
            if (!null)
                fields[f].read(self(), row, s, static_cast<unsigned>(at));
        }
    }
    // Reads every row of the select; each(row) sees each before it is kept.
    template <class Each>
    void openRows(ProjectConnection* db, const QByteArray& select, Each each) {
        beginRows(db, select);
        while (readRows(INT_MAX, each)) {
        }
        endRows();
    }
    // The same in steps, so that a caller can keep its window alive between them: the select
    // opened, rows read a number at a time, then shown. Until then the dataset stays inactive.
    void beginRows(ProjectConnection* db, const QByteArray& select) {
        m_db = db;
        clearRows();
        m_reading = std::make_unique<Reading>(db->transaction(), select);
    }
    // Up to `count` more rows; false once the select has no more.
    template <class Each> bool readRows(int count, Each each) {
        for (int i = 0; i < count; ++i) {
            Entry e;
            if (!m_reading->s.fetch())
                return false;
            readInto(e.row, m_reading->s, m_reading->cols);
            each(e.row);
            m_rows.push_back(std::move(e));
        }
        return true;
    }
    // The rows read again by `read` (beginRows .. endRows, nothing pending). When the read fails
    // (a server gone mid-way) the rows held before stay as they were, and the half-read select
    // is let go now, while the connection it came from still exists.
    template <class Read> void rereadOrKeep(Read&& read) {
        Rows before = std::move(m_rows);
        m_rows.clear();
        const std::vector<bool> present = m_present;
        const int current = currentRow();
        try {
            read();
        } catch (...) {
            m_reading.reset();
            m_rows = std::move(before);
            m_present = present;
            rebuildView();
            setCurrent(std::min(current, recordCount() - 1));
            rowsRebuilt();
            setState(DataSetState::Browse);
            notifyReset();
            throw;
        }
    }
    int rowsRead() const { return static_cast<int>(m_rows.size()); }
    void endRows() {
        m_reading.reset();
        shown();
    }
    // The fields whose values differ from those last read (bit f for field f): only those are
    // written back, so the others keep the file's own bytes (a TIMESTAMP's 1/10000 s, trailing
    // control bytes of a name).
    unsigned changedFields(const RowT& row, const RowT& lastRead) const {
        const auto& fields = Set::fields();
        unsigned changed = 0;
        for (size_t f = 0; f < fields.size(); ++f) {
            const int i = static_cast<int>(f);
            bool differs = row.isNull(i) != lastRead.isNull(i);
            if (!differs && !row.isNull(i))
                differs = !fields[f].same(self(), row, lastRead);
            if (differs)
                changed |= 1u << f;
        }
        return changed;
    }

    // What the store does to a dataset around reading and saving.
    // The current row read again from the file; its change, if any, stays.
    void refreshCurrent() {
        post();
        if (currentRow() >= 0)
            if (auto row = readByKey(storedRow(currentRow())))
                replaceStored(currentRow(), std::move(*row));
        notifyReset();
    }
    // The row read again from the file, any change to it dropped.
    void reloadRow(int row) {
        post();
        if (auto values = readByKey(storedRow(row)))
            resetRow(row, std::move(*values));
        rowsRebuilt();
        notifyReset();
    }
    // Sends every pending change inside the open transaction; memory changes only on accept.
    // Without `inserts` the added rows are left to the caller (a server save sends them itself).
    void sendChanges(bool inserts = true) {
        post();
        Sender(*this, connection()->transaction()).sendAll(inserts);
    }
    // A row whose `fields` (bit f for field f) are about to be bound: a lazily read value is
    // read now.
    virtual void prepareForSend(const RowT&, unsigned /*fields*/) const {}
    // The file gave `back` for the row `sent`: what it keeps of the sent row besides.
    virtual void keepFromSent(RowT& /*back*/, const RowT& /*sent*/) const {}

    // A visible row; the current row in edit state answers from its edit buffer.
    const RowT& rowAt(int row) const {
        if (row == currentRow() && m_buffer)
            return *m_buffer;
        return storedRow(row);
    }
    // A visible row as held, whatever is being edited.
    const RowT& storedRow(int row) const { return m_rows[m_view[row]].row; }
    RowT& editBuffer() { return *m_buffer; }
    RowStatus statusAt(int row) const override { return m_rows[m_view[row]].status; }

    // Reads every row of the file through next(row) until it answers false; the first row is
    // current then.
    template <class Next> void loadRows(ProjectConnection* db, Next&& next) {
        m_db = db;
        clearRows();
        for (Entry e; next(e.row); e = Entry{})
            m_rows.push_back(std::move(e));
        shown();
    }
    // The rows read become the view, the first one current.
    void shown() {
        rebuildView();
        setCurrent(m_rows.empty() ? -1 : 0);
        rowsRebuilt();
        setState(DataSetState::Browse);
        notifyReset();
    }
    void replaceStored(int row, RowT values) { m_rows[m_view[row]].row = std::move(values); }
    // The row becomes as the file holds it now, its change dropped (a deleted row is not
    // visible and not reached here).
    void resetRow(int row, RowT values) {
        Entry& e = entryAt(row);
        e.row = std::move(values);
        e.original.reset();
        e.status = RowStatus::Unchanged;
        recomputePending();
    }
    // The row forEachChange named `index` becomes as the file holds it now, whatever its status:
    // its change dropped, a deleted row shown again.
    void resetStored(size_t index, RowT values) {
        Entry& e = m_rows[index];
        e.row = std::move(values);
        e.original.reset();
        e.status = RowStatus::Unchanged;
        rebuildView();
        recomputePending();
        rowsRebuilt();
    }
    // The row forEachChange named `index` read again from the file, its change dropped: a
    // deleted row is shown again.
    void reloadChanged(size_t index) {
        post();
        const Entry& e = m_rows[index];
        if (auto values = readByKey(e.original ? *e.original : e.row))
            resetStored(index, std::move(*values));
        notifyReset();
    }
    // A new row at the end, pending insertion, current.
    void appendInserted(RowT row) {
        m_rows.push_back(Entry{std::move(row), nullptr, RowStatus::Inserted});
        m_view.push_back(static_cast<int>(m_rows.size() - 1));
        setCurrent(recordCount() - 1);
        setPending(true);
        notifyReset();
        notifyCurrent();
    }
    // Every row leaves the view: read rows as pending deletions, added ones without a trace.
    void markAllDeleted() {
        post();
        Rows kept;
        for (Entry& e : m_rows) {
            if (e.status == RowStatus::Inserted)
                continue;
            e.status = RowStatus::Deleted;
            kept.push_back(std::move(e));
        }
        m_rows = std::move(kept);
        rebuildView();
        recomputePending();
        setCurrent(-1);
        rowsRebuilt();
        notifyReset();
        notifyCurrent();
    }
    // Puts the rows in order. They are mostly in order already (as read, plus newly added ones
    // at the end): the unordered tail is sorted and merged in, so the cost follows the
    // additions, not the project size. The current row index is the caller's to set again.
    template <class Less> void sortRows(Less less) {
        auto byRow = [&less](const Entry& a, const Entry& b) { return less(a.row, b.row); };
        const auto tail = std::is_sorted_until(m_rows.begin(), m_rows.end(), byRow);
        if (tail != m_rows.end()) {
            std::stable_sort(tail, m_rows.end(), byRow);
            const auto from = std::upper_bound(m_rows.begin(), tail, *tail, byRow);
            std::inplace_merge(from, tail, m_rows.end(), byRow);
        }
        rebuildView();
        rowsRebuilt();
    }
    // Calls send(index, status, row, lastRead) for every row with a change to send, in order;
    // lastRead holds the values the file has (the key to find the row by).
    template <class Send> void forEachChange(Send&& send) const {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const Entry& e = m_rows[i];
            if (e.status != RowStatus::Unchanged)
                send(i, e.status, e.row, e.original ? *e.original : e.row);
        }
    }
    // The values the file gave back for the row forEachChange named `index`; they replace the
    // row's once the save is accepted.
    void noteSent(size_t index, RowT values) { m_sent.emplace_back(index, std::move(values)); }

    // Told whenever rows were reordered, removed or replaced: row indices kept elsewhere are
    // stale then.
    virtual void rowsRebuilt() {}
    virtual void prepareForEdit(RowT&) {}

    void beginEditBuffer() override {
        m_buffer = std::make_unique<RowT>(entryAt(currentRow()).row);
        prepareForEdit(*m_buffer);
    }
    void dropEditBuffer() override { m_buffer.reset(); }
    void setBufferValue(int field, const QVariant& value) override {
        m_buffer->setNull(field, value.isNull());
        Set::fields()[field].set(*m_buffer, value);
    }
    void commitEditBuffer() override {
        Entry& e = entryAt(currentRow());
        if (e.status == RowStatus::Unchanged) {
            e.original = std::make_unique<RowT>(e.row);
            e.status = RowStatus::Modified;
        }
        e.row = std::move(*m_buffer);
        m_buffer.reset();
        setPending(true);
    }
    void removeRow(int row) override {
        const int index = m_view[row];
        Entry& e = m_rows[index];
        if (e.status == RowStatus::Inserted)
            m_rows.erase(m_rows.begin() + index); // added and removed: leaves no trace
        else
            e.status = RowStatus::Deleted;
        rebuildView();
        recomputePending();
        rowsRebuilt();
    }

private:
    std::optional<RowT> readByKey(const RowT& row) {
        fb::Statement s(connection()->transaction(), Set::tableSql().refreshOf(addedPresence()));
        Set::fields()[Set::tableSql().keyField()].bind(s, 0, row);
        s.openCursor();
        if (!s.fetch())
            return std::nullopt;
        RowT values;
        readInto(values, s, Columns(s));
        s.closeCursor();
        return values;
    }

    // One save's statements, each prepared once and run for every row it fits.
    struct Sender {
        CachedRows& set;
        fb::Transaction& tra;
        const TableSql& sql = Set::tableSql();
        std::unique_ptr<fb::Statement> insert, remove;
        std::unique_ptr<Columns> insertColumns;
        std::map<unsigned, std::pair<std::unique_ptr<fb::Statement>, Columns>> updates;
        // Per added table, the rows to write and those whose row goes, sent by flush().
        std::vector<std::vector<RowT>> toWrite, toRemove;

        Sender(CachedRows& s, fb::Transaction& t)
            : set(s), tra(t), toWrite(sql.added.size()), toRemove(sql.added.size()) {}

        fb::Statement& prepared(std::unique_ptr<fb::Statement>& s, const QByteArray& text) {
            if (!s)
                s = std::make_unique<fb::Statement>(tra, text);
            return *s;
        }
        void bindKey(fb::Statement& s, unsigned at, const RowT& row) {
            Set::fields()[sql.keyField()].bind(s, at, row);
        }
        void sendAll(bool inserts) {
            set.forgetSent();
            set.forEachChange(
                [&](size_t index, RowStatus status, const RowT& row, const RowT& lastRead) {
                    if (status == RowStatus::Deleted)
                        return sendRemove(lastRead);
                    if (status == RowStatus::Inserted && !inserts)
                        return;
                    const unsigned changed =
                        status == RowStatus::Inserted ? ~0u : set.changedFields(row, lastRead);
                    if (changed == 0)
                        return; // changed and changed back: nothing to send
                    set.prepareForSend(row, changed);
                    RowT back = row;
                    if (!sendOwn(status, changed, row, lastRead, back))
                        return; // an update that found no row (another writer removed it)
                    sendAdded(status, changed, row);
                    set.noteSent(index, std::move(back));
                });
            flush();
        }
        void sendRemove(const RowT& lastRead) {
            for (size_t a = 0; a < sql.added.size(); ++a)
                if (set.addedPresent(a))
                    toRemove[a].push_back(lastRead);
            fb::Statement& s = prepared(remove, sql.remove);
            bindKey(s, 0, lastRead);
            s.execute();
        }
        // The own table's columns; the file gives the row back as it stored it, and its values
        // replace ours. False when an update found no row.
        bool sendOwn(RowStatus status, unsigned changed, const RowT& row, const RowT& lastRead,
                     RowT& back) {
            fb::Statement* s = nullptr;
            const Columns* cols = nullptr;
            if (status == RowStatus::Inserted) {
                s = &prepared(insert, sql.insert + sql.returning);
                if (!insertColumns)
                    insertColumns = std::make_unique<Columns>(*s);
                cols = insertColumns.get();
                bindFields(*s, row, ~0u);
            } else {
                const QByteArray update = sql.updateOf(changed);
                if (update.isEmpty())
                    return true; // only added tables' fields changed
                auto it = updates.find(changed);
                if (it == updates.end()) {
                    auto stmt = std::make_unique<fb::Statement>(tra, update + sql.returning);
                    Columns c(*stmt);
                    it = updates.emplace(changed, std::make_pair(std::move(stmt), std::move(c)))
                             .first;
                }
                s = it->second.first.get();
                cols = &it->second.second;
                bindKey(*s, bindFields(*s, row, changed), lastRead);
            }
            s->execute();
            if (s->isNull(0))
                return false;
            set.readInto(back, *s, *cols);
            set.keepFromSent(back, row);
            return true;
        }
        // Each added table whose fields the row gives or changed gets its row made or replaced,
        // at flush() with the others.
        void sendAdded(RowStatus status, unsigned changed, const RowT& row) {
            for (size_t a = 0; a < sql.added.size(); ++a) {
                const TableSql::Added& added = sql.added[a];
                if (!set.addedPresent(a) ||
                    (status != RowStatus::Inserted && !sql.touches(added, changed)))
                    continue;
                if (status == RowStatus::Inserted &&
                    std::all_of(added.fields.begin(), added.fields.end(),
                                [&](int f) { return row.isNull(f); }))
                    continue; // nothing to keep: no row
                toWrite[a].push_back(row);
            }
        }
        // The added rows gathered, in blocks: deletions first, so a key deleted and written
        // again ends written; the guards are copied from the results as the file holds them
        // after the own table's statements.
        void flush() {
            for (size_t a = 0; a < sql.added.size(); ++a) {
                const TableSql::Added& added = sql.added[a];
                const int per = sql.blockRows(added);
                const std::vector<RowT>& gone = toRemove[a];
                runInBlocks(
                    tra, gone.size(), per, [&](int n) { return sql.removeBlock(added, n); },
                    [&](fb::Statement& s, size_t row, int slot) {
                        bindKey(s, static_cast<unsigned>(slot), gone[row]);
                    });
                const std::vector<RowT>& rows = toWrite[a];
                const auto width = static_cast<unsigned>(added.fields.size() + 1);
                runInBlocks(
                    tra, rows.size(), per, [&](int n) { return sql.upsertBlock(added, n); },
                    [&](fb::Statement& s, size_t row, int slot) {
                        const RowT& r = rows[row];
                        unsigned i = static_cast<unsigned>(slot) * width;
                        bindKey(s, i++, r);
                        for (int f : added.fields) {
                            if (r.isNull(f))
                                s.setNull(i);
                            else
                                Set::fields()[f].bind(s, i, r);
                            ++i;
                        }
                    });
                toRemove[a].clear();
                toWrite[a].clear();
            }
        }
    };

    struct Entry {
        RowT row;
        std::unique_ptr<RowT> original; // values as last read, kept while modified
        RowStatus status = RowStatus::Unchanged;
    };
    // A deque: appending never moves the rows already held, however many there are.
    using Rows = std::deque<Entry>;

    Entry& entryAt(int row) { return m_rows[m_view[row]]; }
    void rebuildView() {
        m_view.clear();
        m_view.reserve(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].status != RowStatus::Deleted)
                m_view.push_back(static_cast<int>(i));
    }
    void recomputePending() {
        bool pending = false;
        for (const Entry& e : m_rows)
            pending = pending || e.status != RowStatus::Unchanged;
        setPending(pending);
    }
    void clearRows() {
        m_reading.reset();
        m_rows.clear();
        m_view.clear();
        m_buffer.reset();
        m_sent.clear();
        setCurrent(-1);
        setPending(false);
    }
    // The current row stays the same row when it survives; an added row that goes hands over
    // to the row after it.
    void revertAll() {
        m_buffer.reset();
        setState(DataSetState::Browse);
        const bool hadCurrent = currentRow() >= 0;
        const size_t current = hadCurrent ? static_cast<size_t>(m_view[currentRow()]) : 0;
        Rows kept;
        size_t newCurrent = SIZE_MAX;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            Entry& e = m_rows[i];
            if (e.status == RowStatus::Inserted)
                continue;
            if (newCurrent == SIZE_MAX && i >= current)
                newCurrent = kept.size();
            if (e.original)
                e.row = std::move(*e.original);
            e.original.reset();
            e.status = RowStatus::Unchanged;
            kept.push_back(std::move(e));
        }
        m_rows = std::move(kept);
        rebuildView(); // nothing is deleted now: view and rows coincide
        setPending(false);
        if (recordCount() == 0)
            setCurrent(-1);
        else if (!hadCurrent)
            setCurrent(0);
        else
            setCurrent(newCurrent == SIZE_MAX ? recordCount() - 1 : static_cast<int>(newCurrent));
    }
    void acceptApplied() {
        for (auto& [index, row] : m_sent)
            m_rows[index].row = std::move(row);
        m_sent.clear();
        // In place: a copy of every row would cost the memory of the whole project for a save
        // of one comment, and the allocator keeps it afterwards.
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                    [](const Entry& e) { return e.status == RowStatus::Deleted; }),
                     m_rows.end());
        for (Entry& e : m_rows) {
            e.original.reset();
            e.status = RowStatus::Unchanged;
        }
        rebuildView();
        setPending(false);
    }

    Rows m_rows;
    // A select being read in steps (beginRows) and where its columns are.
    struct Reading {
        fb::Statement s;
        Columns cols;
        Reading(fb::Transaction& tra, const QByteArray& select) : s(tra, select), cols(s) {
            s.openCursor();
        }
    };
    std::unique_ptr<Reading> m_reading;
    std::vector<int> m_view; // visible rows: indices into m_rows
    std::unique_ptr<RowT> m_buffer;
    std::vector<std::pair<size_t, RowT>> m_sent; // rows as the file gave them back
    ProjectConnection* m_db = nullptr;
    std::vector<bool> m_present; // empty: every added table is there
};

} // namespace store
