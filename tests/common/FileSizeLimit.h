#pragma once
// A full disk, as far as one process sees it: a file size limit (RLIMIT_FSIZE) with SIGXFSZ
// ignored, so a write past the limit falls short or fails with EFBIG instead of killing it.
#include <csignal>
#include <sys/resource.h>

// Sets the limit for this process, until the object goes (for a test's own writes).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit m_saved {};
    void (*m_handler)(int) = SIG_DFL;
};

// For a child process before it starts the program (QProcess::setChildProcessModifier).
inline void limitFileSizeForGood(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small {};
    small.rlim_cur = small.rlim_max = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
}
