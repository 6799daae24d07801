#include "Commands.h"

#include "device/LibusbBackend.h"
#include "device/Scenario.h"
#include "device/SimulatedBackend.h"
#include "platform/Error.h"
#include "platform/IniProfile.h"
#include "store/MainDataModuleUnit.h"
#include "store/OpenFailure.h"
#include "store/ProjectProbe.h"
#include "store/ServerAddress.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include <set>
#include <termios.h>
#include <unistd.h>

namespace zortool {

namespace {

// A colour as the settings file holds it: any integer the program reads from there (decimal
// within the signed 32-bit range, or "0x"/"$" hexadecimal), taken as 0x00BBGGRR as the
// screen capture dialog takes it, the high byte not counting.
bool parseColor(const QString& text, uint32_t& color) {
    int32_t value = 0;
    if (!platform::parseProfileInteger(text.trimmed(), value)) {
        printErr(QStringLiteral("Неверный цвет \"%1\": нужно целое число, как в файле настроек: "
                                "десятичное (например 255 или -1) или шестнадцатеричное "
                                "(0xFF или $FF)")
                     .arg(text));
        return false;
    }
    color = static_cast<uint32_t>(value);
    return true;
}

// A chart size "WxH", within what a picture file and its memory can sensibly hold.
bool parseSize(const QString& text, QSize& size) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const QRegularExpressionMatch m = form.match(text);
    const QSize s = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    if (s.width() < 200 || s.height() < 150 || s.width() > 8000 || s.height() > 8000) {
        printErr(QStringLiteral("Неверный размер \"%1\": нужно ШИРИНАxВЫСОТА от 200x150 до "
                                "8000x8000, например 1200x800")
                     .arg(text));
        return false;
    }
    size = s;
    return true;
}

struct Option {
    const char* name;
    bool (*parse)(const QString& value, Arguments& into); // false: the use is wrong
};

const Option kOptions[] = {
    {"--unit",
     [](const QString& v, Arguments& a) {
         bool ok = false;
         a.unit = v.toInt(&ok);
         return ok;
     }},
    {"--simulate",
     [](const QString& v, Arguments& a) {
         a.scenario = v;
         return true;
     }},
    {"--ink", [](const QString& v, Arguments& a) { return parseColor(v, a.ink); }},
    {"--background", [](const QString& v, Arguments& a) { return parseColor(v, a.background); }},
    {"--object",
     [](const QString& v, Arguments& a) {
         a.objects.append(v);
         return true;
     }},
    {"--size", [](const QString& v, Arguments& a) { return parseSize(v, a.size); }},
};

const Option* findOption(const QString& name) {
    for (const Option& o : kOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

// What a synopsis such as "PROJECT OUT [--unit U]" asks for.
struct Synopsis {
    int required = 0;
    QStringList options;
    QStringList repeatable; // options written "[--name VALUE]..."
};

Synopsis readSynopsis(const char* text) {
    Synopsis s;
    const QStringList words = QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (word.startsWith(QLatin1String("[--")))
            s.options.append(word.mid(1));
        else if (word.endsWith(QLatin1String("]...")) && !s.options.isEmpty())
            s.repeatable.append(s.options.last());
        else if (!word.startsWith('[') && !word.endsWith(']'))
            ++s.required;
    }
    return s;
}

} // namespace

std::optional<Arguments> parseArguments(const char* synopsis, const QStringList& argList) {
    const Synopsis allowed = readSynopsis(synopsis);
    Arguments parsed;
    std::set<QString> given;
    QStringList args = argList;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (!arg.startsWith(QLatin1String("--"))) {
            parsed.required.append(arg);
            continue;
        }
        const Option* option = allowed.options.contains(arg) ? findOption(arg) : nullptr;
        const bool once = !allowed.repeatable.contains(arg);
        if (!option || args.isEmpty() || (!given.insert(arg).second && once) ||
            !option->parse(args.takeFirst(), parsed))
            return std::nullopt;
    }
    if (parsed.required.size() != allowed.required)
        return std::nullopt;
    return parsed;
}

namespace {
QString g_serverUser; // --user NAME
} // namespace

bool takeServerUser(QStringList& args) {
    const qsizetype at = args.indexOf(QStringLiteral("--user"));
    if (at < 0)
        return true;
    if (at + 1 >= args.size() || args.indexOf(QStringLiteral("--user"), at + 1) >= 0)
        return false;
    g_serverUser = args.at(at + 1);
    args.remove(at, 2);
    return !g_serverUser.isEmpty();
}

// The password is never an argument: ISC_PASSWORD, or typed without echo on a terminal.
bool prepareServerLogin(TMainDataModule& store, const QString& name) {
    if (!store::isServerName(name))
        return true;
    const QString user = g_serverUser.isEmpty() ? qEnvironmentVariable("ISC_USER") : g_serverUser;
    if (user.isEmpty()) {
        printErr(QStringLiteral("Не задан пользователь сервера: --user ИМЯ или ISC_USER."));
        return false;
    }
    QByteArray password = qgetenv("ISC_PASSWORD");
    if (password.isEmpty() && ::isatty(STDIN_FILENO)) {
        std::fputs("Пароль: ", stderr);
        std::fflush(stderr);
        termios saved{};
        const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
        if (quiet) {
            termios noEcho = saved;
            noEcho.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
        }
        char line[512] = {};
        if (std::fgets(line, sizeof line, stdin))
            password = QByteArray(line).chopped(QByteArray(line).endsWith('\n') ? 1 : 0);
        if (quiet)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
        std::memset(line, 0, sizeof line);
    }
    if (password.isEmpty()) {
        printErr(QStringLiteral("Не задан пароль сервера: ISC_PASSWORD или ввод с терминала."));
        return false;
    }
    store.setServerLogin(user.toUtf8(), password);
    password.fill('\0');
    return true;
}

bool openProject(TMainDataModule& store, const QString& path) {
    const bool server = store::isServerName(path);
    if (!prepareServerLogin(store, path))
        return false;
    const QString file = server ? path : QFileInfo(path).absoluteFilePath();
    // Tried in a limited child first, as the window does: a damaged file cannot hang the tool.
    const store::ProbeVerdict opened = store::openProjectTried(store, file);
    if (!opened.passed)
        printFailure(QStringLiteral("Не удалось открыть проект!"), opened.kind, opened.details);
    return opened.passed;
}

void printFailure(const QString& text, TMainDataModule::OpenFailure kind, const QString& details) {
    QString lines = text;
    for (const QString& line : {store::openFailureReason(kind), details})
        if (!line.isEmpty())
            lines += '\n' + line;
    printErr(lines);
}

int withProject(const Arguments& args, const std::function<int(TMainDataModule&)>& work,
                bool readResults) {
    TMainDataModule store;
    store.SetResultsReadOnOpen(readResults);
    if (!openProject(store, args.required[0]))
        return 1;
    store.SetLoadUnit(args.unit);
    int status = 1;
    try {
        status = work(store);
    } catch (const zor::Error& e) {
        printErr(e.text());
        status = 1;
    }
    // Closing commits: a failure there is reported, not left to abort the tool.
    try {
        store.CloseProjectDatabase();
    } catch (const zor::Error& e) {
        printErr(e.text());
        return 1;
    }
    return status;
}

void refuseProjectAsOutput(const QString& project, const QString& out, const QString& reason) {
    const QFileInfo target(out);
    if (target.exists() && target.canonicalFilePath() == QFileInfo(project).canonicalFilePath())
        throw zor::Error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(target.absoluteFilePath(), reason));
}

std::optional<std::unique_ptr<device::UsbBackend>> instrumentBackend(const Arguments& args) {
    if (args.scenario.isEmpty())
        return device::createLibusbBackend();
    try {
        return std::make_unique<device::SimulatedBackend>(
            std::make_shared<device::SimulatedInstrument>(device::loadScenarioFile(args.scenario)));
    } catch (const zor::Error& e) {
        printErr(e.text());
        return std::nullopt;
    }
}

} // namespace zortool
