/*
 * Writes the tool's standard output and standard error. A failed write to standard output throws
 * and sets g_outputFailed, so that finishOutput, called once at the end, reports the failure only
 * if no one has yet. It also turns an otherwise successful status into 1.
 */
#include "Output.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <cerrno>
#include <cstdio>

namespace zortool {

namespace {

bool g_outputFailed = false; // already told: the final check does not tell it again

QString outputFailure(int err) {
    return QStringLiteral("Не удалось записать в стандартный вывод: %1")
        .arg(platform::systemErrorText(err));
}

} // namespace

void writeOut(const QByteArray& bytes) {
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
        std::fflush(stdout) == 0)
        return;
    // A short fwrite may leave errno at 0, so EIO stands in to still give a reason.
    const int err = errno ? errno : EIO;
    g_outputFailed = true;
    throw zor::Error(outputFailure(err));
}

void printOut(const QString& line) {
    writeOut((line + '\n').toUtf8());
}

void printErr(const QString& line) {
    std::fputs((line + '\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}

int finishOutput(int status) {
    errno = 0;
    // A failure can surface only here, at the final flush of buffered output, or through the
    // stream's error flag set earlier.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    if (!g_outputFailed)
        printErr(outputFailure(errno ? errno : EIO));
    g_outputFailed = true;
    return status != 0 ? status : 1;
}

} // namespace zortool
