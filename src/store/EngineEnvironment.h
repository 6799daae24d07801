#pragma once

namespace store {

// Makes the embedded engine usable for a normal user and keeps its lock folder clean. Every
// program, test and benchmark that opens a project calls it once, before the engine's first use
// and after its Qt application object is made (making that object resets LC_CTYPE):
// - LC_CTYPE becomes a UTF-8 one when it is not (the client converts file names through it:
//   without it, Cyrillic paths fail); numbers keep their format;
// - FIREBIRD_LOCK names a folder of this user's own (the engine's default is root's), the same
//   for every process of ours, so two engines never open one file at once; a value already set
//   is kept;
// - the engine's trace-configuration files that ended processes left there are removed: the
//   engine deletes its own at a normal end, but a killed process cannot, and the next process
//   then starts a new one beside it.
void prepareEngineEnvironment();

} // namespace store
