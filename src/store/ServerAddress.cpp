#include "ServerAddress.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace store {

namespace {
// HOST[/PORT]:PATH. A host is at least two characters, so a drive letter ("C:/...") never reads
// as one; a path on the server is absolute, in the server's own spelling.
const QRegularExpression& pattern() {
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
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf('\\'));
    return path.mid(cut + 1);
}

bool isServerName(const QString& name) {
    ServerAddress a;
    return ServerAddress::parse(name, a);
}

QString projectFileName(const QString& name) {
    ServerAddress a;
    return ServerAddress::parse(name, a) ? a.fileName() : QFileInfo(name).fileName();
}

} // namespace store
