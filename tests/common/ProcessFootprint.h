#pragma once
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

// This process's thread count and resident memory, from /proc: for loops that must not grow.
struct ProcessFootprint {
    int threads = 0;
    qint64 residentKiB = 0;

    static ProcessFootprint now() {
        QFile status(QStringLiteral("/proc/self/status"));
        ProcessFootprint f;
        if (!status.open(QIODevice::ReadOnly))
            return f;
        const QString text = QString::fromLatin1(status.readAll());
        f.threads = field(text, QStringLiteral("Threads")).toInt();
        f.residentKiB = field(text, QStringLiteral("VmRSS")).toLongLong();
        return f;
    }

    // Whether the thread count is at most `threads` within `limitMs`: a thread on its way out
    // when a loop ends is not one left behind.
    static bool threadsFallTo(int threads, int limitMs = 2000) {
        QElapsedTimer timer;
        timer.start();
        while (now().threads > threads && timer.elapsed() < limitMs)
            QThread::msleep(10);
        return now().threads <= threads;
    }

private:
    static QString field(const QString& text, const QString& name) {
        const QRegularExpression line(QStringLiteral("^%1:\\s*(\\d+)").arg(name),
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1);
    }
};
