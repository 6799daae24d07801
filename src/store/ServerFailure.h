#pragma once
#include "platform/Error.h"

namespace fb {
class EngineError;
}

namespace store {

// A server project's save that failed, in three parts: one short sentence saying what happened,
// what became of the changes as the window keeps them, and the engine's own text. text() is what
// the window shows (the engine's text goes behind the box's details); a tool that is about to
// exit says toolText() instead, since its changes go with it.
class ServerFailure : public zor::Error {
public:
    // `toolKept`: what a tool says of the project instead of `kept`.
    ServerFailure(const QString& happened, const QString& kept, const QString& details,
                  const QString& toolKept = QStringLiteral("Проект не изменён."));
    const QString& happened() const { return m_happened; }
    const QString& details() const { return m_details; }
    // The first sentence unchanged, "Проект не изменён." (or what else is true of the project),
    // the engine's text on a second line.
    QString toolText() const;

private:
    QString m_happened, m_details, m_toolKept;
};

// The connection to the server broke, or could not be made again (refused, no answer).
bool linkLost(const fb::EngineError& e);

// The failure as the operator hears it, for an engine error met while saving on a server; an
// error without a sentence of its own says the server did not take the changes.
bool isServerFailure(const fb::EngineError& e); // whether it has a sentence of its own
ServerFailure serverSaveFailure(const fb::EngineError& e);

} // namespace store
