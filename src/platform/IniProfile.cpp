#include "IniProfile.h"

#include "AtomicFile.h"
#include "Cp1251.h"
#include "Error.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qsizetype kMaxValueLength = 2047;

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\v' || u == '\f' || u == 0x1A;
}

QString trimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// "[name]" -> name; false for any other line.
bool sectionOf(const QString& line, QString& name) {
    const QString t = trimBlanks(line);
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.lastIndexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    name = trimBlanks(QStringView(t).mid(1, close - 1));
    return true;
}

// "key = value" -> key, value; blank lines, comments and headers are not keys.
bool entryOf(const QString& line, QString& key, QString* value = nullptr) {
    const QString t = trimBlanks(line);
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    key = eq < 0 ? t : trimBlanks(QStringView(t).left(eq));
    if (value)
        *value = eq < 0 ? QString() : trimBlanks(QStringView(t).mid(eq + 1));
    return true;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value wrapped in matching quotes is returned without them.
QString unquote(const QString& v) {
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool parseHex(QStringView digits, uint32_t& out) {
    if (digits.isEmpty())
        return false;
    uint32_t v = 0;
    int significant = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        if (significant > 0 || d != 0)
            ++significant;
        if (significant > 8)
            return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

bool parseDecimal(QStringView digits, bool negative, int32_t& out) {
    if (digits.isEmpty())
        return false;
    int64_t v = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
        if (v > int64_t{1} << 31)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Text is Windows-1251. A value the code page cannot hold is written as "utf-8:" and its UTF-8
// bytes ("LastProject=utf-8:/home/jürgen/p.fdb"); the other program never writes a value so
// (its values are numbers and full Windows paths, which begin with a drive letter or "\\"), so
// every line without the marker is read as Windows-1251, whatever its bytes look like.
constexpr char kUtf8Marker[] = "utf-8:";
// A settings file is a few lines; anything larger is not one (a link to /dev/zero, say).
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

bool hasMarker(QByteArrayView bytes) {
    return bytes.startsWith(QByteArrayView(kUtf8Marker));
}

// A value that reading would change (blanks at its ends, or enclosing quotes, which reading
// takes away) is written in quotes.
QString protectedValue(const QString& value) {
    const bool changes = !value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()) ||
                                              unquote(value).size() != value.size());
    return changes ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

QByteArray encodeValue(const QString& value) {
    const QByteArray bytes = toCp1251(value);
    // A value that begins with the marker gets one too, so that it reads back unchanged.
    if (fitsCp1251(value) && !hasMarker(bytes))
        return bytes;
    return kUtf8Marker + value.toUtf8();
}

// Section lines and comments are ours or the other program's and always fit the code page.
QByteArray encodeLine(const QString& line) {
    QString key, value;
    if (!entryOf(line, key, &value) || !line.contains(QLatin1Char('=')))
        return toCp1251(line);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return toCp1251(line.left(eq + 1)) + encodeValue(line.mid(eq + 1));
}

// A line is Windows-1251, but for an entry's value that begins with the marker, which is UTF-8.
// A marked value whose bytes are not UTF-8 cannot be used (`unusable`): it would name another
// file than the one written.
QString decodeLine(const QByteArray& raw, bool& unusable) {
    unusable = false;
    const qsizetype eq = raw.indexOf('=');
    const QByteArray start = raw.trimmed();
    if (eq < 0 || start.startsWith(';') || start.startsWith('['))
        return fromCp1251(raw);
    QByteArrayView value = QByteArrayView(raw).sliced(eq + 1);
    if (value.endsWith('\r'))
        value.chop(1);
    if (!hasMarker(value))
        return fromCp1251(raw);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(value.sliced(qsizetype(sizeof kUtf8Marker - 1)));
    unusable = utf8.hasError();
    return fromCp1251(raw.left(eq + 1)) + text;
}

// The whole file, when it is a regular file of a sensible size; a FIFO or a device is not
// opened for reading at all, since reading could block or never end.
std::optional<QByteArray> readSettingsFile(const QString& path, bool& exists) {
    exists = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        exists = errno != ENOENT;
        return std::nullopt;
    }
    exists = true;
    struct stat st {};
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

[[noreturn]] void failWrite(const QString& path) {
    throw zor::Error(QStringLiteral("Unable to write to %1").arg(path));
}

} // namespace

bool parseProfileInteger(const QString& text, int32_t& value) {
    QString s = text;
    if (s.size() > 2 && s[0] == QLatin1Char('0') &&
        (s[1] == QLatin1Char('x') || s[1] == QLatin1Char('X')))
        s = QLatin1Char('$') + s.mid(2);
    QStringView v(s);
    while (!v.isEmpty() && v.front() == QLatin1Char(' '))
        v = v.mid(1);
    bool negative = false;
    if (!v.isEmpty() && (v.front() == QLatin1Char('-') || v.front() == QLatin1Char('+'))) {
        negative = v.front() == QLatin1Char('-');
        v = v.mid(1);
    }
    if (!v.isEmpty() && v.front() == QLatin1Char('$')) {
        uint32_t bits = 0;
        if (!parseHex(v.mid(1), bits))
            return false;
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    return parseDecimal(v, negative, value);
}

IniProfile::IniProfile(const QString& path) : m_path(path) {
    bool exists = false;
    const std::optional<QByteArray> bytes = readSettingsFile(path, exists);
    if (!bytes) {
        m_unreadable = exists;
        return;
    }
    if (bytes->contains("\r\n"))
        m_eol = QStringLiteral("\r\n");
    for (const QByteArray& raw : bytes->split('\n')) {
        bool unusable = false;
        m_lines.append(decodeLine(raw, unusable));
        m_keptBytes.append(unusable ? raw.chopped(raw.endsWith('\r') ? 1 : 0) : QByteArray());
    }
    if (!m_lines.isEmpty() && m_lines.back().isEmpty()) {
        m_lines.removeLast();
        m_keptBytes.removeLast();
    }
    for (QString& line : m_lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
}

IniProfile::Range IniProfile::findSection(const QString& section) const {
    Range r;
    QString name;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!sectionOf(m_lines[i], name))
            continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (sameName(name, section))
            r.header = i;
    }
    r.end = m_lines.size();
    return r;
}

qsizetype IniProfile::findKey(const Range& range, const QString& key) const {
    if (range.header < 0)
        return -1;
    QString name;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (entryOf(m_lines[i], name) && sameName(name, key))
            return i;
    }
    return -1;
}

QString IniProfile::readString(const QString& section, const QString& key,
                               const QString& defaultValue) const {
    const qsizetype line = findKey(findSection(section), key);
    QString name, value;
    if (line < 0 || !m_keptBytes[line].isEmpty() || !entryOf(m_lines[line], name, &value)) {
        QString d = defaultValue;
        while (!d.isEmpty() && d.back() == QLatin1Char(' '))
            d.chop(1);
        return d.left(kMaxValueLength);
    }
    return unquote(value).left(kMaxValueLength);
}

int32_t IniProfile::readInteger(const QString& section, const QString& key,
                                int32_t defaultValue) const {
    int32_t value = 0;
    return parseProfileInteger(readString(section, key), value) ? value : defaultValue;
}

void IniProfile::checkWritable(const QString& section, const QString& key,
                               const QString& value) const {
    const auto breaksLine = [](const QString& s) {
        return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
    };
    const QString k = trimBlanks(key);
    if (breaksLine(section) || trimBlanks(section).isEmpty() || breaksLine(key) || k.isEmpty() ||
        !fitsCp1251(section) || !fitsCp1251(key) || k.contains(QLatin1Char('=')) ||
        k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';')))
        throw zor::Error(QStringLiteral("Unable to write to %1: invalid name [%2] %3")
                             .arg(m_path, section, key));
    if (breaksLine(value))
        throw zor::Error(QStringLiteral("Unable to write to %1: the value of %2 holds a line break")
                             .arg(m_path, key));
}

void IniProfile::writeString(const QString& section, const QString& key, const QString& value) {
    checkWritable(section, key, value);
    const Range range = findSection(section);
    const qsizetype line = findKey(range, key);
    if (line >= 0) {
        QString name;
        entryOf(m_lines[line], name);
        m_lines[line] = name + QLatin1Char('=') + protectedValue(value);
        m_keptBytes[line].clear();
        return;
    }
    const QString entry = trimBlanks(key) + QLatin1Char('=') + protectedValue(value);
    if (range.header < 0) {
        m_lines.append(QLatin1Char('[') + trimBlanks(section) + QLatin1Char(']'));
        m_lines.append(entry);
        m_keptBytes.resize(m_lines.size());
        return;
    }
    // After the section's last non-blank line, so blank separators stay before the next one.
    qsizetype at = range.end;
    while (at - 1 > range.header && trimBlanks(m_lines[at - 1]).isEmpty())
        --at;
    m_lines.insert(at, entry);
    m_keptBytes.insert(at, QByteArray());
}

void IniProfile::writeInteger(const QString& section, const QString& key, int32_t value) {
    writeString(section, key, QString::number(value));
}

void IniProfile::save() const {
    // A file the platform would refuse to write must not be replaced behind its back.
    const QFileInfo info(m_path);
    if (m_unreadable || (info.exists() && (!info.isFile() || !info.isWritable())))
        failWrite(m_path);
    QByteArray bytes;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArray& kept = m_keptBytes[i];
        bytes += (kept.isEmpty() ? encodeLine(m_lines[i]) : kept) + toCp1251(m_eol);
    }
    if (!writeWholeFile(m_path, bytes, nullptr))
        failWrite(m_path);
}

} // namespace platform
