/*
 * Owns one engine attachment pointer, opened by running a CREATE DATABASE statement, by attaching
 * a local file, or by attaching or creating a database on a server. Each opening call runs inside
 * translateEngineErrors, so an engine failure leaves it as EngineError. Closing by detach or drop
 * first clears the pointer, so the object counts as detached even when the engine call fails. The
 * destructor detaches and swallows any error. live() guards calls that must not receive a null
 * attachment.
 */
#include "Attachment.h"

#include "EngineCall.h"
#include "EngineError.h"

#include <QFile>
#include <ibase.h>

using namespace Firebird;

namespace fb {

namespace {
// Runs `call` with the engine's dispatcher, which is released whatever happens.
template <class F> IAttachment* throughDispatcher(F&& call) {
    // The dispatcher is a counted engine object: it is released on success and on failure so that
    // no reference is left behind.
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

Attachment::~Attachment() {
    detachQuietly();
}

IAttachment* Attachment::live() const {
    // isc_network_error is among the codes connectionLost() checks, so callers treat a missing
    // attachment like a broken connection.
    if (!m_att)
        throw EngineError(QStringLiteral("not attached: the connection to the database is gone"),
                          {isc_network_error}, 0);
    return m_att;
}

void Attachment::createDatabase(const QByteArray& statement) {
    translateEngineErrors([&] {
        // The Status wraps a throwing status, so any engine failure below comes out as FbException
        // and is then translated.
        Status st;
        FB_BOOLEAN isCreate = 0;
        // The engine parses the whole statement, file name and options included, at dialect 3, and
        // returns the new attachment.
        m_att = util()->executeCreateDatabase(&st, statement.size(), statement.constData(),
                                              SQL_DIALECT_V6, &isCreate);
    });
}

void Attachment::attach(const QString& path, const QByteArray& user, const QByteArray& password,
                        const QByteArray& charset) {
    translateEngineErrors([&] {
        Status st;
        Xpb dpb(IXpbBuilder::DPB);
        dpb.b->insertString(&st, isc_dpb_user_name, user.constData());
        dpb.b->insertString(&st, isc_dpb_password, password.constData());
        // The client takes `charset` as the connection's character set; text then arrives and is
        // sent in it.
        dpb.b->insertString(&st, isc_dpb_lc_ctype, charset.constData());
        m_att = throughDispatcher([&](IProvider* prov) {
            // QFile::encodeName turns the path into the local 8-bit encoding, which depends on the
            // UTF-8 LC_CTYPE that prepareEnvironment sets.
            return prov->attachDatabase(&st, QFile::encodeName(path).constData(),
                                        dpb.b->getBufferLength(&st), dpb.b->getBuffer(&st));
        });
    });
}

void Attachment::attachServer(const QByteArray& connection, const ServerLogin& login, bool create,
                              int connectTimeoutSeconds) {
    translateEngineErrors([&] {
        Status st;
        Xpb dpb(IXpbBuilder::DPB);
        dpb.b->insertString(&st, isc_dpb_user_name, login.user.constData());
        dpb.b->insertString(&st, isc_dpb_password, login.password.constData());
        // Server connections always talk ASCII, matching the character set a new server database
        // is created with.
        dpb.b->insertString(&st, isc_dpb_lc_ctype, "ASCII");
        // The password never travels in a form the legacy method would send.
        dpb.b->insertString(&st, isc_dpb_auth_plugin_list, "Srp256,Srp");
        dpb.b->insertInt(&st, isc_dpb_connect_timeout, connectTimeoutSeconds);
        // Compression is asked for, never required: a far server moves a fifth of the bytes,
        // and a server that cannot compress still answers.
        dpb.b->insertString(&st, isc_dpb_config,
                            login.wireCryptRequired
                                ? "WireCrypt = Required\nWireCompression = true"
                                : "WireCrypt = Enabled\nWireCompression = true");
        // These parameters matter only when a database is created: 4096-byte pages, ASCII as
        // default character set, dialect 3.
        if (create) {
            dpb.b->insertInt(&st, isc_dpb_page_size, 4096);
            dpb.b->insertString(&st, isc_dpb_set_db_charset, "ASCII");
            dpb.b->insertInt(&st, isc_dpb_sql_dialect, SQL_DIALECT_V6);
        }
        const unsigned length = dpb.b->getBufferLength(&st);
        const unsigned char* buffer = dpb.b->getBuffer(&st);
        // Built once and used by either call; `create` chooses between making the database and
        // attaching to it.
        m_att = throughDispatcher([&](IProvider* prov) {
            return create ? prov->createDatabase(&st, connection.constData(), length, buffer)
                          : prov->attachDatabase(&st, connection.constData(), length, buffer);
        });
    });
}

void Attachment::detach() {
    if (!m_att)
        return;
    // The member is cleared before the engine call, so a failed detach still leaves the object
    // detached and a second call returns at once.
    IAttachment* att = m_att;
    m_att = nullptr;
    translateEngineErrors([&] {
        Status st;
        try {
            att->detach(&st);
        } catch (...) {
            // After a failed detach the local interface is released, so the client frees its
            // reference before the error propagates.
            releaseQuietly(att);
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

// Returns false when nothing is attached, and also when the drop fails, in which case the file may
// remain.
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
        releaseQuietly(att);
        return false;
    }
}

} // namespace fb
