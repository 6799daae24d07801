#pragma once
#include <QFile>
#include <QRegularExpression>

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

private:
    static QString field(const QString& text, const QString& name) {
        const QRegularExpression line(QStringLiteral("^%1:\\s*(\\d+)").arg(name),
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1);
    }
};
