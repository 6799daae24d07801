#pragma once
#include "MainDataModuleUnit.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QProcess;

// A project file is tried in a short-lived child process (zor-probe) before this process's
// engine attaches it: one damaged byte can make the engine's attach sleep forever, deaf to
// every signal but SIGKILL, or take gigabytes of memory. The child runs under a memory limit and
// is watched for progress, not timed: a healthy project of any size on a machine however busy
// keeps using CPU time and doing work (bytes read and written, memory first touched); a stuck
// engine does neither. A child that overruns, crashes or stops progressing while asleep counts
// as damaged, and this process never attaches the file.
namespace store {

// A healthy project of 1,000,000 results (a 95 MB file) takes the child about 0.2 s of CPU time,
// 33 MB resident and 300 MB of address space: it counts the rows, and holds none of them.
struct ProbeLimits {
    // Neither CPU time nor work advanced this long: stopped. Asleep throughout, the engine is
    // stuck on the file (damaged); otherwise the machine held it back (the trial is unfinished).
    int stallMilliseconds = 10000;
    // CPU time spent without any work done: stopped as unfinished (a loop the file may cause).
    int spinMilliseconds = 60000;
    qint64 addressSpace = 2LL << 30; // RLIMIT_AS of the child, bytes, for an empty file
    int addressSpacePerFileByte = 8; // and this much more for each byte of the file
};

// A sanitizer's shadow memory reserves terabytes of address space: such a build of the child
// cannot run under an address-space limit, so it gets none (the progress watch still holds).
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
    // The trial was stopped for a reason of time that says nothing about the file (the machine
    // gave it no CPU time, the disk did not answer): kind Other, details say so in one sentence.
    bool unfinished = false;
};

// How often the child's progress is read.
constexpr int kProbeSampleMs = 250;

// A trial of a project file in the child, started at construction; the caller looks at it with
// step() every kProbeSampleMs and when its process ends, until step() says the verdict is in.
// Destroyed before that, it kills the child.
class ProjectTrial {
public:
    explicit ProjectTrial(const QString& fileName, const ProbeLimits& limits = {});
    ~ProjectTrial();
    ProjectTrial(const ProjectTrial&) = delete;
    ProjectTrial& operator=(const ProjectTrial&) = delete;

    bool step();
    const ProbeVerdict& verdict() const { return m_verdict; }
    // The child, for its finished signal; null when the verdict needed none.
    QProcess* process() const;

private:
    struct Child;
    void decide(ProbeVerdict verdict);

    ProbeLimits m_limits;
    std::unique_ptr<Child> m_child;
    ProbeVerdict m_verdict;
    bool m_decided = false;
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

// The probe program: the one the environment variable ZOR_PROBE names (tests set it), else the
// one beside this executable, else ../libexec/zor/zor-probe from this executable's folder (the
// installed layout); empty if none is there.
QString probeProgram();

// What zor-probe and its caller agree on: exit statuses, and on refusal the kind's number on
// the first line of standard output and the engine's text after it (UTF-8).
constexpr int kProbePassed = 0;
constexpr int kProbeRefused = 1;
constexpr int kProbeOutOfMemory = 2;
QByteArray probeReport(TMainDataModule::OpenFailure kind, const QString& details);

} // namespace store
