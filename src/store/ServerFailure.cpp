/*
 * Turns an engine error met while saving a project on a server into a ServerFailure that pairs a
 * Russian sentence on what happened with one on what became of the changes, keeping the engine's
 * text as details. sentenceOf tries the known causes in a fixed order and the first match wins.
 * isServerFailure and serverSaveFailure both run it, and the latter falls back to a general
 * sentence. toolText gives the wording used by a tool instead of the window's text.
 */
#include "ServerFailure.h"

#include "fb/EngineError.h"

#include <cerrno>
#include <ibase.h>

namespace store {

namespace {

// The second sentence shared by most causes and by the fallback in serverSaveFailure.
const QString kKept = QStringLiteral("Изменения не сохранены и остаются в проекте.");

struct Sentence {
    QString happened, kept;
};

// The engine reports the system's error number for a local file; a server's answer carries
// only its text.
bool diskFull(const fb::EngineError& e) {
    return e.osError() == ENOSPC || e.osError() == EFBIG || e.osError() == EDQUOT ||
           e.text().contains(QLatin1String("No space left on device")) ||
           e.text().contains(QLatin1String("File too large"));
}

} // namespace

bool linkLost(const fb::EngineError& e) {
    return e.connectionLost() || e.has(isc_connect_reject) || e.has(isc_net_connect_err) ||
           e.has(isc_net_lookup_err);
}

namespace {

// The order of the checks decides overlaps: an error that shows both a lost link and a write error
// gets the lost-link sentence.
bool sentenceOf(const fb::EngineError& e, Sentence& out) {
    if (linkLost(e)) {
        out = {QStringLiteral("Связь с сервером проекта потеряна."),
               QStringLiteral("Изменения не сохранены и остаются в проекте; при следующем "
                              "сохранении программа подключится к серверу снова.")};
    } else if (e.lockTimeout()) {
        // Any connection to the server may hold the lock, not only a workstation's save.
        out = {QStringLiteral("Таблица результатов проекта занята другим подключением к серверу "
                              "(сохранением на другом рабочем месте или другой программой)."),
               QStringLiteral("Изменения не сохранены и остаются в проекте; сохраните их ещё раз "
                              "чуть позже.")};
    } else if (diskFull(e)) {
        out = {QStringLiteral("На диске сервера не хватает места для проекта."), kKept};
    } else if (e.has(isc_no_priv)) {
        out = {QStringLiteral("У пользователя сервера нет прав на изменение этого проекта."),
               kKept};
    } else if (e.has(isc_virmemexh)) {
        out = {QStringLiteral("Серверу проекта не хватило памяти."), kKept};
    } else if (e.has(isc_io_write_err)) {
        out = {QStringLiteral("Сервер не смог записать файл проекта."), kKept};
    } else {
        // `out` is left as it was, so a caller must supply its own sentence.
        return false;
    }
    return true;
}

} // namespace

// The base error's text is `happened` and `kept` joined by a space; `toolKept` is used only by
// toolText.
ServerFailure::ServerFailure(const QString& happened, const QString& kept, const QString& details,
                             const QString& toolKept)
    : zor::Error(happened + QLatin1Char(' ') + kept), m_happened(happened), m_details(details),
      m_toolKept(toolKept) {}

QString ServerFailure::toolText() const {
    QString text = m_happened;
    // An empty `toolKept` drops the second sentence: happened "A.", details "x" gives "A.\nx".
    if (!m_toolKept.isEmpty())
        text += QLatin1Char(' ') + m_toolKept;
    if (!m_details.isEmpty())
        text += QLatin1Char('\n') + m_details;
    return text;
}

bool isServerFailure(const fb::EngineError& e) {
    Sentence s;
    return sentenceOf(e, s);
}

ServerFailure serverSaveFailure(const fb::EngineError& e) {
    Sentence s;
    if (!sentenceOf(e, s))
        s = {QStringLiteral("Сервер проекта не принял изменения."), kKept};
    // `toolKept` stays at its default here.
    return ServerFailure(s.happened, s.kept, e.text());
}

} // namespace store
