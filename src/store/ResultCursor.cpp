#include "ResultCursor.h"

#include "AddedTables.h"
#include "CommentBatch.h"
#include "FieldTexts.h"
#include "MainDataModuleUnit.h"
#include "ProjectConnection.h"
#include "TableSql.h"
#include "fb/Fb.h"
#include "platform/Cp1251.h"

namespace store {

namespace {

// Every result with the added tables the file holds, as the dataset reads them.
QByteArray resultsSelect(fb::Transaction& tra) {
    const TableSql& sql = ResultDataSet::tableSql();
    return sql.selectOf(readableAddedTables(tra, sql));
}

// The grid's order (ResultDataSet's sort): date then number, a null one taken as 0. The key
// makes the order of two equal rows the same at every read.
QByteArray orderedSelect(fb::Transaction& tra) {
    return resultsSelect(tra) +
           " ORDER BY COALESCE(MSR_RESULT_TABLE.MSR_DATE, TIMESTAMP '1899-12-30 00:00'), "
           "COALESCE(MSR_RESULT_TABLE.MSR_NUMBER, 0), MSR_RESULT_TABLE.MSR_RESULT_TABLE_PK";
}

} // namespace

ResultCursor::ResultCursor(fb::Transaction& tra, int32_t loadUnit)
    : m_tra(tra), m_select(std::make_unique<fb::Statement>(tra, orderedSelect(tra))) {
    for (const ResultDataSet::FieldT& f : ResultDataSet::fields())
        m_columns.push_back(m_select->outputIndex(f.def.name));
    m_rules.setLoadUnit(loadUnit);
    m_select->openCursor();
    m_block.emplace_back(); // row() is valid before the first next()
}

ResultCursor::~ResultCursor() {
    m_select->closeCursor();
}

bool ResultCursor::next() {
    if (m_at + 1 < m_block.size()) {
        ++m_at;
        return true;
    }
    return fetchBlock();
}

// Rows as the dataset reads them, through the same field table; the comments stay unread until
// one of the block is asked for.
bool ResultCursor::fetchBlock() {
    const auto& fields = ResultDataSet::fields();
    m_block.clear();
    m_at = 0;
    while (m_block.size() < static_cast<size_t>(CommentBatch::kBlock) && m_select->fetch()) {
        ResultRow& row = m_block.emplace_back();
        for (size_t f = 0; f < fields.size(); ++f) {
            const int at = m_columns[f];
            const bool null = at < 0 || m_select->isNull(static_cast<unsigned>(at));
            row.setNull(static_cast<int>(f), null);
            if (!null)
                fields[f].read(m_rules, row, *m_select, static_cast<unsigned>(at));
        }
        row.commentLoaded = row.isNull(MSR_COMMENT);
    }
    if (m_block.empty()) {
        m_block.emplace_back(); // row() stays valid after the end
        return false;
    }
    return true;
}

void ResultCursor::readBlockComments() const {
    std::vector<int32_t> keys;
    for (size_t i = m_at; i < m_block.size(); ++i)
        if (!m_block[i].commentLoaded)
            keys.push_back(m_block[i].pk);
    if (!m_comments)
        m_comments = std::make_unique<CommentBatch>(m_tra);
    const auto comments = m_comments->read(keys);
    for (size_t i = m_at; i < m_block.size(); ++i) {
        const ResultRow& row = m_block[i];
        if (row.commentLoaded)
            continue;
        const auto found = comments.find(row.pk);
        // A comment gone since the row was read (another workstation) falls back to its blob.
        row.comment = found != comments.end() ? found->second : m_tra.readBlob(row.commentId);
        row.commentLoaded = true;
    }
}

QString ResultCursor::text(int field) const {
    const ResultRow& current = row();
    if (current.isNull(field))
        return {};
    // The comment from this cursor's transaction: the rules' dataset has no project of its own.
    if (field == MSR_COMMENT) {
        if (!current.commentLoaded)
            readBlockComments();
        return platform::fromCp1251(current.comment);
    }
    return ResultDataSet::fields()[field].text(m_rules, current);
}

int ResultCursor::fieldIndex(const QString& name) const {
    return m_rules.fieldIndex(name);
}

} // namespace store

// ---- the store's side ---------------------------------------------------------------------------

std::unique_ptr<store::ResultCursor> TMainDataModule::ReadResults() {
    return std::make_unique<store::ResultCursor>(m_db->transaction(), m_loadUnit);
}

int64_t TMainDataModule::CountResults() {
    fb::Statement count(m_db->transaction(),
                        "SELECT COUNT(*) FROM (" + store::resultsSelect(m_db->transaction()) + ")");
    count.openCursor();
    const int64_t n = count.fetch() ? count.getInt64(0) : 0;
    count.closeCursor();
    return n;
}
