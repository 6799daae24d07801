#pragma once
#include <QString>

namespace store {

// Where a project lives. A name such as "HOST:/path/file.fdb" or "HOST/PORT:/path/file.fdb"
// (HOST an IPv4 address, an IPv6 address in brackets, or a host name) is a project on a
// Firebird server; any other name is a local file for the embedded engine. Every place that
// must tell the two apart asks here.
struct ServerAddress {
    static constexpr int kDefaultPort = 3050;

    QString host; // as written; an IPv6 address keeps its brackets
    int port = 0; // 0 when the name gives none (the server's default)
    QString path; // the file's path on the server

    // The server part of a project name; nothing for a local path.
    static bool parse(const QString& name, ServerAddress& out);
    // The name that reaches the server; "host/port:path", or "host:path" without a port.
    QString connectionString() const;
    // What the caption shows: the text after the path's last slash or backslash.
    QString fileName() const;
};

bool isServerName(const QString& name);

// Whether something accepts connections at the address's host and port within timeoutMs: the
// start-up test "can be reached" for a server project (a local file is tested for existence).
bool serverAnswers(const ServerAddress& address, int timeoutMs);

// Whether a server must encrypt the connection, from the settings' "[Server] WireCrypt" value:
// required unless it says "Enabled" (then an unencrypted server is used too).
bool wireCryptRequired(const QString& setting);
// The value as the window's settings file (zor.ini in the data folder) holds it, for zor-tool.
QString wireCryptSetting();

// The file-name part of any project name, server or local, for captions and messages.
QString projectFileName(const QString& name);

} // namespace store
