/*
 * Wraps one prepared Firebird statement for a Transaction, which must outlive it and also creates
 * the blobs that setBlob writes. The constructor prepares the SQL, caches each message's field
 * offsets and types once, and marks every parameter NULL. Setters write typed values into the
 * input buffer and clear that parameter's null flag. execute, or openCursor followed by fetch,
 * sends the input buffer and fills the output buffer, which the getters read by column position.
 * Engine failures surface through translateEngineErrors; runs, rows and time are accumulated only
 * while LogTimer reports diagnostics on.
 */
#include "Statement.h"

#include "Attachment.h"
#include "EngineCall.h"
#include "EngineLog.h"
#include "Transaction.h"
#include "platform/DateTime.h"
#include "platform/Error.h"

#include <cstring>
#include <ibase.h>

using namespace Firebird;

namespace fb {

// Takes ownership of m, which the destructor releases. The buffer is zero-filled to the message
// length. Each type has its low bit cleared because Firebird marks nullable columns with an odd
// type code (SQL_LONG + 1), so the setters and getters can compare against the plain SQL_* codes.
void Statement::Message::init(IMessageMetadata* m) {
    meta = m;
    Status st;
    buffer.assign(m->getMessageLength(&st), 0);
    const unsigned n = m->getCount(&st);
    for (unsigned i = 0; i < n; ++i)
        fields.push_back({m->getOffset(&st, i), m->getNullOffset(&st, i), m->getType(&st, i) & ~1u,
                          m->getLength(&st, i), m->getSubType(&st, i), m->getScale(&st, i)});
}

Statement::Message::~Message() {
    if (meta)
        meta->release();
}

// The statement reference is kept, so the Transaction must stay alive as long as this object.
Statement::Statement(Transaction& tra, const QByteArray& sql) : m_tra(tra) {
    const LogTimer t;
    try {
        translateEngineErrors([&] {
            Status st;
            m_stmt = tra.attachment().live()->prepare(&st, tra.raw(), sql.size(), sql.constData(),
                                                      SQL_DIALECT_V6,
                                                      IStatement::PREPARE_PREFETCH_METADATA);
            m_in.init(m_stmt->getInputMetadata(&st));
            m_out.init(m_stmt->getOutputMetadata(&st));
            for (unsigned i = 0; i < m_out.fields.size(); ++i)
                m_outNames.emplace_back(m_out.meta->getField(&st, i));
            // Every parameter starts as SQL NULL, so one that is never set is sent as NULL rather
            // than as zero bytes.
            for (unsigned i = 0; i < m_in.fields.size(); ++i)
                setInputNull(i, true);
        });
    } catch (...) {
        // No destructor runs for a half-built statement: release the prepared one here.
        if (m_stmt)
            m_stmt->release();
        m_stmt = nullptr;
        throw;
    }
    // m_sql is filled only when diagnostics are on; its emptiness later tells the destructor
    // whether to log the summary.
    if (t.on()) {
        m_sql = sql;
        m_ms = t.ms();
        qCDebug(lcStore).noquote() << "prepared" << m_sql;
    }
}

// The cursor is closed before the statement it came from is freed.
Statement::~Statement() {
    closeCursor();
    if (!m_sql.isEmpty())
        qCDebug(lcStore).noquote()
            << "done: runs" << m_runs << "rows" << m_rows << "time" << m_ms << "ms:" << m_sql;
    if (m_stmt) {
        try {
            Status st;
            m_stmt->free(&st);
        } catch (...) {
            releaseQuietly(m_stmt);
        }
    }
}

// The engine's null indicator is a 16-bit short: -1 means NULL and 0 means a value is present.
void Statement::setInputNull(unsigned i, bool null) {
    const short flag = null ? -1 : 0;
    std::memcpy(&m_in.buffer[m_in.fields.at(i).nullOffset], &flag, sizeof flag);
}

// An expectedType of 0 skips the check. On a mismatch it throws before the null flag is touched,
// so the parameter keeps its previous state.
unsigned char* Statement::inField(unsigned i, unsigned expectedType) {
    const unsigned type = m_in.fields.at(i).type;
    if (expectedType && type != expectedType)
        throw zor::Error(
            QStringLiteral("parameter %1 has type %2, not %3").arg(i).arg(type).arg(expectedType));
    setInputNull(i, false);
    return &m_in.buffer[m_in.fields[i].offset];
}

void Statement::setNull(unsigned i) {
    setInputNull(i, true);
}

// A BIGINT parameter gets the value widened to 64 bits; any other type must be INTEGER or inField
// throws. The raw integer is stored without applying scale, so 5 into a NUMERIC(10,2) means 0.05.
void Statement::setInt(unsigned i, int32_t v) {
    const unsigned type = m_in.fields.at(i).type;
    if (type == SQL_INT64) {
        const int64_t w = v;
        std::memcpy(inField(i, SQL_INT64), &w, sizeof w);
    } else {
        std::memcpy(inField(i, SQL_LONG), &v, sizeof v);
    }
}

// A FLOAT parameter receives the value narrowed to float, which can lose precision; any other type
// must be DOUBLE PRECISION.
void Statement::setDouble(unsigned i, double v) {
    const unsigned type = m_in.fields.at(i).type;
    if (type == SQL_FLOAT) {
        const float f = static_cast<float>(v);
        std::memcpy(inField(i, SQL_FLOAT), &f, sizeof f);
    } else {
        std::memcpy(inField(i, SQL_DOUBLE), &v, sizeof v);
    }
}

void Statement::setTimestamp(unsigned i, double dateTime) {
    const platform::FbTimestamp ts = platform::toFbTimestamp(dateTime);
    ISC_TIMESTAMP v{ts.date, ts.time};
    std::memcpy(inField(i, SQL_TIMESTAMP), &v, sizeof v);
}

// Input longer than the declared length is cut to it. For CHAR(5), "ab" is stored as "ab" plus
// three spaces. For VARCHAR(5), "abcdefg" is stored with length 5 and the bytes "abcde".
void Statement::setText(unsigned i, const QByteArray& bytes) {
    const unsigned type = m_in.fields.at(i).type;
    const unsigned len = m_in.fields[i].length;
    const unsigned n = std::min<unsigned>(len, static_cast<unsigned>(bytes.size()));
    if (type == SQL_VARYING) {
        unsigned char* p = inField(i, SQL_VARYING);
        const auto n16 = static_cast<uint16_t>(n);
        std::memcpy(p, &n16, 2);
        std::memcpy(p + 2, bytes.constData(), n);
    } else {
        unsigned char* p = inField(i, SQL_TEXT);
        std::memcpy(p, bytes.constData(), n);
        std::memset(p + n, ' ', len - n);
    }
}

// The blob is created in the transaction first; only its id goes into the parameter.
void Statement::setBlob(unsigned i, const QByteArray* bytes) {
    if (!bytes) {
        setNull(i);
        return;
    }
    const BlobId id = m_tra.createBlob(*bytes);
    ISC_QUAD quad{static_cast<ISC_LONG>(id.high), id.low};
    std::memcpy(inField(i, SQL_BLOB), &quad, sizeof quad);
}

void Statement::logRun(double ms, int runs, int rows) {
    m_ms += ms;
    m_runs += runs;
    m_rows += rows;
}

// The output message is passed only when the statement has output columns. The result is that same
// flag, decided before the call, not a row count.
bool Statement::execute() {
    const LogTimer t;
    const bool hasOut = translateEngineErrors([&] {
        Status st;
        const bool hasOut = !m_outNames.empty();
        m_stmt->execute(&st, m_tra.raw(), m_in.meta, m_in.buffer.data(),
                        hasOut ? m_out.meta : nullptr, hasOut ? m_out.buffer.data() : nullptr);
        return hasOut;
    });
    if (t.on())
        logRun(t.ms(), 1, 0);
    return hasOut;
}

// Any cursor that is still open is closed first, so the previous result set is not leaked.
void Statement::openCursor() {
    closeCursor();
    const LogTimer t;
    translateEngineErrors([&] {
        Status st;
        m_cursor =
            m_stmt->openCursor(&st, m_tra.raw(), m_in.meta, m_in.buffer.data(), m_out.meta, 0);
    });
    if (t.on())
        logRun(t.ms(), 1, 0);
}

// Without an open cursor it returns false, so calls after the end keep returning false. RESULT_OK
// means fetchNext copied a row into the output buffer.
bool Statement::fetch() {
    if (!m_cursor)
        return false;
    const LogTimer t;
    const bool more = translateEngineErrors([&] {
        Status st;
        return m_cursor->fetchNext(&st, m_out.buffer.data()) == IStatus::RESULT_OK;
    });
    if (t.on())
        logRun(t.ms(), 0, more ? 1 : 0);
    if (!more)
        closeCursor();
    return more;
}

// This is noexcept because the destructor calls it. If close throws, the reference is dropped
// quietly; either way the pointer is cleared.
void Statement::closeCursor() noexcept {
    if (!m_cursor)
        return;
    try {
        Status st;
        m_cursor->close(&st);
    } catch (...) {
        releaseQuietly(m_cursor);
    }
    m_cursor = nullptr;
}

// Names are matched byte for byte and case-sensitively against those read at prepare time; with
// duplicate names, the first match wins.
int Statement::outputIndex(const char* name) const {
    for (size_t i = 0; i < m_outNames.size(); ++i)
        if (m_outNames[i] == name)
            return static_cast<int>(i);
    return -1;
}

// A type not listed leaves kind at its default, but the raw code is still copied.
ColumnType Statement::outputType(unsigned i) const {
    const FieldInfo& f = m_out.fields.at(i);
    ColumnType c;
    c.length = f.length;
    c.scale = f.scale;
    c.subType = f.subType;
    c.code = f.type;
    switch (f.type) {
    case SQL_TEXT:
        c.kind = ColumnType::Char;
        break;
    case SQL_VARYING:
        c.kind = ColumnType::Varchar;
        break;
    case SQL_SHORT:
        c.kind = ColumnType::SmallInt;
        break;
    case SQL_LONG:
        c.kind = ColumnType::Integer;
        break;
    case SQL_INT64:
        c.kind = ColumnType::BigInt;
        break;
    case SQL_FLOAT:
        c.kind = ColumnType::Float;
        break;
    case SQL_DOUBLE:
        c.kind = ColumnType::Double;
        break;
    case SQL_TIMESTAMP:
        c.kind = ColumnType::Timestamp;
        break;
    case SQL_BLOB:
        c.kind = ColumnType::Blob;
        break;
    case SQL_TYPE_DATE:
        c.kind = ColumnType::Date;
        break;
    case SQL_TYPE_TIME:
        c.kind = ColumnType::Time;
        break;
    case SQL_BOOLEAN:
        c.kind = ColumnType::Boolean;
        break;
    default:
        break;
    }
    return c;
}

const unsigned char* Statement::outData(unsigned i) const {
    return &m_out.buffer[m_out.fields.at(i).offset];
}

// Any nonzero indicator counts as NULL.
bool Statement::isNull(unsigned i) const {
    short flag;
    std::memcpy(&flag, &m_out.buffer[m_out.fields.at(i).nullOffset], sizeof flag);
    return flag != 0;
}

// NULL reads as 0. SMALLINT and BIGINT are read by their own sizes, and every other type is read
// as 4 bytes. Scale is not applied.
int64_t Statement::getInt64(unsigned i) const {
    if (isNull(i))
        return 0;
    const unsigned char* p = outData(i);
    const unsigned type = m_out.fields[i].type;
    if (type == SQL_SHORT) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    if (type == SQL_INT64) {
        int64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Only the low 32 bits survive, so the BIGINT 4294967297 becomes 1.
int32_t Statement::getInt(unsigned i) const {
    return static_cast<int32_t>(getInt64(i));
}

// NULL reads as 0. Any type other than FLOAT is read as an 8-byte double.
double Statement::getDouble(unsigned i) const {
    if (isNull(i))
        return 0;
    const unsigned char* p = outData(i);
    const unsigned type = m_out.fields[i].type;
    if (type == SQL_FLOAT) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

double Statement::getTimestamp(unsigned i) const {
    if (isNull(i))
        return 0;
    const unsigned char* p = outData(i);
    ISC_TIMESTAMP ts;
    std::memcpy(&ts, p, sizeof ts);
    return platform::fromFbTimestamp({ts.timestamp_date, ts.timestamp_time});
}

// Bytes 0..32 are trimmed from the end for both CHAR and VARCHAR, so a CHAR(5) holding "ab" plus
// three spaces returns "ab".
QByteArray Statement::getText(unsigned i) const {
    if (isNull(i))
        return {};
    const unsigned char* p = outData(i);
    const unsigned type = m_out.fields[i].type;
    const char* s;
    unsigned n;
    if (type == SQL_VARYING) {
        uint16_t len;
        std::memcpy(&len, p, 2);
        s = reinterpret_cast<const char*>(p + 2);
        n = len;
    } else {
        s = reinterpret_cast<const char*>(p);
        n = m_out.fields[i].length;
    }
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32)
        --n;
    return QByteArray(s, n);
}

// A non-VARCHAR column returns its full declared length, padding included.
QByteArray Statement::getBytes(unsigned i) const {
    if (isNull(i))
        return {};
    const unsigned char* p = outData(i);
    if (m_out.fields[i].type != SQL_VARYING)
        return QByteArray(reinterpret_cast<const char*>(p), m_out.fields[i].length);
    uint16_t len;
    std::memcpy(&len, p, 2);
    return QByteArray(reinterpret_cast<const char*>(p + 2), len);
}

// The ISC_QUAD's high and low halves become the BlobId's two parts, the reverse of the split in
// setBlob.
BlobId Statement::getBlobId(unsigned i) const {
    const unsigned char* p = outData(i);
    ISC_QUAD quad;
    std::memcpy(&quad, p, sizeof quad);
    return BlobId{static_cast<uint32_t>(quad.gds_quad_high), quad.gds_quad_low};
}

} // namespace fb
