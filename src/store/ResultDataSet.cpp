#include "ResultDataSet.h"

#include "CommentBatch.h"

#include "AddedTables.h"
#include "FieldTexts.h"
#include "ProjectConnection.h"
#include "TableSql.h"
#include "platform/Cp1251.h"
#include "platform/Transliteration.h"

#include <QHash>
#include <algorithm>
#include <climits>

namespace store {

namespace {
using R = ResultRow;
using S = ResultDataSet;
using F = Field<S, R>;

// A date-time column over the row member M, shown as its date or its time.
template <auto M, QString (*Show)(double)> F dateTimeField(FieldDef def) {
    return {def,
            [](const S&, R& r, const fb::Statement& s, unsigned c) { r.*M = s.getTimestamp(c); },
            [](const S&, const R& r) { return QVariant(r.*M); },
            [](const S&, const R& r) { return Show(r.*M); },
            [](R& r, const QVariant& v) { r.*M = v.toDouble(); },
            [](fb::Statement& s, unsigned i, const R& r) { s.setTimestamp(i, r.*M); },
            sameBits<S, R, M>};
}
} // namespace

const std::vector<ResultDataSet::FieldT>& ResultDataSet::fields() {
    static const std::vector<FieldT> table = {
        dateTimeField<&R::date, formatDateText>({"MSR_DATE", QStringLiteral("Дата"), 12,
                                                 Qt::AlignLeft, true, true, FieldType::DateTime}),
        dateTimeField<&R::time, formatTimeText>({"MSR_TIME", QStringLiteral("Время"), 12,
                                                 Qt::AlignLeft, true, true, FieldType::DateTime}),
        integerField<S, R, &R::number>(
            {"MSR_NUMBER", QStringLiteral("№"), 8, Qt::AlignRight, true, true, FieldType::Integer}),
        {{"OBJECT_NAME", QStringLiteral("Объект"), 24, Qt::AlignLeft, true, false, FieldType::Text},
         [](const S&, R& r, const fb::Statement& s, unsigned c) { r.name = s.getText(c); },
         [](const S&, const R& r) { return QVariant(objectNameText(r.shownName())); },
         [](const S&, const R& r) { return objectNameText(r.shownName()); },
         [](R& r, const QVariant& v) {
             const QByteArray bytes = platform::toCp1251(v.toString());
             r.name = storableObjectName(bytes);
             r.exact = exactObjectName(bytes);
             r.setNull(EXACT_NAME, r.exact.isEmpty());
         },
         [](fb::Statement& s, unsigned i, const R& r) { s.setText(i, r.name); },
         [](const S&, const R& a, const R& b) { return a.name == b.name; }},
        {{"LOAD", QStringLiteral("Усилие"), 16, Qt::AlignLeft, true, false, FieldType::Double},
         [](const S&, R& r, const fb::Statement& s, unsigned c) { r.load = s.getDouble(c); },
         [](const S&, const R& r) { return QVariant(r.load); },
         [](const S& set, const R& r) {
             return FormatLoad(set.m_loadUnit, r.load, r.deadBandRated());
         },
         [](R& r, const QVariant& v) { r.load = v.toDouble(); },
         [](fb::Statement& s, unsigned i, const R& r) { s.setDouble(i, r.load); },
         sameBits<S, R, &R::load>},
        integerField<S, R, &R::rated>({"RATED_LOAD", QStringLiteral("RATED_LOAD"), 10,
                                       Qt::AlignRight, false, false, FieldType::Integer}),
        {{"MSR_COMMENT", QStringLiteral("MSR_COMMENT"), 10, Qt::AlignLeft, false, false,
          FieldType::Memo},
         [](const S&, R& r, const fb::Statement& s, unsigned c) {
             r.commentId = s.getBlobId(c);
             r.commentLoaded = false; // read on first use
         },
         [](const S& set, const R& r) {
             set.loadComment(r);
             return QVariant(r.comment);
         },
         [](const S& set, const R& r) {
             set.loadComment(r);
             return platform::fromCp1251(r.comment);
         },
         [](R& r, const QVariant& v) {
             r.comment = v.toByteArray();
             r.commentLoaded = true;
         },
         [](fb::Statement& s, unsigned i, const R& r) { s.setBlob(i, &r.comment); },
         [](const S& set, const R& a, const R& b) {
             if (!a.commentLoaded && !b.commentLoaded) // neither shown: the file's blobs
                 return a.commentId.high == b.commentId.high && a.commentId.low == b.commentId.low;
             set.loadComment(a);
             set.loadComment(b);
             return a.comment == b.comment;
         }},
        integerField<S, R, &R::pk>({"MSR_RESULT_TABLE_PK", QStringLiteral("MSR_RESULT_TABLE_PK"),
                                    10, Qt::AlignRight, false, false, FieldType::Integer}),
        {{"EXACT_NAME", QStringLiteral("EXACT_NAME"), 16, Qt::AlignLeft, false, true,
          FieldType::Bytes, kExactNameTable},
         [](const S&, R& r, const fb::Statement& s, unsigned c) { r.exact = s.getText(c); },
         [](const S&, const R& r) { return QVariant(r.exact); },
         [](const S&, const R& r) { return objectNameText(r.exact); },
         [](R& r, const QVariant& v) { r.exact = v.toByteArray(); },
         [](fb::Statement& s, unsigned i, const R& r) { s.setText(i, r.exact); },
         [](const S&, const R& a, const R& b) { return a.exact == b.exact; }},
        {{"EXCLUDED", QStringLiteral("EXCLUDED"), 1, Qt::AlignRight, false, false,
          FieldType::Integer, kExcludedTable},
         [](const S&, R& r, const fb::Statement& s, unsigned c) { r.excluded = s.getInt(c) != 0; },
         [](const S&, const R& r) { return QVariant(r.excluded ? 1 : 0); },
         [](const S&, const R& r) { return QString::number(r.excluded ? 1 : 0); },
         [](R& r, const QVariant& v) { r.excluded = v.toInt() != 0; },
         [](fb::Statement& s, unsigned i, const R& r) { s.setInt(i, r.excluded ? 1 : 0); },
         [](const S&, const R& a, const R& b) { return a.excluded == b.excluded; }},
    };
    return table;
}

const TableSql& ResultDataSet::tableSql() {
    // An exact name is used only while its result keeps the date, number and Latin copy it was
    // written with: a row another program changed or replaced shows OBJECT_NAME.
    static const TableSql s = [] {
        std::vector<FieldDef> defs;
        for (const FieldT& f : fields())
            defs.push_back(f.def);
        return TableSql("MSR_RESULT_TABLE", std::move(defs), MSR_RESULT_TABLE_PK,
                        {MSR_DATE, MSR_NUMBER, OBJECT_NAME});
    }();
    return s;
}

const char* const ResultDataSet::kExactNameTable = "ZOR_EXACT_NAME";
const char* const ResultDataSet::kExcludedTable = "ZOR_EXCLUDED";

// No foreign key: one would make a DELETE that another attachment prepared before the key
// existed fail. The guards say whether a row still belongs to its result.
QByteArray ResultDataSet::addedTableDdl(size_t a) {
    const TableSql::Added& added = tableSql().added.at(a);
    QByteArray value;
    for (int f : added.fields) {
        const FieldDef& def = fields()[f].def;
        value += QByteArray(", ") + def.name +
                 (def.type == FieldType::Bytes ? " VARCHAR(16) CHARACTER SET OCTETS" : " INTEGER");
    }
    return "CREATE TABLE " + added.table +
           " (MSR_RESULT_TABLE_PK INTEGER NOT NULL PRIMARY KEY, MSR_DATE TIMESTAMP, "
           "MSR_NUMBER INTEGER, OBJECT_NAME CHAR(32)" +
           value + ")";
}

QByteArray ResultDataSet::exactObjectName(const QByteArray& bytes) {
    QByteArray out = bytes.left(16);
    while (!out.isEmpty() && static_cast<unsigned char>(out.back()) <= 32)
        out.chop(1);
    // A name of 7-bit bytes reads the same from its Latin copy: it needs no added row.
    const bool eightBit = std::any_of(out.begin(), out.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return eightBit ? out : QByteArray();
}

ResultDataSet::ResultDataSet(QObject* parent) : CachedRows(parent) {}
ResultDataSet::~ResultDataSet() = default;

void ResultDataSet::loadComment(const ResultRow& row) const {
    if (row.commentLoaded)
        return;
    row.comment = connection()->transaction().readBlob(row.commentId);
    row.commentLoaded = true;
}

void ResultDataSet::loadCommentsFrom(int row) const {
    if (rowAt(row).commentLoaded)
        return;
    std::vector<const ResultRow*> rows;
    std::vector<int32_t> keys;
    for (int r = row; r < recordCount() && keys.size() < size_t(CommentBatch::kBlock); ++r) {
        const ResultRow& next = rowAt(r);
        if (!next.commentLoaded) {
            rows.push_back(&next);
            keys.push_back(next.pk);
        }
    }
    CommentBatch batch(connection()->transaction());
    const auto comments = batch.read(keys);
    for (const ResultRow* r : rows) {
        const auto found = comments.find(r->pk);
        if (found == comments.end()) {
            loadComment(*r); // gone from the file since it was read: its own blob
            continue;
        }
        r->comment = found->second;
        r->commentLoaded = true;
    }
}

QByteArray ResultDataSet::comment(int row) const {
    loadCommentsFrom(row);
    return rowAt(row).comment;
}

QVariant ResultDataSet::value(int row, int field) const {
    if (field == MSR_COMMENT)
        loadCommentsFrom(row);
    return CachedRows::value(row, field);
}

QString ResultDataSet::text(int row, int field) const {
    if (field == MSR_COMMENT)
        loadCommentsFrom(row);
    return CachedRows::text(row, field);
}

void ResultDataSet::setLoadUnit(int32_t unit) {
    m_loadUnit = unit;
    if (isActive())
        notifyReset();
}

QByteArray ResultDataSet::storableObjectName(const QByteArray& name) {
    QByteArray out = platform::latinSpelling(name);
    // A control byte, a zero byte too, would cut the text short or split a line.
    std::replace_if(
        out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    // As the column would give it back: at most 32 characters, no trailing blanks or zeros.
    out.truncate(32);
    while (!out.isEmpty() && static_cast<unsigned char>(out.back()) <= 32)
        out.chop(1);
    return out;
}

QByteArrayList ResultDataSet::insertColumns() {
    QByteArrayList columns;
    for (int f : tableSql().order)
        columns << fields()[f].def.name;
    return columns;
}

void ResultDataSet::bindRow(fb::Statement& s, const ResultRow& r, unsigned first) {
    bindFields(s, r, ~0u, first);
}

// ---- reading ---------------------------------------------------------------------------------

void ResultDataSet::open(ProjectConnection* db) {
    beginOpen(db);
    while (readMore(INT_MAX)) {
    }
    endOpen();
}

void ResultDataSet::beginOpen(ProjectConnection* db) {
    m_largestKey = 0;
    m_usedKeys.clear();
    m_sharedNames.clear();
    setAddedPresent(readableAddedTables(db->transaction(), tableSql()));
    {
        // A load read from the instrument is held as the file's LOAD will give it back: single
        // precision in a project as the program makes it, every digit in a DOUBLE PRECISION one.
        const fb::Statement load(db->transaction(),
                                 "SELECT LOAD FROM MSR_RESULT_TABLE WHERE 1 = 0");
        m_singleLoad = load.outputType(0).kind == fb::ColumnType::Float;
    }
    // Rows are read in the file's order of date and number; sort() only has to merge new ones.
    beginRows(db, tableSql().selectOf(addedPresence()) +
                      " ORDER BY MSR_RESULT_TABLE.MSR_DATE, MSR_RESULT_TABLE.MSR_NUMBER DESC");
}

bool ResultDataSet::readMore(int count) {
    auto shared = [this](QByteArray& bytes) { // equal names share one buffer
        auto it = m_sharedNames.find(bytes);
        if (it == m_sharedNames.end())
            it = m_sharedNames.insert(bytes, bytes);
        bytes = it.value();
    };
    return readRows(count, [&](ResultRow& row) {
        m_largestKey = std::max(m_largestKey, row.pk);
        shared(row.name);
        if (!row.isNull(EXACT_NAME))
            shared(row.exact);
    });
}

void ResultDataSet::endOpen() {
    m_sharedNames.clear();
    endRows();
}

// Whether a pending row gives a value to a field of the added table `a`.
bool ResultDataSet::needsAddedTable(size_t a) const {
    const std::vector<int>& held = tableSql().added[a].fields;
    bool needed = false;
    forEachChange([&](size_t, RowStatus status, const ResultRow& row, const ResultRow&) {
        needed = needed ||
                 (status != RowStatus::Deleted &&
                  std::any_of(held.begin(), held.end(), [&](int f) { return !row.isNull(f); }));
    });
    return needed;
}

void ResultDataSet::prepareAddedTables() {
    post();
    std::vector<bool> present = addedPresence();
    for (size_t a = 0; a < present.size(); ++a) {
        if (present[a] || !needsAddedTable(a))
            continue;
        createAddedTable(*connection(), tableSql().added[a].table, addedTableDdl(a),
                         "MSR_RESULT_TABLE");
        present[a] = true;
        setAddedPresent(present); // one made before a later one fails is there all the same
    }
}

void ResultDataSet::setCurrentExcluded(bool excluded) {
    if (currentRow() < 0 || rowAt(currentRow()).isExcluded() == excluded)
        return;
    edit();
    // Unmarked is no added row's value at all: a mark undone before the save leaves no trace.
    setFieldValue(EXCLUDED, excluded ? QVariant(1) : QVariant());
    post();
}

void ResultDataSet::reloadKey(int32_t pk) {
    size_t found = SIZE_MAX; // a deleted row too: it is shown again
    forEachChange([&](size_t index, RowStatus, const ResultRow&, const ResultRow& lastRead) {
        if (lastRead.pk == pk)
            found = index;
    });
    if (found != SIZE_MAX)
        reloadChanged(found);
}

// ---- editing ---------------------------------------------------------------------------------

void ResultDataSet::prepareForEdit(ResultRow& row) {
    loadComment(row);
}

void ResultDataSet::commitEditBuffer() {
    // A posted date or number moves the row in the duplicate index.
    const bool keyMoved =
        DuplicateIndex::keyOf(editBuffer()) != DuplicateIndex::keyOf(storedRow(currentRow()));
    m_largestKey = std::max(m_largestKey, editBuffer().pk);
    m_usedKeys.clear(); // a key may have changed
    CachedRows::commitEditBuffer();
    if (keyMoved)
        m_duplicates.forget();
}

void ResultDataSet::deleteAll() {
    markAllDeleted();
}

// ---- saving ----------------------------------------------------------------------------------

void ResultDataSet::prepareForSend(const ResultRow& row, unsigned fields) const {
    if (fields & (1u << MSR_COMMENT))
        loadComment(row);
}

// A comment never shown stays unread: the row keeps the blob the file gave back.
void ResultDataSet::keepFromSent(ResultRow& back, const ResultRow& sent) const {
    if (sent.commentLoaded) {
        back.comment = sent.comment;
        back.commentLoaded = true;
    }
}

int ResultDataSet::rowOfKey(int32_t pk) const {
    for (int i = 0; i < recordCount(); ++i)
        if (storedRow(i).pk == pk)
            return i;
    return -1;
}

// ---- order and duplicates ---------------------------------------------------------------------

void ResultDataSet::learnOrder() {
    m_duplicates.learn(recordCount(), [this](int i) -> const ResultRow& { return storedRow(i); });
}

void ResultDataSet::sort() {
    post();
    const bool hadCurrent = currentRow() >= 0;
    const int32_t currentPk = hadCurrent ? storedRow(currentRow()).pk : 0;
    sortRows(DuplicateIndex::before);
    int current = recordCount() > 0 ? 0 : -1;
    for (int i = recordCount() - 1; hadCurrent && i >= 0; --i)
        if (storedRow(i).pk == currentPk) {
            current = i;
            break;
        }
    setCurrent(current);
    m_duplicates.allOrdered(recordCount());
    notifyReset();
    notifyCurrent();
}

bool ResultDataSet::exists(const TMsrResult& r) {
    // The test moves the current row: an edit in progress belongs to the row it started on.
    post();
    if (recordCount() == 0)
        return false;
    if (!m_duplicates.known())
        learnOrder();
    int found = -1;
    // A stored number is signed, a downloaded one unsigned: numbers above 2^31-1 never match.
    if (r.MsrNumber <= static_cast<uint32_t>(INT32_MAX)) {
        ResultRow probe;
        probe.date = r.MsrDateTime;
        probe.number = static_cast<int32_t>(r.MsrNumber);
        found =
            m_duplicates.find(probe, [this](int i) -> const ResultRow& { return storedRow(i); });
    }
    // As a walk over the rows would leave it: the match, or the last row.
    setCurrent(found >= 0 ? found : recordCount() - 1);
    notifyCurrent();
    return found >= 0;
}

// ---- keys ------------------------------------------------------------------------------------

int32_t ResultDataSet::newKey() {
    try {
        const int32_t key = connection()->nextResultKey(m_largestKey);
        m_largestKey = std::max(m_largestKey, key);
        return key;
    } catch (const ResultKeysUsedUp&) {
    }
    // The generator has gone past the column's range (a file another program wrote, or one
    // that took every key up to the largest): keys above the largest one go first, then the
    // lowest ones no row holds, deleted rows included until the save.
    if (m_largestKey < INT32_MAX)
        return ++m_largestKey;
    return freeKey();
}

int32_t ResultDataSet::freeKey() {
    if (m_usedKeys.empty()) {
        // Every key the file holds or a pending row takes: a deleted or re-keyed row keeps its
        // key in the file until the save.
        for (int i = 0; i < recordCount(); ++i)
            m_usedKeys.push_back(storedRow(i).pk);
        forEachChange([&](size_t, RowStatus status, const ResultRow&, const ResultRow& lastRead) {
            if (status == RowStatus::Deleted || status == RowStatus::Modified)
                m_usedKeys.push_back(lastRead.pk);
        });
        std::sort(m_usedKeys.begin(), m_usedKeys.end());
        m_freeFrom = 1;
    }
    // Keys taken here are above m_freeFrom's past values only: the list needs no update.
    for (auto it = std::lower_bound(m_usedKeys.begin(), m_usedKeys.end(), m_freeFrom);
         it != m_usedKeys.end() && *it == m_freeFrom; ++it)
        ++m_freeFrom;
    if (m_freeFrom > INT32_MAX)
        throw ResultKeysUsedUp();
    return static_cast<int32_t>(m_freeFrom++);
}

bool ResultDataSet::add(const TMsrResult& r) {
    if (exists(r)) {
        // A result read before without its exact name (or by another program) gains it, so the
        // project's history does not split into a Latin and an exact object.
        const QByteArray exact = exactObjectName(r.ObjectName);
        const int row = currentRow();
        const ResultRow& held = storedRow(row);
        if (!exact.isEmpty() && held.isNull(EXACT_NAME) &&
            held.name == storableObjectName(r.ObjectName)) {
            edit();
            setFieldValue(EXACT_NAME, exact);
            post();
        }
        return false;
    }
    post();
    ResultRow row;
    // On a server the key is taken at save, so reading the instrument needs no round trip per
    // result; until then the row carries a key from the bottom of the range, which no file uses.
    row.pk = connection()->isServer() ? ++m_pendingKey : newKey();
    row.date = row.time = r.MsrDateTime;
    row.number = static_cast<int32_t>(r.MsrNumber);
    row.name = storableObjectName(r.ObjectName);
    row.exact = exactObjectName(r.ObjectName);
    row.setNull(EXACT_NAME, row.exact.isEmpty());
    row.load = m_singleLoad ? storedLoad(r.Load) : r.Load;
    row.rated = r.RatedLoad;
    row.setNull(MSR_COMMENT, true);
    m_duplicates.added(row, recordCount()); // the visible row it is about to be
    appendInserted(std::move(row));
    return true;
}

} // namespace store
