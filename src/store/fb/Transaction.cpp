/*
 * Owns one engine transaction on an Attachment and runs statements and blob reads and writes
 * inside it. start and startReserving begin a transaction only when none is held. commit and
 * rollbackQuietly end it and clear the pointer, while the retaining calls keep the same handle
 * open. Engine calls go through translateEngineErrors, and the destructor rolls back whatever is
 * still open.
 */
#include "Transaction.h"

#include "Attachment.h"
#include "EngineCall.h"
#include "EngineLog.h"

#include <algorithm>
#include <ibase.h>

using namespace Firebird;

namespace fb {

Transaction::~Transaction() {
    // Destruction never throws, since rollbackQuietly is noexcept. An uncommitted transaction is
    // rolled back here.
    rollbackQuietly();
}

namespace {
// Read committed with record versions, as every transaction of the store; `reserve` names a
// table held for protected write, waiting up to lockTimeoutSeconds, else nothing waits.
ITransaction* startTransaction(IAttachment* att, const char* reserve, int lockTimeoutSeconds) {
    return translateEngineErrors([&] {
        Status st;
        Xpb tpb(IXpbBuilder::TPB);
        tpb.b->insertTag(&st, isc_tpb_write);
        if (reserve) {
            // Waiting is set only when a table is reserved, so a plain transaction fails at once
            // on a lock conflict instead of blocking.
            tpb.b->insertTag(&st, isc_tpb_wait);
            tpb.b->insertInt(&st, isc_tpb_lock_timeout, lockTimeoutSeconds);
        } else {
            tpb.b->insertTag(&st, isc_tpb_nowait);
        }
        tpb.b->insertTag(&st, isc_tpb_rec_version);
        tpb.b->insertTag(&st, isc_tpb_read_committed);
        if (reserve) {
            // The table name follows isc_tpb_lock_write, and the isc_tpb_protected tag after it
            // gives the reservation its mode.
            tpb.b->insertString(&st, isc_tpb_lock_write, reserve);
            tpb.b->insertTag(&st, isc_tpb_protected);
        }
        return att->startTransaction(&st, tpb.b->getBufferLength(&st), tpb.b->getBuffer(&st));
    });
}
} // namespace

void Transaction::start() {
    // If a transaction is already held, nothing happens, even after startReserving. A later
    // startReserving therefore does not add its reservation to one begun by start.
    if (!m_tra)
        m_tra = startTransaction(m_att.live(), nullptr, 0);
}

void Transaction::startReserving(const char* table, int lockTimeoutSeconds) {
    if (!m_tra)
        m_tra = startTransaction(m_att.live(), table, lockTimeoutSeconds);
}

void Transaction::commitRetaining() {
    // The retaining calls keep m_tra, so isActive stays true and the same handle serves the next
    // statements.
    if (!m_tra)
        return; // nothing started, nothing to commit
    const LogTimer t;
    translateEngineErrors([&] {
        Status st;
        m_tra->commitRetaining(&st);
    });
    qCDebug(lcStore) << "commit retaining" << t.ms() << "ms";
}

void Transaction::rollbackRetaining() {
    if (!m_tra)
        return;
    const LogTimer t;
    translateEngineErrors([&] {
        Status st;
        m_tra->rollbackRetaining(&st);
    });
    qCDebug(lcStore) << "rollback retaining" << t.ms() << "ms";
}

void Transaction::commit() {
    if (!m_tra)
        return;
    const LogTimer t;
    translateEngineErrors([&] {
        Status st;
        m_tra->commit(&st);
        // m_tra is cleared only after commit returns. If commit throws, the handle stays set, and
        // the destructor's rollbackQuietly still ends it.
        m_tra = nullptr;
    });
    qCDebug(lcStore) << "commit" << t.ms() << "ms";
}

void Transaction::rollbackQuietly() noexcept {
    if (!m_tra)
        return;
    try {
        Status st;
        m_tra->rollback(&st);
    } catch (...) {
        // When rollback throws, the interface is released without ending the transaction normally.
        // m_tra is dropped either way, so the object counts as inactive afterwards.
        releaseQuietly(m_tra);
    }
    m_tra = nullptr;
    qCDebug(lcStore) << "rollback";
}

void Transaction::execute(const QByteArray& sql) {
    const LogTimer t;
    translateEngineErrors([&] {
        Status st;
        // Dialect 3, with no input or output metadata or buffers, so the text can carry neither
        // parameters nor a result row.
        m_att.live()->execute(&st, m_tra, sql.size(), sql.constData(), SQL_DIALECT_V6, nullptr,
                              nullptr, nullptr, nullptr);
    });
    qCDebug(lcStore).noquote() << "executed" << sql << t.ms() << "ms";
}

QByteArray Transaction::readBlob(BlobId id) {
    return translateEngineErrors([&] {
        Status st;
        // The high half passes through ISC_LONG and comes back as uint32_t in createBlob, so the
        // bits round-trip unchanged.
        ISC_QUAD quad{static_cast<ISC_LONG>(id.high), id.low};
        IBlob* blob = m_att.live()->openBlob(&st, m_tra, &quad, 0, nullptr);
        QByteArray out;
        char buf[16384];
        try {
            for (;;) {
                unsigned got = 0;
                // Any result other than RESULT_NO_DATA appends the got bytes, including a segment
                // larger than the buffer returned in pieces. For example, a 40000-byte blob is
                // read as 16384, 16384 and 7616.
                const int r = blob->getSegment(&st, sizeof buf, buf, &got);
                if (r == IStatus::RESULT_NO_DATA)
                    break;
                out.append(buf, got);
            }
            blob->close(&st);
        } catch (...) {
            // The handle is released before rethrowing, so a failed read leaves no open blob
            // behind.
            blob->release();
            throw;
        }
        return out;
    });
}

BlobId Transaction::createBlob(const QByteArray& bytes) {
    return translateEngineErrors([&] {
        Status st;
        ISC_QUAD quad{};
        IBlob* blob = m_att.live()->createBlob(&st, m_tra, &quad, 0, nullptr);
        try {
            // Writes 32768-byte segments. For example, 70000 bytes go as 32768, 32768 and 4464. An
            // empty array writes no segment and still yields the id of an empty blob.
            for (qsizetype pos = 0; pos < bytes.size(); pos += 32768) {
                const auto n = std::min<qsizetype>(32768, bytes.size() - pos);
                blob->putSegment(&st, static_cast<unsigned>(n), bytes.constData() + pos);
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
        // The engine fills quad during createBlob, so the id read here is the new blob's.
        return BlobId{static_cast<uint32_t>(quad.gds_quad_high), quad.gds_quad_low};
    });
}

} // namespace fb
