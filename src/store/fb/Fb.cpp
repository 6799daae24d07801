/*
 * Wraps the engine client behind the Attachment, Transaction and Statement classes. It also
 * translates every engine failure into EngineError and sets up the process environment before the
 * first engine call. Calls go in order: an Attachment is attached, a Transaction over it is
 * started, Statements are prepared in that transaction, bound with the set* methods, run with
 * execute or openCursor and fetch, and read with the get* methods. A Statement keeps one input and
 * one output buffer laid out from the engine's metadata, and its parameters and columns are read
 * and written in place there.
 */
#include "Fb.h"

#include "../StoreLog.h"
#include "EngineError.h"
#include "platform/DateTime.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Firebird;

namespace fb {

namespace {

IMaster* master() {
    // The lambda runs once, on first use, so the locale and lock folder are set before the client
    // library is loaded and any file name is passed.
    static IMaster* m = [] {
        prepareEnvironment();
        return fb_get_master_interface();
    }();
    return m;
}

IUtil* util() {
    return master()->getUtilInterface();
}

// A status object for one call sequence; disposed at scope end.
struct Status {
    // Each Status owns one engine status object for the calls of its scope, and &st hands out the
    // throwing wrapper.
    IStatus* raw = master()->getStatus();
    ThrowStatusWrapper w{raw};
    ~Status() { raw->dispose(); }
    ThrowStatusWrapper* operator&() { return &w; }
};

// Builds the message from the engine's formatted text (cut at 2048 bytes) and collects every
// isc_arg_gds code in order. The first operating system error is kept as the error number.
[[noreturn]] void rethrow(const FbException& e) {
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, e.getStatus());
    const QString text = QString::fromLocal8Bit(buf).trimmed();
    qCDebug(lcStore).noquote() << "engine error:" << text;
    std::vector<long> codes;
    int osError = 0;
    // Pairs of tag and value, but a counted string takes three slots.
    for (const intptr_t* v = e.getStatus()->getErrors(); v && *v != isc_arg_end;
         v += *v == isc_arg_cstring ? 3 : 2) {
        if (v[0] == isc_arg_gds)
            codes.push_back(static_cast<long>(v[1]));
        else if (v[0] == isc_arg_unix && osError == 0)
            osError = static_cast<int>(v[1]);
    }
    throw EngineError(text, std::move(codes), osError);
}

// Runs f, turning engine exceptions into zor::Error.
template <class F> auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const FbException& e) {
        rethrow(e);
    }
}

// The builder is disposed when the Xpb leaves scope, so the buffer it hands out is valid only
// until then.
struct Xpb {
    IXpbBuilder* b;
    explicit Xpb(unsigned kind) {
        Status st;
        b = util()->getXpbBuilder(&st, kind, nullptr, 0);
    }
    ~Xpb() { b->dispose(); }
};

} // namespace

// Runs once, from master(), before the client library is first used.
void prepareEnvironment() {
    // The client converts file names through the C library's character type: without a UTF-8
    // one, Cyrillic paths fail. Only LC_CTYPE is touched; numbers keep their format.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    // Example: "en_US.UTF-8" becomes "EN_US.UTF8", which contains UTF8, so it is kept; "C" fails
    // the test and LC_CTYPE is switched to C.UTF-8.
    if (!ctype || !QByteArray(ctype).toUpper().replace("-", "").contains("UTF8"))
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // An FIREBIRD_LOCK set beforehand is left as it is.
    if (std::getenv("FIREBIRD_LOCK"))
        return;
    // A folder of ours only: one that another user made in its place is not trusted.
    const auto usable = [](const QByteArray& dir) {
        ::mkdir(dir.constData(), 0700);
        struct stat st {};
        return ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
               (st.st_mode & 0022) == 0;
    };
    // Example: user id 1000 gives /tmp/zor-firebird-1000.
    QByteArray dir = "/tmp/zor-firebird-" + QByteArray::number(getuid());
    if (!usable(dir)) {
        // Used when the /tmp folder is missing, not a folder, owned by another user, or writable
        // by others.
        dir = QFile::encodeName(QDir::homePath()) + "/.zor-firebird";
        usable(dir);
    }
    ::setenv("FIREBIRD_LOCK", dir.constData(), 1);
}

// ---- EngineError ------------------------------------------------------------------------------

bool EngineError::has(long code) const {
    // A linear search; the vector holds only a few codes.
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

// A match on any one of these codes is enough.
bool EngineError::connectionLost() const {
    for (long c : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                   isc_conn_lost, isc_att_shutdown, isc_shutdown, isc_net_server_shutdown})
        if (has(c))
            return true;
    return false;
}

// Either code means another connection's lock stood in the way.
bool EngineError::lockTimeout() const {
    return has(isc_lock_timeout) || has(isc_lock_conflict);
}

// ---- Attachment -------------------------------------------------------------------------------

namespace {
// Runs `call` with the engine's dispatcher, which is released whatever happens.
template <class F> IAttachment* throughDispatcher(F&& call) {
    // The provider is released whether `call` returns or throws.
    IProvider* prov = master()->getDispatcher();
    try {
        IAttachment* att = call(prov);
        prov->release();
        return att;
    } catch (...) {
        prov->release();
        throw;
    }
}
} // namespace

// Detaches and swallows any error, since a destructor must not throw.
Attachment::~Attachment() {
    detachQuietly();
}

// The engine attaches the new file as part of the same call.
void Attachment::createDatabase(const QByteArray& statement) {
    guarded([&] {
        Status st;
        FB_BOOLEAN isCreate = 0;
        m_att = util()->executeCreateDatabase(&st, statement.size(), statement.constData(),
                                              SQL_DIALECT_V6, &isCreate);
    });
}

// Builder calls and the attach share one status, so a failure at any step becomes one EngineError.
void Attachment::attach(const QString& path, const QByteArray& user, const QByteArray& password,
                        const QByteArray& charset) {
    guarded([&] {
        Status st;
        Xpb dpb(IXpbBuilder::DPB);
        dpb.b->insertString(&st, isc_dpb_user_name, user.constData());
        dpb.b->insertString(&st, isc_dpb_password, password.constData());
        dpb.b->insertString(&st, isc_dpb_lc_ctype, charset.constData());
        m_att = throughDispatcher([&](IProvider* prov) {
            return prov->attachDatabase(&st, QFile::encodeName(path).constData(),
                                        dpb.b->getBufferLength(&st), dpb.b->getBuffer(&st));
        });
    });
}

// Same sequence as attach, with Srp authentication, a connect timeout, the WireCrypt setting and,
// when creating, the new database's page size, character set and dialect.
void Attachment::attachServer(const QByteArray& connection, const ServerLogin& login, bool create,
                              int connectTimeoutSeconds) {
    guarded([&] {
        Status st;
        Xpb dpb(IXpbBuilder::DPB);
        dpb.b->insertString(&st, isc_dpb_user_name, login.user.constData());
        dpb.b->insertString(&st, isc_dpb_password, login.password.constData());
        dpb.b->insertString(&st, isc_dpb_lc_ctype, "ASCII");
        // The password never travels in a form the legacy method would send.
        dpb.b->insertString(&st, isc_dpb_auth_plugin_list, "Srp256,Srp");
        dpb.b->insertInt(&st, isc_dpb_connect_timeout, connectTimeoutSeconds);
        // Required refuses a server that will not encrypt the connection, while Enabled lets
        // either side decide.
        dpb.b->insertString(&st, isc_dpb_config,
                            login.wireCryptRequired ? "WireCrypt = Required"
                                                    : "WireCrypt = Enabled");
        if (create) {
            dpb.b->insertInt(&st, isc_dpb_page_size, 4096);
            dpb.b->insertString(&st, isc_dpb_set_db_charset, "ASCII");
            dpb.b->insertInt(&st, isc_dpb_sql_dialect, SQL_DIALECT_V6);
        }
        const unsigned length = dpb.b->getBufferLength(&st);
        const unsigned char* buffer = dpb.b->getBuffer(&st);
        m_att = throughDispatcher([&](IProvider* prov) {
            return create ? prov->createDatabase(&st, connection.constData(), length, buffer)
                          : prov->attachDatabase(&st, connection.constData(), length, buffer);
        });
    });
}

// m_att is cleared first, so a failed detach still leaves the object detached and a repeat call
// does nothing.
void Attachment::detach() {
    if (!m_att)
        return;
    IAttachment* att = m_att;
    m_att = nullptr;
    guarded([&] {
        Status st;
        try {
            att->detach(&st);
        } catch (...) {
            // Frees the client's reference before the failure propagates.
            att->release();
            throw;
        }
    });
}

void Attachment::detachQuietly() noexcept {
    try {
        detach();
    } catch (...) {
    }
}

// Returns false when nothing is attached or the drop fails. Either way m_att is null afterwards.
bool Attachment::dropQuietly() noexcept {
    if (!m_att)
        return false;
    IAttachment* att = m_att;
    m_att = nullptr;
    try {
        Status st;
        att->dropDatabase(&st);
        return true;
    } catch (...) {
        att->release();
        return false;
    }
}

// ---- Transaction ------------------------------------------------------------------------------

Transaction::~Transaction() {
    // A transaction neither committed nor rolled back is rolled back when destroyed, and a failure
    // there is swallowed.
    rollbackQuietly();
}

namespace {
// Read committed with record versions, as every transaction of the store; `reserve` names a
// table held for protected write, waiting up to lockTimeoutSeconds, else nothing waits.
ITransaction* startTransaction(IAttachment* att, const char* reserve, int lockTimeoutSeconds) {
    // Without a reservation the transaction is NO WAIT, so a write that meets another's
    // uncommitted change fails at once. With one, the wait is bounded by lockTimeoutSeconds.
    // Record versions let a read see the last committed version instead of waiting on uncommitted
    // ones.
    return guarded([&] {
        Status st;
        Xpb tpb(IXpbBuilder::TPB);
        tpb.b->insertTag(&st, isc_tpb_write);
        if (reserve) {
            tpb.b->insertTag(&st, isc_tpb_wait);
            tpb.b->insertInt(&st, isc_tpb_lock_timeout, lockTimeoutSeconds);
        } else {
            tpb.b->insertTag(&st, isc_tpb_nowait);
        }
        tpb.b->insertTag(&st, isc_tpb_rec_version);
        tpb.b->insertTag(&st, isc_tpb_read_committed);
        if (reserve) {
            tpb.b->insertString(&st, isc_tpb_lock_write, reserve);
            tpb.b->insertTag(&st, isc_tpb_protected);
        }
        return att->startTransaction(&st, tpb.b->getBufferLength(&st), tpb.b->getBuffer(&st));
    });
}
} // namespace

// Does nothing when already started.
void Transaction::start() {
    if (!m_tra)
        m_tra = startTransaction(m_att.raw(), nullptr, 0);
}

// When a transaction is already running it is kept as it is, and the table is not reserved.
void Transaction::startReserving(const char* table, int lockTimeoutSeconds) {
    if (!m_tra)
        m_tra = startTransaction(m_att.raw(), table, lockTimeoutSeconds);
}

// Needs a started transaction. The changes become visible and the same handle stays usable, so
// statements prepared in it stay valid.
void Transaction::commitRetaining() {
    const store::LogTimer t;
    guarded([&] {
        Status st;
        m_tra->commitRetaining(&st);
    });
    qCDebug(lcStore) << "commit retaining" << t.ms() << "ms";
}

// Undoes the changes but keeps the handle, so prepared statements stay usable.
void Transaction::rollbackRetaining() {
    const store::LogTimer t;
    guarded([&] {
        Status st;
        m_tra->rollbackRetaining(&st);
    });
    qCDebug(lcStore) << "rollback retaining" << t.ms() << "ms";
}

// m_tra is cleared only after a successful commit. If the commit throws, the transaction stays
// open and the destructor rolls it back.
void Transaction::commit() {
    if (!m_tra)
        return;
    const store::LogTimer t;
    guarded([&] {
        Status st;
        m_tra->commit(&st);
        m_tra = nullptr;
    });
    qCDebug(lcStore) << "commit" << t.ms() << "ms";
}

// On failure the handle is released locally. Either way m_tra ends null, so this is safe to call
// twice.
void Transaction::rollbackQuietly() noexcept {
    if (!m_tra)
        return;
    try {
        Status st;
        m_tra->rollback(&st);
    } catch (...) {
        m_tra->release();
    }
    m_tra = nullptr;
    qCDebug(lcStore) << "rollback";
}

// Runs text with no parameters and no output in the current transaction.
void Transaction::execute(const QByteArray& sql) {
    const store::LogTimer t;
    guarded([&] {
        Status st;
        m_att.raw()->execute(&st, m_tra, sql.size(), sql.constData(), SQL_DIALECT_V6, nullptr,
                             nullptr, nullptr, nullptr);
    });
    qCDebug(lcStore).noquote() << "executed" << sql << t.ms() << "ms";
}

// Reads 16 KB at a time until the engine reports no more data. A segment longer than the buffer
// arrives in several parts, each appended as it comes.
QByteArray Transaction::readBlob(BlobId id) {
    return guarded([&] {
        Status st;
        ISC_QUAD quad{static_cast<ISC_LONG>(id.high), id.low};
        IBlob* blob = m_att.raw()->openBlob(&st, m_tra, &quad, 0, nullptr);
        QByteArray out;
        char buf[16384];
        try {
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&st, sizeof buf, buf, &got);
                if (r == IStatus::RESULT_NO_DATA)
                    break;
                out.append(buf, got);
            }
            // The blob is closed before returning; if reading throws, it is released.
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
        return out;
    });
}

// Writes 32 KB segments: 70,000 bytes go as 32,768, 32,768 and 4,464. Empty input makes a blob
// with no segments.
BlobId Transaction::createBlob(const QByteArray& bytes) {
    return guarded([&] {
        Status st;
        ISC_QUAD quad{};
        IBlob* blob = m_att.raw()->createBlob(&st, m_tra, &quad, 0, nullptr);
        try {
            for (qsizetype pos = 0; pos < bytes.size(); pos += 32768) {
                const auto n = std::min<qsizetype>(32768, bytes.size() - pos);
                blob->putSegment(&st, static_cast<unsigned>(n), bytes.constData() + pos);
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
        // The id is valid in this transaction; it is meant to be bound as a parameter before the
        // transaction ends.
        return BlobId{static_cast<uint32_t>(quad.gds_quad_high), quad.gds_quad_low};
    });
}

// ---- Statement --------------------------------------------------------------------------------

void Statement::Message::init(IMessageMetadata* m) {
    // The buffer is zeroed to the whole message length. Clearing the type's low bit, the engine's
    // nullable flag, leaves the plain type code that the set* and get* methods compare against.
    meta = m;
    Status st;
    buffer.assign(m->getMessageLength(&st), 0);
    const unsigned n = m->getCount(&st);
    for (unsigned i = 0; i < n; ++i)
        fields.push_back({m->getOffset(&st, i), m->getNullOffset(&st, i), m->getType(&st, i) & ~1u,
                          m->getLength(&st, i), m->getSubType(&st, i), m->getScale(&st, i)});
}

// Releases the metadata reference that init took.
Statement::Message::~Message() {
    if (meta)
        meta->release();
}

// Prepares with the transaction's attachment and keeps the input and output layouts and the output
// column names. Every parameter starts as NULL, so one never bound is sent as NULL.
Statement::Statement(Transaction& tra, const QByteArray& sql) : m_tra(tra) {
    const store::LogTimer t;
    try {
        guarded([&] {
            Status st;
            m_stmt = tra.attachment().raw()->prepare(&st, tra.raw(), sql.size(), sql.constData(),
                                                     SQL_DIALECT_V6,
                                                     IStatement::PREPARE_PREFETCH_METADATA);
            m_in.init(m_stmt->getInputMetadata(&st));
            m_out.init(m_stmt->getOutputMetadata(&st));
            for (unsigned i = 0; i < m_out.fields.size(); ++i)
                m_outNames.emplace_back(m_out.meta->getField(&st, i));
            // Runs after m_in.init, since the null offsets come from the input layout.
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
    // The text and timing are kept only while debug logging is on; an empty m_sql keeps the
    // destructor silent.
    if (t.on()) {
        m_sql = sql;
        m_ms = t.ms();
        qCDebug(lcStore).noquote() << "prepared" << m_sql;
    }
}

// Closes the cursor before freeing the statement. If the engine cannot free it, the local
// reference is released instead.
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
            m_stmt->release();
        }
    }
}

// The engine reads a 16-bit flag: -1 marks NULL and 0 marks a value.
void Statement::setInputNull(unsigned i, bool null) {
    const short flag = null ? -1 : 0;
    std::memcpy(&m_in.buffer[m_in.fields.at(i).nullOffset], &flag, sizeof flag);
}

// fields.at() throws for an index past the parameter count. expectedType 0 skips the check.
// Writing a value clears the NULL flag.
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

// A BIGINT parameter gets the value widened to 64 bits. Any type other than INTEGER then fails the
// check in inField; a SMALLINT parameter, for example, throws.
void Statement::setInt(unsigned i, int32_t v) {
    const unsigned type = m_in.fields.at(i).type;
    if (type == SQL_INT64) {
        const int64_t w = v;
        std::memcpy(inField(i, SQL_INT64), &w, sizeof w);
    } else {
        std::memcpy(inField(i, SQL_LONG), &v, sizeof v);
    }
}

// A FLOAT parameter gets the value narrowed; any other type than DOUBLE throws in inField.
void Statement::setDouble(unsigned i, double v) {
    const unsigned type = m_in.fields.at(i).type;
    if (type == SQL_FLOAT) {
        const float f = static_cast<float>(v);
        std::memcpy(inField(i, SQL_FLOAT), &f, sizeof f);
    } else {
        std::memcpy(inField(i, SQL_DOUBLE), &v, sizeof v);
    }
}

// Converts the program's double date-time into the engine's date and time parts.
void Statement::setTimestamp(unsigned i, double dateTime) {
    const platform::FbTimestamp ts = platform::toFbTimestamp(dateTime);
    ISC_TIMESTAMP v{ts.date, ts.time};
    std::memcpy(inField(i, SQL_TIMESTAMP), &v, sizeof v);
}

// Bytes beyond the parameter's declared length are cut off.
void Statement::setText(unsigned i, const QByteArray& bytes) {
    const unsigned type = m_in.fields.at(i).type;
    const unsigned len = m_in.fields[i].length;
    const unsigned n = std::min<unsigned>(len, static_cast<unsigned>(bytes.size()));
    // A VARCHAR takes a 2-byte length followed by the bytes.
    if (type == SQL_VARYING) {
        unsigned char* p = inField(i, SQL_VARYING);
        const auto n16 = static_cast<uint16_t>(n);
        std::memcpy(p, &n16, 2);
        std::memcpy(p + 2, bytes.constData(), n);
    } else {
        unsigned char* p = inField(i, SQL_TEXT);
        std::memcpy(p, bytes.constData(), n);
        // A CHAR is padded with spaces to its full length: length 10 and "abc" give "abc" and
        // seven spaces.
        std::memset(p + n, ' ', len - n);
    }
}

// A null pointer binds NULL. Otherwise the blob is created in the statement's transaction at once,
// before the statement runs.
void Statement::setBlob(unsigned i, const QByteArray* bytes) {
    if (!bytes) {
        setNull(i);
        return;
    }
    const BlobId id = m_tra.createBlob(*bytes);
    ISC_QUAD quad{static_cast<ISC_LONG>(id.high), id.low};
    std::memcpy(inField(i, SQL_BLOB), &quad, sizeof quad);
}

// Adds to the totals the destructor logs.
void Statement::logRun(double ms, int runs, int rows) {
    m_ms += ms;
    m_runs += runs;
    m_rows += rows;
}

// The result tells whether the statement has output columns, not whether a row came back. When it
// has them, a singleton result such as RETURNING is left in the output buffer for the get*
// methods.
bool Statement::execute() {
    const store::LogTimer t;
    const bool hasOut = guarded([&] {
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

// A cursor left open from an earlier run is closed first.
void Statement::openCursor() {
    closeCursor();
    const store::LogTimer t;
    guarded([&] {
        Status st;
        m_cursor =
            m_stmt->openCursor(&st, m_tra.raw(), m_in.meta, m_in.buffer.data(), m_out.meta, 0);
    });
    if (t.on())
        logRun(t.ms(), 1, 0);
}

// After the last row the cursor is closed, so every further fetch returns false until openCursor
// runs again.
bool Statement::fetch() {
    if (!m_cursor)
        return false;
    const store::LogTimer t;
    const bool more = guarded([&] {
        Status st;
        return m_cursor->fetchNext(&st, m_out.buffer.data()) == IStatus::RESULT_OK;
    });
    if (t.on())
        logRun(t.ms(), 0, more ? 1 : 0);
    if (!more)
        closeCursor();
    return more;
}

// On a failed close only the local reference is released; m_cursor is null either way.
void Statement::closeCursor() noexcept {
    if (!m_cursor)
        return;
    try {
        Status st;
        m_cursor->close(&st);
    } catch (...) {
        m_cursor->release();
    }
    m_cursor = nullptr;
}

// Returns the first output column whose name matches, or -1 when none does.
int Statement::outputIndex(const char* name) const {
    for (size_t i = 0; i < m_outNames.size(); ++i)
        if (m_outNames[i] == name)
            return static_cast<int>(i);
    return -1;
}

// Only describes a column; kind and name are meant for checks and messages. DATE, TIME, BOOLEAN
// and unknown types keep the default kind.
ColumnType Statement::outputType(unsigned i) const {
    const FieldInfo& f = m_out.fields.at(i);
    ColumnType c;
    c.length = f.length;
    c.scale = f.scale;
    c.subType = f.subType;
    const auto exact = [&](ColumnType::Kind kind, const char* name) {
        c.kind = kind;
        c.name = QString::fromLatin1(name);
        // The engine stores scale as negative, so -2 shows as 2 digits after the decimal point.
        if (f.scale != 0) // NUMERIC or DECIMAL held in an integer
            c.name += QStringLiteral(" с %1 знаками после запятой").arg(-f.scale);
    };
    switch (f.type) {
    case SQL_TEXT:
        c.kind = ColumnType::Char;
        c.name = QStringLiteral("CHAR(%1)").arg(f.length);
        break;
    case SQL_VARYING:
        c.kind = ColumnType::Varchar;
        c.name = QStringLiteral("VARCHAR(%1)").arg(f.length);
        break;
    case SQL_SHORT:
        exact(ColumnType::SmallInt, "SMALLINT");
        break;
    case SQL_LONG:
        exact(ColumnType::Integer, "INTEGER");
        break;
    case SQL_INT64:
        exact(ColumnType::BigInt, "BIGINT");
        break;
    case SQL_FLOAT:
        c.kind = ColumnType::Float;
        c.name = QStringLiteral("FLOAT");
        break;
    case SQL_DOUBLE:
        c.kind = ColumnType::Double;
        c.name = QStringLiteral("DOUBLE PRECISION");
        break;
    case SQL_TIMESTAMP:
        c.kind = ColumnType::Timestamp;
        c.name = QStringLiteral("TIMESTAMP");
        break;
    case SQL_BLOB:
        c.kind = ColumnType::Blob;
        c.name = QStringLiteral("BLOB SUB_TYPE %1").arg(f.subType);
        break;
    case SQL_TYPE_DATE:
        c.name = QStringLiteral("DATE");
        break;
    case SQL_TYPE_TIME:
        c.name = QStringLiteral("TIME");
        break;
    case SQL_BOOLEAN:
        c.name = QStringLiteral("BOOLEAN");
        break;
    // Any other type is named by its number.
    default:
        c.name = QStringLiteral("тип %1").arg(f.type);
    }
    return c;
}

// Points into the output buffer, which the next execute or fetch overwrites.
const unsigned char* Statement::outData(unsigned i) const {
    return &m_out.buffer[m_out.fields.at(i).offset];
}

// Any nonzero flag counts as NULL.
bool Statement::isNull(unsigned i) const {
    short flag;
    std::memcpy(&flag, &m_out.buffer[m_out.fields.at(i).nullOffset], sizeof flag);
    return flag != 0;
}

// NULL reads as 0. A BIGINT is cut to 32 bits; every type other than SMALLINT and BIGINT is read
// as 4 bytes.
int32_t Statement::getInt(unsigned i) const {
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
        return static_cast<int32_t>(v);
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// NULL reads as 0. FLOAT is widened; any other type is read as 8 bytes.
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

// NULL reads as 0, otherwise the engine's date and time parts are converted back to the program's
// double.
double Statement::getTimestamp(unsigned i) const {
    if (isNull(i))
        return 0;
    const unsigned char* p = outData(i);
    ISC_TIMESTAMP ts;
    std::memcpy(&ts, p, sizeof ts);
    return platform::fromFbTimestamp({ts.timestamp_date, ts.timestamp_time});
}

// NULL gives an empty array.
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
    // Trailing bytes up to 32, such as spaces and control bytes, are trimmed from both CHAR
    // padding and VARCHAR contents: "ab  " reads as "ab".
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32)
        --n;
    return QByteArray(s, n);
}

// Gives the id only; the contents are read through Transaction::readBlob in the same transaction.
BlobId Statement::getBlobId(unsigned i) const {
    const unsigned char* p = outData(i);
    ISC_QUAD quad;
    std::memcpy(&quad, p, sizeof quad);
    return BlobId{static_cast<uint32_t>(quad.gds_quad_high), quad.gds_quad_low};
}

} // namespace fb
