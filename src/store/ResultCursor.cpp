#include "ResultCursor.h"

#include "FieldTexts.h"
#include "MainDataModuleUnit.h"
#include "ProjectConnection.h"
#include "fb/Fb.h"
#include "platform/Cp1251.h"

namespace store {

namespace {

// The grid's order (ResultDataSet's sort): date then number, a null one taken as 0. The key
// makes the order of two equal rows the same at every read.
const char* const kOrderedSelect =
    "SELECT * FROM MSR_RESULT_TABLE ORDER BY COALESCE(MSR_DATE, TIMESTAMP '1899-12-30 00:00'), "
    "COALESCE(MSR_NUMBER, 0), MSR_RESULT_TABLE_PK";

// A name as shown: a zero byte that another program stored would end the text in a list, a CSV
// or the grid, so it shows as the other control bytes of a download are stored.
QString shownName(const QByteArray& name) {
    QString text = platform::fromCp1251(name);
    text.replace(QChar(0), QLatin1Char('?'));
    return text;
}

} // namespace

std::vector<int> resultColumns(const fb::Statement& s) {
    std::vector<int> pos(ResultFieldCount);
    const ResultDataSet fields;
    for (int f = 0; f < ResultFieldCount; ++f)
        pos[f] = s.outputIndex(fields.fieldDef(f).name);
    return pos;
}

ResultRow readResultRow(const fb::Statement& s, const std::vector<int>& pos) {
    ResultRow r;
    for (int f = 0; f < ResultFieldCount; ++f)
        r.setNull(f, pos[f] < 0 || s.isNull(pos[f]));
    auto at = [&](int f) { return static_cast<unsigned>(pos[f]); };
    if (!r.isNull(MSR_DATE))
        r.date = s.getTimestamp(at(MSR_DATE));
    if (!r.isNull(MSR_TIME))
        r.time = s.getTimestamp(at(MSR_TIME));
    r.number = r.isNull(MSR_NUMBER) ? 0 : s.getInt(at(MSR_NUMBER));
    r.name = r.isNull(OBJECT_NAME) ? QByteArray() : s.getText(at(OBJECT_NAME));
    r.load = r.isNull(LOAD) ? 0 : s.getDouble(at(LOAD));
    r.rated = r.isNull(RATED_LOAD) ? 0 : s.getInt(at(RATED_LOAD));
    r.pk = r.isNull(MSR_RESULT_TABLE_PK) ? 0 : s.getInt(at(MSR_RESULT_TABLE_PK));
    r.commentLoaded = r.isNull(MSR_COMMENT);
    if (!r.commentLoaded)
        r.commentId = s.getBlobId(at(MSR_COMMENT));
    return r;
}

QString resultText(const ResultRow& r, int field, int32_t loadUnit,
                   const std::function<QByteArray()>& comment) {
    if (r.isNull(field))
        return {};
    switch (field) {
    case MSR_DATE:
        return formatDateText(r.date);
    case MSR_TIME:
        return formatTimeText(r.time);
    case MSR_NUMBER:
        return QString::number(r.number);
    case OBJECT_NAME:
        return shownName(r.name);
    case LOAD:
        return FormatLoad(loadUnit, r.load, r.deadBandRated());
    case RATED_LOAD:
        return QString::number(r.rated);
    case MSR_COMMENT:
        return platform::fromCp1251(comment());
    case MSR_RESULT_TABLE_PK:
        return QString::number(r.pk);
    }
    return {};
}

ResultCursor::ResultCursor(fb::Transaction& tra, int32_t loadUnit)
    : m_tra(tra), m_select(std::make_unique<fb::Statement>(tra, kOrderedSelect)),
      m_columns(resultColumns(*m_select)), m_loadUnit(loadUnit) {
    m_select->openCursor();
}

ResultCursor::~ResultCursor() {
    m_select->closeCursor();
}

bool ResultCursor::next() {
    if (!m_select->fetch())
        return false;
    m_row = readResultRow(*m_select, m_columns);
    return true;
}

QString ResultCursor::text(int field) const {
    return resultText(m_row, field, m_loadUnit, [this] {
        return m_row.commentLoaded ? m_row.comment : m_tra.readBlob(m_row.commentId);
    });
}

int ResultCursor::fieldIndex(const QString& name) {
    static const ResultDataSet fields;
    return fields.fieldIndex(name);
}

} // namespace store

// ---- the store's side ---------------------------------------------------------------------------

std::unique_ptr<store::ResultCursor> TMainDataModule::ReadResults() {
    return std::make_unique<store::ResultCursor>(m_db->transaction(), m_loadUnit);
}
