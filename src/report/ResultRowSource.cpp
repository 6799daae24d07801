#include "ResultRowSource.h"

#include "store/ResultCursor.h"
#include "store/ResultDataSet.h"

namespace report {

namespace {
// A number field without a display text of its own prints a null as 0; the grid's texts
// leave it empty, as they do for text fields and for the date, time and load.
QString reportText(bool null, int field, QString gridText) {
    const bool plainNumber = field == store::MSR_NUMBER || field == store::RATED_LOAD ||
                             field == store::MSR_RESULT_TABLE_PK;
    if (plainNumber && null)
        return QStringLiteral("0");
    return gridText;
}
} // namespace

int ResultRowSource::rowCount() const {
    return m_results.isActive() ? m_results.recordCount() : 0;
}

int ResultRowSource::fieldIndex(const QString& name) const {
    return m_results.fieldIndex(name);
}

QString ResultRowSource::text(int row, int field) const {
    return reportText(m_results.isNull(row, field), field, m_results.text(row, field));
}

void ResultRowSource::walkEnded(int lastRow) {
    if (lastRow >= 0)
        m_results.moveTo(lastRow);
}

bool ResultCursorRowSource::hasRow(int row) {
    // Asked in turn: row m_rowsRead is the one after the current.
    while (!m_ended && m_rowsRead <= row) {
        m_ended = !m_results.next();
        if (!m_ended)
            ++m_rowsRead;
    }
    return row < m_rowsRead;
}

int ResultCursorRowSource::fieldIndex(const QString& name) const {
    return m_results.fieldIndex(name);
}

QString ResultCursorRowSource::text(int, int field) const {
    return reportText(m_results.row().isNull(field), field, m_results.text(field));
}

} // namespace report
