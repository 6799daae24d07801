// zor-probe FILE: opens the project FILE as the program does (the engine's attach, the identity
// test, the column checks, the description and the limits), has the engine walk every result
// and its added rows without handing them over, closes it and says how that went. The program
// runs it as a short-lived child watched for progress and under a memory limit before its own
// engine touches a file, since a damaged file can make the engine sleep forever or take all the
// memory (store/ProjectProbe.h).
#include "platform/Error.h"
#include "store/EngineEnvironment.h"
#include "store/MainDataModuleUnit.h"
#include "store/OpenFailure.h"
#include "store/ProjectProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <new>
#include <sys/resource.h>

namespace {

// Whether this process came near its address-space limit: a refusal then is the memory
// running out (as an engine error, a std::bad_alloc or whatever the allocation failed in).
bool nearMemoryLimit() {
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
        return false;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (QByteArray line; !(line = status.readLine()).isEmpty();) {
        if (line.startsWith("VmPeak:")) {
            const qint64 kb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
            return static_cast<double>(kb) * 1024 > 0.8 * static_cast<double>(lim.rlim_cur);
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // sets the process locale: Cyrillic paths
    store::prepareEngineEnvironment();
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fputs("usage: zor-probe PROJECT\n", stderr);
        return 64;
    }
    auto kind = TMainDataModule::OpenFailure::Other;
    QString details;
    try {
        TMainDataModule store;
        // The pages a read of the results touches are walked by a count: the caller reads the
        // rows once, itself, and a count costs a tenth of a read.
        store.SetResultsReadOnOpen(false);
        if (store.OpenProjectDatabase(args[1])) {
            store.CountResults();
            store.CloseProjectDatabase();
            return store::kProbePassed;
        }
        kind = store.lastFailureKind();
        details = store.lastFailureReason();
    } catch (const std::bad_alloc&) {
        return store::kProbeOutOfMemory;
    } catch (const std::exception& e) {
        // The count failing is the file's fault as much as an open failing.
        const auto* err = dynamic_cast<const zor::Error*>(&e);
        details = err ? err->text() : QString::fromLocal8Bit(e.what());
        kind = store::classifyOpenFailure(e);
    }
    if (nearMemoryLimit())
        return store::kProbeOutOfMemory;
    std::fputs(store::probeReport(kind, details).constData(), stdout);
    return store::kProbeRefused;
}
