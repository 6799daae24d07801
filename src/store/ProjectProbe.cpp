#include "ProjectProbe.h"

#include "ServerAddress.h"

#include "StoreLog.h"
#include "platform/ExeFolder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <sys/resource.h>

namespace store {

using OpenFailure = TMainDataModule::OpenFailure;

namespace {

ProbeVerdict damaged(const QString& why) {
    return {false, OpenFailure::Damaged, why};
}

ProbeVerdict readReport(const QByteArray& out) {
    const int eol = out.indexOf('\n');
    bool ok = false;
    const int kind = out.left(eol < 0 ? out.size() : eol).toInt(&ok);
    const bool known = ok && kind > static_cast<int>(OpenFailure::None) &&
                       kind <= static_cast<int>(OpenFailure::Other);
    return {false, known ? static_cast<OpenFailure>(kind) : OpenFailure::Other,
            eol < 0 ? QString() : QString::fromUtf8(out.mid(eol + 1))};
}

} // namespace

QByteArray probeReport(OpenFailure kind, const QString& details) {
    return QByteArray::number(static_cast<int>(kind)) + '\n' + details.toUtf8();
}

QString probeProgram() {
    const QString beside = platform::executableFolder() + QStringLiteral("zor-probe");
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef ZOR_PROBE_BUILD_PATH
    // Test programs live in a folder of their own in the build tree.
    if (QFileInfo(QStringLiteral(ZOR_PROBE_BUILD_PATH)).isExecutable())
        return QStringLiteral(ZOR_PROBE_BUILD_PATH);
#endif
    return {};
}

ProbeVerdict probeProjectFile(const QString& fileName, const ProbeLimits& limits) {
    // A project on a server is read by the server's engine, not ours; its attach has a timeout.
    if (isServerName(fileName))
        return {true, OpenFailure::None, {}};
    const QString program = probeProgram();
    if (program.isEmpty()) {
        qCDebug(lcStore) << "no zor-probe found: the file is opened untried";
        return {true, OpenFailure::None, {}};
    }
    const LogTimer t;
    QProcess probe;
    probe.setProgram(program);
    probe.setArguments({fileName});
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    const rlim_t space = static_cast<rlim_t>(limits.addressSpace);
    if (kProbeLimitsAddressSpace)
        probe.setChildProcessModifier([space] {
            const rlimit lim{space, space};
            ::setrlimit(RLIMIT_AS, &lim);
        });
    probe.start();
    if (!probe.waitForStarted()) {
        qCDebug(lcStore) << "zor-probe did not start: the file is opened untried";
        return {true, OpenFailure::None, {}};
    }
    bool ended = false;
    if (QCoreApplication::instance()) {
        // The window keeps painting while it waits; what the operator does waits with it.
        QEventLoop loop;
        QTimer::singleShot(limits.milliseconds, &loop, &QEventLoop::quit);
        QObject::connect(&probe, &QProcess::finished, &loop, &QEventLoop::quit);
        if (probe.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        ended = probe.state() == QProcess::NotRunning;
    } else {
        ended = probe.waitForFinished(limits.milliseconds);
    }
    if (!ended) {
        probe.kill(); // SIGKILL: an engine stuck in its attach hears nothing else
        probe.waitForFinished(-1);
        qCDebug(lcStore) << "zor-probe killed after" << t.ms() << "ms";
        return damaged(QStringLiteral("Проверка файла не закончилась за %1 с.")
                           .arg(limits.milliseconds / 1000.0));
    }
    qCDebug(lcStore) << "zor-probe ended in" << t.ms() << "ms with" << probe.exitStatus()
                     << probe.exitCode();
    if (probe.exitStatus() != QProcess::NormalExit)
        return damaged(QStringLiteral("Проверка файла завершилась аварийно."));
    switch (probe.exitCode()) {
    case kProbePassed:
        return {true, OpenFailure::None, {}};
    case kProbeRefused:
        return readReport(probe.readAllStandardOutput());
    case kProbeOutOfMemory:
        return damaged(QStringLiteral("Проверке файла не хватило %1 МБ памяти.")
                           .arg(limits.addressSpace >> 20));
    default:
        return damaged(
            QStringLiteral("Проверка файла завершилась с кодом %1.").arg(probe.exitCode()));
    }
}

ProbeVerdict openProjectTried(TMainDataModule& store, const QString& fileName,
                              const ProbeLimits& limits) {
    ProbeVerdict trial = probeProjectFile(fileName, limits);
    if (trial.passed && !store.OpenProjectDatabase(fileName))
        trial = {false, store.lastFailureKind(), store.lastFailureReason()};
    return trial;
}

} // namespace store
