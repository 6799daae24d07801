/*
 * Tells server project names from local paths by one pattern, splits them into host, port and
 * path, and tests whether a server accepts TCP connections. parse is the single gate that
 * isServerName and projectFileName go through, and serverAnswers uses the default port when a name
 * gives none.
 */
#include "ServerAddress.h"

#include "platform/ExeFolder.h"
#include "platform/IniProfile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace store {

namespace {
// HOST[/PORT]:PATH. A host is at least two characters, so a drive letter ("C:/...") never reads
// as one; a path on the server is absolute, in the server's own spelling.
const QRegularExpression& pattern() {
    // Group 1 is the host, group 2 an optional port, group 3 a path starting with a slash or a
    // drive letter and slash: "srv/3051:C:\db\a.fdb" gives srv, 3051 and C:\db\a.fdb.
    static const QRegularExpression re(QStringLiteral(
        "^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9][A-Za-z0-9.-]*[A-Za-z0-9])(?:/([0-9]{1,5}))?:"
        "(/.*|[A-Za-z]:[\\\\/].*)$"));
    return re;
}
} // namespace

bool ServerAddress::parse(const QString& name, ServerAddress& out) {
    const QRegularExpressionMatch m = pattern().match(name);
    if (!m.hasMatch())
        return false;
    int port = 0;
    // An empty group 2 leaves port 0; a port such as 0 or 70000 rejects the whole name.
    if (m.capturedLength(2) > 0) {
        port = m.captured(2).toInt();
        if (port < 1 || port > 65535)
            return false;
    }
    out.host = m.captured(1);
    out.port = port;
    out.path = m.captured(3);
    return true;
}

QString ServerAddress::connectionString() const {
    return port ? QStringLiteral("%1/%2:%3").arg(host).arg(port).arg(path)
                : host + QLatin1Char(':') + path;
}

QString ServerAddress::fileName() const {
    // With no separator both searches give -1, so cut + 1 is 0 and the whole path is returned.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf('\\'));
    return path.mid(cut + 1);
}

bool isServerName(const QString& name) {
    ServerAddress a;
    return ServerAddress::parse(name, a);
}

bool wireCryptRequired(const QString& setting) {
    // Only "Enabled", in any letter case and with blanks around it, lifts the requirement; an
    // empty or unread setting keeps it required.
    return setting.trimmed().compare(QLatin1String("Enabled"), Qt::CaseInsensitive) != 0;
}

QString wireCryptSetting() {
    return platform::IniProfile(platform::dataFolder() + QStringLiteral("zor.ini"))
        .readString("Server", "WireCrypt");
}

QString projectFileName(const QString& name) {
    ServerAddress a;
    return ServerAddress::parse(name, a) ? a.fileName() : QFileInfo(name).fileName();
}

bool serverAnswers(const ServerAddress& address, int timeoutMs) {
    QString host = address.host;
    // getaddrinfo takes an IPv6 literal without its brackets.
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    const QByteArray port =
        QByteArray::number(address.port ? address.port : ServerAddress::kDefaultPort);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), port.constData(), &hints, &found) != 0)
        return false;
    QElapsedTimer t;
    t.start();
    bool answered = false;
    // Addresses are tried in turn until one answers or the time runs out.
    for (addrinfo* a = found; a && !answered && t.elapsed() < timeoutMs; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            answered = true;
        } else if (errno == EINPROGRESS) {
            // A non-blocking connect in progress is waited on for the time left, then SO_ERROR
            // tells success from a failed connect.
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof error;
            answered = ::poll(&p, 1, int(std::max<qint64>(0, timeoutMs - t.elapsed()))) == 1 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return answered;
}

} // namespace store
