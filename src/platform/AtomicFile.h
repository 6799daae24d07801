#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>

// Every file the program writes (report PDF and CSV, screen bitmap, settings) is written whole
// or not at all: the bytes go to a new file beside the target, are flushed to the disk, and
// only then is that file renamed over the target. A full disk, a size limit or a removed medium
// is reported, and the old file stays as it was.
//
// A target that exists and is not a regular file (a FIFO, a terminal, /dev/null), one that names
// an open descriptor of this process (/dev/stdout, /dev/fd/N) and "-" (standard output) are
// streams: written in place as the bytes come, never replaced, since replacing would unlink a
// device or leave a reader waiting on a FIFO nobody writes.
namespace platform {

class AtomicFile : public QIODevice {
public:
    // A target that is a symbolic link is written through it, so the link stays. A target that
    // is a project (a Firebird database file), itself or through links, is refused: no output
    // may turn the results into a picture or a table.
    explicit AtomicFile(const QString& target);
    ~AtomicFile() override; // an uncommitted temporary file is removed

    // Creates the temporary file (opens a stream); false with errorString() when the target
    // cannot be written.
    bool open(OpenMode mode = WriteOnly) override;
    // Flushes, closes and renames over the target; false with errorString() after any failed
    // step, including a write that fell short at any time since open().
    bool commit();
    // Drops what was written; the target is not touched (a stream keeps what it was sent).
    void discard();
    // True once open() chose to write the target as a stream.
    bool isStream() const { return m_stream; }

    bool isSequential() const override { return true; }
    const QString& target() const { return m_target; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(int err);

    QString m_target;
    QString m_temp;
    int m_fd = -1;
    int m_descriptor = -1; // the descriptor of this process the target names, else -1
    int m_slot = -1;       // where the temporary file's name is kept for the signal handler
    bool m_failed = false;
    bool m_stream = false;
};

// The name that means standard output, as the command line gives it.
inline bool isStandardOutputName(const QString& target) {
    return target == QLatin1String("-");
}

// True when `target` exists (through links) and is neither a regular file nor a folder, or names
// an open descriptor of this process: it is written as a stream.
bool isStreamTarget(const QString& target);

// Why `target` cannot be written, in Russian, or an empty text when it can as far as can be told
// without writing (a folder, a missing folder, an empty name, a read-only file, a project). Used
// before work that cannot be undone, such as taking a protocol number; nothing is created.
QString outputProblem(const QString& target);

// Removes the temporary files of every output not yet committed. Safe in a signal handler, for
// a process that ends on a signal: no half-written file is left beside a target.
void removeUnfinishedOutputs() noexcept;

// True when `path` names (through any links) a regular file that begins with a Firebird
// database header page.
bool isDatabaseFile(const QString& path);
// The reason an output onto a project file is refused: "Это файл проекта, ...".
QString projectFileReason();

// Writes `bytes` as the whole content of `target`; false with the reason in `reason`.
bool writeWholeFile(const QString& target, const QByteArray& bytes, QString* reason);
// The same, throwing the error of throwNotWritten on failure.
void writeWholeFileOrThrow(const QString& target, const QByteArray& bytes);
// Throws zor::Error "Не удалось записать файл "target": reason" ("Не удалось записать в
// стандартный вывод: reason" for "-").
[[noreturn]] void throwNotWritten(const QString& target, const QString& reason);

// The reason for a system error code, in Russian like the program's own texts.
QString systemErrorText(int err);

} // namespace platform
