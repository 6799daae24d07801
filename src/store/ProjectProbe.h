#pragma once
#include "MainDataModuleUnit.h"

#include <QByteArray>
#include <QString>

// A project file is tried in a short-lived child process (zor-probe) before this process's
// engine attaches it: one damaged byte can make the engine's attach sleep forever, deaf to
// every signal but SIGKILL, or take gigabytes of memory. The child runs under a time and a
// memory limit; a file that makes it overrun, crash or run out counts as damaged, and this
// process never attaches it.
namespace store {

// A healthy project of 100,000 results takes the child about 0.7 s and 60 MB resident, 300 MB
// of address space: the limits leave a large project room many times over.
struct ProbeLimits {
    int milliseconds = 20000;        // wall clock, then SIGKILL
    qint64 addressSpace = 2LL << 30; // RLIMIT_AS of the child, bytes
};

// A sanitizer's shadow memory reserves terabytes of address space: such a build of the child
// cannot run under an address-space limit, so it gets none (the time limit still holds).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kProbeLimitsAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kProbeLimitsAddressSpace = false;
#else
constexpr bool kProbeLimitsAddressSpace = true;
#endif
#else
constexpr bool kProbeLimitsAddressSpace = true;
#endif

struct ProbeVerdict {
    bool passed = false; // the file opened as a project in the child
    TMainDataModule::OpenFailure kind = TMainDataModule::OpenFailure::None;
    QString details; // the engine's text, or what stopped the child
};

// Tries `fileName` in the child and waits for it, keeping the event loop turning (painting,
// not user input) when there is one. When the probe program cannot be found, the file passes
// untried, as it did before there was one.
ProbeVerdict probeProjectFile(const QString& fileName, const ProbeLimits& limits = {});

// Opens a project as the program does: tried in the child first, then attached by this
// process's engine. `passed` tells whether it is open; otherwise the kind and details are
// those of the step that refused it.
ProbeVerdict openProjectTried(TMainDataModule& store, const QString& fileName,
                              const ProbeLimits& limits = {});

// The probe program: beside this executable, else the one of the build tree; empty if neither.
QString probeProgram();

// What zor-probe and its caller agree on: exit statuses, and on refusal the kind's number on
// the first line of standard output and the engine's text after it (UTF-8).
constexpr int kProbePassed = 0;
constexpr int kProbeRefused = 1;
constexpr int kProbeOutOfMemory = 2;
QByteArray probeReport(TMainDataModule::OpenFailure kind, const QString& details);

} // namespace store
