#pragma once
#include "MainDataModuleUnit.h"
#include "fb/EngineError.h"

#include <QString>
#include <exception>
#include <vector>

// Why a project could not be created or opened, in the operator's words.
namespace store {

using OpenFailure = TMainDataModule::OpenFailure;

// The kind of failure from the engine's error codes and the operating system's error number.
OpenFailure classifyEngineFailure(const std::vector<long>& codes, int osError);
// The kind of failure that ended a create or open: an engine error by its codes, anything else
// (a store check, memory) as Other.
OpenFailure classifyOpenFailure(const std::exception& e);

// A local project's save, import or open that the engine refused for want of room or memory, or
// because a rule the file adds to a column refused a value: one short sentence first, then the
// engine's own text on the next line. Any other failure keeps the engine's text alone.
QString saveFailureText(const fb::EngineError& e);

// One short sentence that says why, for the line below "Не удалось открыть проект!" and
// "Не удалось создать проект!"; empty for None and Other, whose details tell more.
QString openFailureReason(OpenFailure kind);
// The same for the project named: a local file the engine may only read (the engine refuses it
// as a lack of rights, which for a file of this computer is its permissions) is named.
QString openFailureReason(OpenFailure kind, const QString& project);

} // namespace store
