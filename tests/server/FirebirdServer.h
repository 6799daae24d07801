#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real Firebird 3 server of the test's own: the packaged binary, listening on 127.0.0.1 only
// at a free port, with a configuration folder, lock folder and security database of its own
// (a copy of the installed one, with the test users added through the embedded engine). It
// never touches a system-wide server; it is stopped by its process id.
class FirebirdServer {
public:
    static constexpr const char* kUser = "ZORTEST";
    static constexpr const char* kPassword = "zor-Pass-1";
    static constexpr const char* kOtherUser = "ZOROTHER"; // a second user, without rights
    static constexpr const char* kOtherPassword = "zor-Pass-2";

    // `extraConfig`: lines added to the server's firebird.conf (e.g. "WireCrypt = Disabled").
    explicit FirebirdServer(const QString& extraConfig = {});
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    // Empty when prepared; otherwise why not (the server could then not be started).
    const QString& problem() const { return m_problem; }
    bool start(); // waits, bounded, until the port accepts connections
    void stop();  // SIGTERM, then SIGKILL when it does not end in time
    void kill();  // SIGKILL at once, by its process id, as a crash of the server
    // A file size limit for the server started next: writes past it fail as on a full disk.
    void setFileSizeLimit(qint64 bytes) { m_fileSizeLimit = bytes; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }

    // "127.0.0.1/PORT:/folder/name", a project name on this server.
    QString projectName(const QString& fileName) const;
    QString filePath(const QString& fileName) const; // the file on this machine's disk
    QString dataFolder() const { return m_dir.filePath(QStringLiteral("data")); }

private:
    bool prepare();
    bool runIsql(const QStringList& args, const QByteArray& input);

    QTemporaryDir m_dir;
    QString m_root, m_lock, m_security;
    QProcess m_process;
    int m_port = 0;
    QString m_extraConfig;
    qint64 m_fileSizeLimit = 0;
    QString m_problem;
};

// A connected socket to 127.0.0.1:port, or -1 when nothing listens there.
int connectLoopback(int port);
