#include "Commands.h"

#include "analysis/ChartSize.h"
#include "analysis/Limits.h"
#include "device/LibusbBackend.h"
#include "device/Scenario.h"
#include "device/SimulatedBackend.h"
#include "platform/Error.h"
#include "platform/IniProfile.h"
#include "store/MainDataModuleUnit.h"
#include "store/OpenFailure.h"
#include "store/ProjectProbe.h"
#include "store/ServerAddress.h"
#include "store/ServerFailure.h"
#include "store/fb/EngineError.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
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
    const std::optional<QSize> s = analysis::parseChartSize(text);
    if (!s) {
        printErr(analysis::badChartSizeText(text));
        return false;
    }
    size = *s;
    return true;
}

// A bound of the period: the day it names, both notations the labs write.
bool parseDayBound(const QString& text, std::optional<int32_t>& day) {
    day = analysis::parseDay(text);
    if (!day)
        printErr(QStringLiteral("Неверная дата \"%1\": нужно ДД.ММ.ГГГГ или ГГГГ-ММ-ДД, например "
                                "31.12.2024 или 2024-12-31")
                     .arg(text));
    return day.has_value();
}

// A limit as typed, with a point or a comma.
bool parseLimit(const QString& text, std::optional<double>& limit, QString& typed) {
    try {
        limit = analysis::parseLimitValue(text);
        typed = text;
        return true;
    } catch (const zor::Error& e) {
        printErr(e.text());
        return false;
    }
}

// What every value-taking option is called, shown as and does; the switches --help and
// --version are the command line's own (readCommandLine).
struct Option {
    const char* name;
    const char* valueName;                                // UTF-8; nullptr for a switch
    const char* help;                                     // UTF-8
    bool (*parse)(const QString& value, Arguments& into); // false: the use is wrong (said why)
};

QString g_serverUser; // --user NAME

const Option kOptions[] = {
    {"--unit", "ЕД", "единицы нагрузки: 1 — Н, иначе кгс (по умолчанию 0, кгс)",
     [](const QString& v, Arguments& a) {
         bool ok = false;
         a.unit = v.toInt(&ok);
         if (!ok)
             printErr(QStringLiteral("Неверные единицы \"%1\": нужно целое число, 0 (кгс) или "
                                     "1 (Н)")
                          .arg(v));
         return ok;
     }},
    {"--simulate", "СЦЕНАРИЙ", "прибор, имитированный по файлу сценария, вместо USB",
     [](const QString& v, Arguments& a) {
         a.scenario = v;
         return true;
     }},
    {"--ink", "ЦВЕТ", "цвет изображения снимка экрана (по умолчанию 0, чёрный)",
     [](const QString& v, Arguments& a) { return parseColor(v, a.ink); }},
    {"--background", "ЦВЕТ", "цвет фона снимка экрана (по умолчанию 16777215, белый)",
     [](const QString& v, Arguments& a) { return parseColor(v, a.background); }},
    {"--object", "ОБЪЕКТ", "объект; у chart можно повторять (без него — все объекты)",
     [](const QString& v, Arguments& a) {
         a.objects.append(v);
         return true;
     }},
    {"--size", "ШxВ", "размер графика в пикселях (по умолчанию 1200x800)",
     [](const QString& v, Arguments& a) { return parseSize(v, a.size); }},
    {"--from", "ДАТА", "только результаты с этого дня включительно (ДД.ММ.ГГГГ или ГГГГ-ММ-ДД)",
     [](const QString& v, Arguments& a) { return parseDayBound(v, a.period.fromDay); }},
    {"--to", "ДАТА", "только результаты по этот день включительно (ДД.ММ.ГГГГ или ГГГГ-ММ-ДД)",
     [](const QString& v, Arguments& a) { return parseDayBound(v, a.period.toDay); }},
    // Switches: no value name.
    {"--lines", nullptr, "соединять точки графика линиями (по умолчанию только точки)",
     [](const QString&, Arguments& a) { return a.lines = true; }},
    {"--histogram", nullptr, "гистограмма нагрузок одного объекта (--object) вместо графика",
     [](const QString&, Arguments& a) { return a.histogram = true; }},
    {"--control", nullptr, "контрольная карта одного объекта (--object) вместо графика",
     [](const QString&, Arguments& a) { return a.control = true; }},
    {"--low", "ЧИСЛО", "нижний предел объекта в единицах --unit (точка или запятая)",
     [](const QString& v, Arguments& a) { return parseLimit(v, a.low, a.lowText); }},
    {"--high", "ЧИСЛО", "верхний предел объекта в единицах --unit (точка или запятая)",
     [](const QString& v, Arguments& a) { return parseLimit(v, a.high, a.highText); }},
    {"--clear", nullptr, "убрать оба предела объекта",
     [](const QString&, Arguments& a) {
         a.clear = true;
         return true;
     }},
    {"--read-only", nullptr, "у grant: права только на чтение проекта",
     [](const QString&, Arguments& a) { return a.readOnly = true; }},
    {"--format", "tsv|csv|json",
     "вывод list, stats, limits, verdicts: tsv (по умолчанию), csv или json",
     [](const QString& v, Arguments& a) {
         const std::optional<Format> format = formatNamed(v);
         if (!format)
             printErr(QStringLiteral("Неверный формат \"%1\": нужно tsv, csv или json").arg(v));
         a.format = format.value_or(Format::Tsv);
         return format.has_value();
     }},
    {"--user", "ИМЯ", "пользователь сервера для проекта на сервере (иначе ISC_USER)",
     [](const QString& v, Arguments&) {
         g_serverUser = v;
         if (v.isEmpty())
             printErr(QStringLiteral("Пустое имя пользователя в --user."));
         return !v.isEmpty();
     }},
};

const Option* findOption(const QString& name) {
    for (const Option& o : kOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

// What a synopsis such as "ПРОЕКТ ФАЙЛ [--unit ЕД] [--histogram | --control]" asks for.
struct Synopsis {
    QStringList required; // the arguments' names, in order
    QStringList options;
    QStringList repeatable; // options written "[--name VALUE]..."
    QStringList mandatory;  // options written "--name VALUE", without brackets
};

// A bracketed group is optional: "[--name VALUE]", "[--name]", "[--a | --b]" (either, the
// command says whether both), "[--name VALUE]..." (repeated); "--name VALUE" without brackets
// must be given; any other word is an argument.
Synopsis readSynopsis(const char* text) {
    static const QRegularExpression part(
        QStringLiteral("\\[([^\\]]*)\\](\\.\\.\\.)?|(--\\S+) \\S+|(\\S+)"));
    Synopsis s;
    for (QRegularExpressionMatchIterator it = part.globalMatch(QString::fromUtf8(text));
         it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(3).isEmpty()) {
            s.options.append(m.captured(3));
            s.mandatory.append(m.captured(3));
            continue;
        }
        if (!m.captured(4).isEmpty()) {
            s.required.append(m.captured(4));
            continue;
        }
        for (const QString& choice : m.captured(1).split(QStringLiteral(" | "))) {
            const QString name = choice.trimmed().section(QLatin1Char(' '), 0, 0);
            s.options.append(name);
            if (!m.captured(2).isEmpty())
                s.repeatable.append(name);
        }
    }
    return s;
}

QCommandLineOption helpOption() {
    return QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
}

QCommandLineOption versionOption() {
    return QCommandLineOption(QStringLiteral("version"));
}

// The first argument (before "--") that names one of the options the parser did not know, as
// it was written.
QString firstUnknownOption(const QStringList& args, const QStringList& unknown) {
    for (const QString& arg : args) {
        if (arg == QLatin1String("--"))
            break;
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        const qsizetype dashes = name.startsWith(QLatin1String("--")) ? 2 : 1;
        if (name.startsWith('-') && unknown.contains(name.mid(dashes)))
            return name;
        // "-xy" is read as the switches -x and -y.
        if (dashes == 1)
            for (QChar c : name.mid(1))
                if (unknown.contains(QString(c)))
                    return QStringLiteral("-") + c;
    }
    return QStringLiteral("--") + unknown.value(0);
}

} // namespace

std::optional<CommandLine> readCommandLine(const QStringList& args) {
    QCommandLineParser parser;
    parser.addOption(helpOption());
    parser.addOption(versionOption());
    for (const Option& o : kOptions)
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(o.name + 2), QString(),
                               o.valueName ? QString::fromUtf8(o.valueName) : QString()));
    // parse(), not process(): a wrong use is ours to report, in Russian and with status 64.
    if (!parser.parse(QStringList{QStringLiteral("zor-tool")} + args)) {
        const QStringList unknown = parser.unknownOptionNames();
        printErr(unknown.isEmpty() ? parser.errorText()
                                   : QStringLiteral("Неизвестный параметр \"%1\".")
                                         .arg(firstUnknownOption(args, unknown)));
        return std::nullopt;
    }
    CommandLine line;
    line.help = parser.isSet(helpOption());
    line.version = parser.isSet(versionOption());
    line.positional = parser.positionalArguments();
    // Each option in the order given, with its values in order where one is repeated.
    QHash<QString, int> taken;
    for (const QString& name : parser.optionNames()) {
        if (name == QLatin1String("h") || name == QLatin1String("help") ||
            name == QLatin1String("version"))
            continue;
        const int i = taken[name]++;
        line.options.append({QStringLiteral("--") + name, parser.values(name).value(i)});
    }
    return line;
}

std::optional<Arguments> parseArguments(const char* synopsis, const CommandLine& line) {
    const Synopsis allowed = readSynopsis(synopsis);
    Arguments parsed;
    std::set<QString> given;
    for (const auto& [name, value] : line.options) {
        const bool user = name == QLatin1String("--user");
        if (!user && !allowed.options.contains(name)) {
            printErr(QStringLiteral("Команда %1 не принимает параметр \"%2\".")
                         .arg(line.positional.value(0), name));
            return std::nullopt;
        }
        if (!given.insert(name).second && !allowed.repeatable.contains(name)) {
            printErr(QStringLiteral("Параметр \"%1\" задан дважды.").arg(name));
            return std::nullopt;
        }
        if (!findOption(name)->parse(value, parsed))
            return std::nullopt;
    }
    if (parsed.period.isReversed()) {
        printErr(QStringLiteral("Дата --from позже даты --to: в таком периоде нет ни одного дня."));
        return std::nullopt;
    }
    for (const QString& name : allowed.mandatory)
        if (!given.count(name)) {
            printErr(QStringLiteral("Не задан параметр %1.").arg(name));
            return std::nullopt;
        }
    parsed.required = line.positional.mid(1);
    const qsizetype count = parsed.required.size(), wanted = allowed.required.size();
    if (count < wanted) {
        printErr(QStringLiteral("Не хватает аргумента %1.").arg(allowed.required[count]));
        return std::nullopt;
    }
    if (count > wanted) {
        printErr(QStringLiteral("Лишний аргумент \"%1\".").arg(parsed.required[wanted]));
        return std::nullopt;
    }
    return parsed;
}

QString optionsHelp() {
    QString text;
    const auto add = [&](const QString& left, const char* help) {
        text += QStringLiteral("  %1 %2\n").arg(left.leftJustified(22), QString::fromUtf8(help));
    };
    for (const Option& o : kOptions)
        add(o.valueName ? QLatin1String(o.name) + ' ' + QString::fromUtf8(o.valueName)
                        : QString::fromLatin1(o.name),
            o.help);
    add(QStringLiteral("-h, --help"), "эта справка");
    add(QStringLiteral("--version"), "версия программы");
    return text;
}

namespace {
// The terminal as it was before the password prompt turned its echo off.
termios g_savedTerminal{};
std::atomic<bool> g_echoOff{false};
} // namespace

void restoreTerminal() noexcept {
    if (g_echoOff.exchange(false))
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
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
        if (::tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
            termios noEcho = g_savedTerminal;
            noEcho.c_lflag &= ~tcflag_t(ECHO);
            g_echoOff.store(true);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
        }
        char line[512] = {};
        if (std::fgets(line, sizeof line, stdin))
            password = QByteArray(line).chopped(QByteArray(line).endsWith('\n') ? 1 : 0);
        restoreTerminal();
        std::fputs("\n", stderr);
        std::memset(line, 0, sizeof line);
    }
    if (password.isEmpty()) {
        printErr(QStringLiteral("Не задан пароль сервера: ISC_PASSWORD или ввод с терминала."));
        return false;
    }
    store.setServerLogin(user.toUtf8(), password);
    store.setServerWireCryptRequired(store::wireCryptRequired(store::wireCryptSetting()));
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
        printFailure(platform::projectOpenFailedText(), opened.kind, opened.details, file);
    else {
        for (const QString& warning : store.openWarnings())
            printErr(warning);
        if (const QString missing = store.unreadableTablesText(); !missing.isEmpty())
            printErr(missing); // a server user without rights on some of its tables
    }
    return opened.passed;
}

void printFailure(const QString& text, TMainDataModule::OpenFailure kind, const QString& details,
                  const QString& project) {
    QString lines = text;
    for (const QString& line : {store::openFailureReason(kind, project), details})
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
        printErr(errorText(e));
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
    if (isStandardOutput(out))
        return;
    if (target.exists() && target.canonicalFilePath() == QFileInfo(project).canonicalFilePath())
        throw zor::Error(QStringLiteral("Не удалось создать файл \"%1\". %2")
                             .arg(target.absoluteFilePath(), reason));
}

QString errorText(const zor::Error& e) {
    // A server that went away is said in Russian first; the engine's words follow.
    const auto* engine = dynamic_cast<const fb::EngineError*>(&e);
    if (engine && store::linkLost(*engine) &&
        !e.text().startsWith(QStringLiteral("Связь с сервером")))
        return QStringLiteral("Связь с сервером проекта потеряна.\n") + e.text();
    // The window shows a report file it cannot write as the run-time library's words
    // "Cannot create file "X". REASON"; the tool says them in Russian.
    static const QRegularExpression runTimeText(QStringLiteral("^Cannot create file (\".*\")\\. "));
    static const QRegularExpression standardOutput(QStringLiteral("^Cannot create file \"-\"\\. "));
    return QString(e.text())
        .replace(standardOutput, QStringLiteral("Не удалось записать в стандартный вывод: "))
        .replace(runTimeText, QStringLiteral("Не удалось создать файл \\1. "));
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
