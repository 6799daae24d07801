#pragma once
#include "CachedRows.h"
#include "DuplicateIndex.h"
#include "FieldTexts.h"
#include "MsrResult.h"
#include "ResultRow.h"
#include "fb/Fb.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <optional>
#include <vector>

class TMainDataModule;

namespace store {

class ProjectConnection;
struct TableSql;

// The results dataset `dsetZOR` over MSR_RESULT_TABLE. Its columns are the rows of its field
// table (ResultDataSet.cpp); a new column is one row there, a member of ResultRow and a name in
// ResultField.
class ResultDataSet : public CachedRows<ResultDataSet, ResultRow> {
    Q_OBJECT
public:
    explicit ResultDataSet(QObject* parent = nullptr);
    ~ResultDataSet() override;

    static const std::vector<FieldT>& fields();
    static const TableSql& tableSql();

    // The shown row holding this key, or -1.
    int rowOfKey(int32_t pk) const;
    // The comment's 8-bit bytes; read from the file on first use, with the comments of the
    // rows below it that are not read yet (a page of the grid costs one read).
    QByteArray comment(int row) const;
    QVariant value(int row, int field) const override;
    QString text(int row, int field) const override;

    void setLoadUnit(int32_t unit);
    int32_t loadUnit() const { return m_loadUnit; }

    // The object-name column keeps 7-bit text only: other bytes become their Latin spelling.
    static QByteArray storableObjectName(const QByteArray& name);
    // The instrument's bytes of a name as the added table keeps them: at most 16, no trailing
    // blanks or zeros; empty for a name of 7-bit bytes, which its Latin copy holds exactly.
    static QByteArray exactObjectName(const QByteArray& bytes);
    static const char* const kExactNameTable;
    static const char* const kExcludedTable; // the marks "Не учитывать"
    // The statement that makes the added table tableSql().added[a].
    static QByteArray addedTableDdl(size_t a);

    // Marks the current result "Не учитывать" or takes the mark off: a pending change.
    void setCurrentExcluded(bool excluded);

    // The columns of the insert statement, and a row's values bound to them from parameter
    // `first` on: the key, then the other fields in field order. The comment must be loaded.
    static QByteArrayList insertColumns();
    static void bindRow(fb::Statement& s, const ResultRow& r, unsigned first = 0);

private:
    friend class ::TMainDataModule;
    friend class ResultReader;

    void open(ProjectConnection* db);
    // The same in steps (CachedRows::beginRows): false from readMore once every row is read.
    void beginOpen(ProjectConnection* db);
    bool readMore(int count);
    void endOpen();
    // Before a save sends its data: the added tables pending values need are created (each in
    // a transaction of its own). Throws zor::Error when the file may not be altered.
    void prepareAddedTables();
    bool needsAddedTable(size_t a) const;
    // The changed row (a deleted one included) holding this key read again from the file, its
    // change dropped.
    void reloadKey(int32_t pk);
    void deleteAll();
    void sort();
    bool exists(const TMsrResult& r);
    bool add(const TMsrResult& r);
    // A key for a new row: the generator's next, else (its range above the largest key used up)
    // the lowest key no row holds; throws ResultKeysUsedUp when there is none.
    int32_t newKey();
    int32_t freeKey();

    void prepareForEdit(ResultRow& row) override;
    void commitEditBuffer() override;
    void rowsRebuilt() override { m_duplicates.forget(); }
    void prepareForSend(const ResultRow& row, unsigned fields) const override;
    void keepFromSent(ResultRow& back, const ResultRow& sent) const override;
    void loadComment(const ResultRow& row) const;
    void loadCommentsFrom(int row) const;
    void learnOrder();

    int32_t m_loadUnit = 0;
    bool m_singleLoad = true; // the file's LOAD is FLOAT (storedLoad), not DOUBLE PRECISION
    // The largest key of the rows read or edited: no new row takes it or one below it, even when
    // another program stored it without moving the generator.
    int32_t m_largestKey = 0;
    int32_t m_pendingKey = INT32_MIN; // the last key given to a result added to a server project
    DuplicateIndex m_duplicates;
    QHash<QByteArray, QByteArray> m_sharedNames; // while reading: one buffer per distinct name
    // Once the keys above the largest are used up: every key a row holds, in order, and the
    // lowest key that may be free.
    std::vector<int32_t> m_usedKeys;
    int64_t m_freeFrom = 1;
};

// What readers of a result (the statistics, the certificate) may see of it without the row's
// storage: the name's bytes and the stored values, none where the value is null.
class ResultView {
public:
    explicit ResultView(const ResultRow& r) : m_r(r) {}
    // The exact name where the file holds one, else the Latin copy.
    const QByteArray& nameBytes() const { return m_r.shownName(); }
    std::optional<double> date() const { return valueOf(MSR_DATE, &ResultRow::date); }
    std::optional<double> time() const { return valueOf(MSR_TIME, &ResultRow::time); }
    // Kilogram-force as stored.
    std::optional<double> load() const { return valueOf(LOAD, &ResultRow::load); }
    std::optional<int32_t> ratedLoad() const { return valueOf(RATED_LOAD, &ResultRow::rated); }
    // The instrument's measurement number ("№" of the grid).
    std::optional<int32_t> number() const { return valueOf(MSR_NUMBER, &ResultRow::number); }
    // The rated load as the dead band takes it (ResultRow::deadBandRated).
    double deadBandRated() const { return m_r.deadBandRated(); }
    // Marked "Не учитывать": shown, but left out of everything counted.
    bool excluded() const { return m_r.isExcluded(); }
    // The load the grid shows before it becomes text: kilogram-force, 0 inside the dead band.
    std::optional<double> shownLoad() const {
        return m_r.isNull(LOAD)
                   ? std::nullopt
                   : std::optional<double>(deadBandLoad(m_r.load, m_r.deadBandRated()));
    }

private:
    template <class V> std::optional<V> valueOf(int field, V ResultRow::*member) const {
        return m_r.isNull(field) ? std::nullopt : std::optional<V>(m_r.*member);
    }
    const ResultRow& m_r;
};

// Every shown row of the results through ResultView.
class ResultReader {
public:
    explicit ResultReader(const ResultDataSet& results) : m_results(results) {}
    int count() const { return m_results.recordCount(); }
    ResultView view(int row) const { return ResultView(m_results.rowAt(row)); }
    const QByteArray& nameBytes(int row) const { return view(row).nameBytes(); }
    std::optional<double> date(int row) const { return view(row).date(); }
    std::optional<double> time(int row) const { return view(row).time(); }
    std::optional<double> load(int row) const { return view(row).load(); }
    std::optional<int32_t> ratedLoad(int row) const { return view(row).ratedLoad(); }
    double deadBandRated(int row) const { return view(row).deadBandRated(); }
    std::optional<double> shownLoad(int row) const { return view(row).shownLoad(); }
    bool excluded(int row) const { return view(row).excluded(); }

private:
    const ResultDataSet& m_results;
};

} // namespace store
