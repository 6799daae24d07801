/*
 * Runs a private Firebird 3 server for tests. A temporary folder gets a root that links the
 * packaged server's files but holds its own firebird.conf (loopback only, a free port) and an
 * empty aliases file. It also gets a lock folder and a security database holding the test users.
 * The constructor prepares all this once and records any failure in m_problem, and start() refuses
 * while a problem is recorded. stop() sends SIGTERM and then SIGKILL, kill() sends SIGKILL at
 * once, and the destructor calls stop().
 */
#include "FirebirdServer.h"
#include "common/FileSizeLimit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const kServerBinary = "/usr/sbin/firebird";
const char* const kInstalledSecurity = "/var/lib/firebird/3.0/system/security3.fdb";
const char* const kSecuritySql = "/usr/share/firebird/3.0/security.sql";
constexpr int kStartTries = 150; // x 100 ms
constexpr int kStopWaitMs = 3000;

// The packaged server's own folder (messages, plugins, character sets).
QString firebirdRoot() {
    // Architecture folders under /usr/lib are put ahead of the generic path. The first candidate
    // that holds the engine plugin is used.
    QStringList candidates = {QStringLiteral("/usr/lib/firebird/3.0")};
    for (const QFileInfo& arch : QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs))
        candidates.prepend(arch.filePath() + QStringLiteral("/firebird/3.0"));
    for (const QString& c : candidates)
        if (QFileInfo::exists(c + QStringLiteral("/plugins/libEngine12.so")))
            return c;
    // An empty result means no Firebird 3 folder was found, which prepare() reports.
    return {};
}

// A port nobody listens on now, on the loopback address.
int freePort() {
    // Binding to port 0 lets the kernel choose an unused port, which getsockname reads back. The
    // result is 0 if either call fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port) {
    // A completed TCP connection means the server is listening; the socket is closed at once.
    const int fd = connectLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Makes an SQL string literal by doubling inner single quotes; for example, it's becomes 'it''s'.
QString quoted(const QString& text) {
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

} // namespace

// Returns a connected socket that the caller must close, or -1 when nothing accepts on the port.
int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// FIREBIRD points the server and isql at the private root, and FIREBIRD_LOCK points them at the
// private lock folder. ISC_USER and ISC_PASSWORD are removed so the caller's login settings do not
// reach them.
static QProcessEnvironment serverEnvironment(const QString& root, const QString& lock) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

FirebirdServer::FirebirdServer(const QString& extraConfig) : m_extraConfig(extraConfig) {
    // prepare() may record its own reason. A generic reason is stored only when it failed without
    // one.
    if (!prepare() && m_problem.isEmpty())
        m_problem = QStringLiteral("the test server could not be prepared");
}

FirebirdServer::~FirebirdServer() {
    stop();
}

bool FirebirdServer::runIsql(const QStringList& args, const QByteArray& input) {
    QProcess isql;
    isql.setProcessEnvironment(serverEnvironment(m_root, m_lock));
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // The input is written and the write channel closed, so isql sees the end of its input and
    // exits.
    isql.start(QStringLiteral("isql-fb"), QStringList{QStringLiteral("-q")} + args);
    isql.write(input);
    isql.closeWriteChannel();
    // A run may take up to a minute. On a timeout or nonzero exit, the process is killed and its
    // merged output is kept as the problem.
    if (!isql.waitForFinished(60000) || isql.exitCode() != 0) {
        isql.kill();
        isql.waitForFinished(5000);
        m_problem = QStringLiteral("isql-fb failed: ") + QString::fromLocal8Bit(isql.readAll());
        return false;
    }
    return true;
}

// A configuration folder beside the packaged one: the same messages and plugins, our own
// firebird.conf (loopback only, our port, our security database) and no database aliases.
bool FirebirdServer::prepare() {
    if (!m_dir.isValid() || !QFileInfo(QString::fromLatin1(kServerBinary)).isExecutable()) {
        m_problem = QStringLiteral("no %1: scripts/deps installs firebird3.0-server")
                        .arg(QLatin1String(kServerBinary));
        return false;
    }
    const QString system = firebirdRoot();
    if (system.isEmpty()) {
        m_problem = QStringLiteral("the Firebird 3 folder was not found");
        return false;
    }
    m_root = m_dir.filePath(QStringLiteral("root"));
    m_lock = m_dir.filePath(QStringLiteral("lock"));
    m_security = m_dir.filePath(QStringLiteral("security3.fdb"));
    QDir().mkpath(m_root);
    QDir().mkpath(m_lock);
    QDir().mkpath(dataFolder());
    // Everything in the packaged folder except the two configuration files is linked in, so
    // messages and plugins come from the package.
    for (const QFileInfo& f :
         QDir(system).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (f.fileName() == QLatin1String("firebird.conf") ||
            f.fileName() == QLatin1String("databases.conf"))
            continue;
        QFile::link(f.absoluteFilePath(), m_root + QLatin1Char('/') + f.fileName());
    }
    m_port = freePort();
    QFile conf(m_root + QStringLiteral("/firebird.conf"));
    QFile aliases(m_root + QStringLiteral("/databases.conf"));
    // A zero port means no free port was found.
    if (!m_port || !conf.open(QIODevice::WriteOnly) || !aliases.open(QIODevice::WriteOnly))
        return false;
    // The port goes here, not on the command line: "-p PORT" makes the server listen on every
    // address whatever RemoteBindAddress says.
    conf.write(QStringLiteral("RemoteBindAddress = 127.0.0.1\n"
                              "RemoteServicePort = %1\n"
                              "SecurityDatabase = %2\n"
                              "AuthServer = Srp256, Srp\n"
                              "UserManager = Srp\n"
                              "ServerMode = Super\n")
                   .arg(m_port)
                   .arg(m_security)
                   .toUtf8() +
               m_extraConfig.toUtf8() + '\n');
    conf.close();
    aliases.close();

    // The installed security database when this user may read it, else one made as the
    // package's set-up makes it.
    if (QFileInfo(QString::fromLatin1(kInstalledSecurity)).isReadable()) {
        if (!QFile::copy(QString::fromLatin1(kInstalledSecurity), m_security))
            return false;
        // The copy is made read-write for the owner so the server can update it.
        QFile::setPermissions(m_security, QFile::ReadOwner | QFile::WriteOwner);
    } else if (!runIsql({}, "CREATE DATABASE " + quoted(m_security).toUtf8() + ";\n") ||
               !runIsql({QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"),
                         QString::fromLatin1(kSecuritySql), m_security},
                        {})) {
        return false;
    }
    // On either path a security database now exists. The first test user gets the right to create
    // databases, and the second user is created without it.
    const QByteArray users =
        QStringLiteral("CREATE USER %1 PASSWORD %2 USING PLUGIN Srp;\n"
                       "GRANT CREATE DATABASE TO USER %1;\n"
                       "CREATE USER %3 PASSWORD %4 USING PLUGIN Srp;\n"
                       "COMMIT;\n")
            .arg(QLatin1String(kUser), quoted(QLatin1String(kPassword)), QLatin1String(kOtherUser),
                 quoted(QLatin1String(kOtherPassword)))
            .toUtf8();
    return runIsql({QStringLiteral("-user"), QStringLiteral("SYSDBA"), m_security}, users);
}

bool FirebirdServer::start() {
    if (!m_problem.isEmpty())
        return false;
    // Calling start() while the server is running succeeds without doing anything.
    if (running())
        return true;
    m_process.setProcessEnvironment(serverEnvironment(m_root, m_lock));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test that crashes runs no destructor: the server then ends with it instead of staying.
    m_process.setChildProcessModifier([limit = m_fileSizeLimit] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A positive m_fileSizeLimit, captured when start() is called, caps file sizes in the
        // server process before exec.
        if (limit > 0)
            limitFileSizeForGood(static_cast<rlim_t>(limit));
    });
    m_process.start(QString::fromLatin1(kServerBinary), {});
    if (!m_process.waitForStarted(10000)) {
        m_problem = QStringLiteral("the server did not start");
        return false;
    }
    // Each round tries the port first, then waits up to 100 ms for the process to end. An early
    // end is reported with the server's output.
    for (int i = 0; i < kStartTries; ++i) {
        if (accepts(m_port))
            return true;
        if (m_process.waitForFinished(100)) {
            m_problem =
                QStringLiteral("the server ended: ") + QString::fromLocal8Bit(m_process.readAll());
            return false;
        }
    }
    // kStartTries / 10 is the wait in seconds: 150 / 10 = 15.
    m_problem = QStringLiteral("the server did not listen within %1 s").arg(kStartTries / 10);
    stop();
    return false;
}

// The server may take its time over SIGTERM (or not end at all while clients are attached);
// after a bounded wait it is killed, which its forced writes make safe for the files.
void FirebirdServer::stop() {
    // Nothing is done when no process is running.
    if (!running())
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopWaitMs);
    }
}

void FirebirdServer::kill() {
    if (!running())
        return;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    m_process.waitForFinished(kStopWaitMs);
}

QString FirebirdServer::projectName(const QString& fileName) const {
    return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(filePath(fileName));
}

QString FirebirdServer::filePath(const QString& fileName) const {
    return dataFolder() + QLatin1Char('/') + fileName;
}
