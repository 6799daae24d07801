#include "ResultCursor.h"

#include "AddedTables.h"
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
}

ResultCursor::~ResultCursor() {
    m_select->closeCursor();
}

bool ResultCursor::next() {
    if (!m_select->fetch())
        return false;
    // As the dataset reads a row, through the same field table; the comment stays unread.
    const auto& fields = ResultDataSet::fields();
    m_row = ResultRow();
    for (size_t f = 0; f < fields.size(); ++f) {
        const int at = m_columns[f];
        const bool null = at < 0 || m_select->isNull(static_cast<unsigned>(at));
        m_row.setNull(static_cast<int>(f), null);
        if (!null)
            fields[f].read(m_rules, m_row, *m_select, static_cast<unsigned>(at));
    }
    m_row.commentLoaded = m_row.isNull(MSR_COMMENT);
    return true;
}

QString ResultCursor::text(int field) const {
    if (m_row.isNull(field))
        return {};
    // The comment from this cursor's transaction: the rules' dataset has no project of its own.
    if (field == MSR_COMMENT)
        return platform::fromCp1251(m_row.commentLoaded ? m_row.comment
                                                        : m_tra.readBlob(m_row.commentId));
    return ResultDataSet::fields()[field].text(m_rules, m_row);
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
