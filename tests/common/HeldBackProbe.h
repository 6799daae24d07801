#pragma once
// The trial's child process held back as a machine that gives it no CPU time would: stopped
// (SIGSTOP) as soon as this process has started it. The trial then ends for want of time.
#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

class HeldBackProbe {
public:
    HeldBackProbe() : m_watch([this] { watch(); }) {}
    ~HeldBackProbe() {
        m_done = true;
        m_watch.join();
    }
    HeldBackProbe(const HeldBackProbe&) = delete;
    HeldBackProbe& operator=(const HeldBackProbe&) = delete;

    bool stoppedOne() const { return m_stopped; }

    // A child of `parent` that runs zor-probe, or 0.
    static pid_t probeChild(pid_t parent = ::getpid()) {
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const int close = line.lastIndexOf(')');
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            if (line.contains("(zor-probe)") && fields.size() > 1 && fields[1].toInt() == parent)
                return pid;
        }
        return 0;
    }

private:
    void watch() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_done && !m_stopped && std::chrono::steady_clock::now() < end) {
            if (const pid_t pid = probeChild(); pid != 0 && ::kill(pid, SIGSTOP) == 0)
                m_stopped = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::atomic<bool> m_done{false}, m_stopped{false};
    std::thread m_watch;
};
