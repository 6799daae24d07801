#include "Commands.h"
#include "store/EngineEnvironment.h"

#include "about/VersionResource.h"
#include "platform/AtomicFile.h"
#include "platform/ExeFolder.h"
#include "platform/QtRussian.h"

#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace zortool {

namespace {

// One row per command, in the order the usage lists them.
const Command kCommands[] = {
    {"create", "ПРОЕКТ", "создать новый пустой проект (файл не должен существовать)", cmdCreate},
    {"check", "ПРОЕКТ", "открыть проект с проверкой, как программа, и закрыть", cmdCheck},
    {"list", "ПРОЕКТ [--unit ЕД] [--format tsv|csv|json]",
     "вывести результаты в порядке таблицы (через табуляцию, CSV или JSON)", cmdList},
    {"import", "ПРОЕКТ [--simulate СЦЕНАРИЙ]",
     "считать результаты из прибора и добавить новые в проект", cmdImport},
    {"export-csv", "ПРОЕКТ ФАЙЛ [--unit ЕД]", "сохранить отчёт в CSV, как окно просмотра",
     cmdExportCsv},
    {"export-pdf", "ПРОЕКТ ФАЙЛ [--unit ЕД]", "сохранить печатный отчёт в PDF", cmdExportPdf},
    {"screenshot", "ФАЙЛ [--simulate СЦЕНАРИЙ] [--ink ЦВЕТ] [--background ЦВЕТ]",
     "снять экран прибора в файл BMP", cmdScreenshot},
    {"stats", "ПРОЕКТ [--unit ЕД] [--from ДАТА] [--to ДАТА] [--format tsv|csv|json]",
     "вывести статистику по объектам, как страница «Анализ»", cmdStats},
    {"chart",
     "ПРОЕКТ ФАЙЛ [--unit ЕД] [--object ОБЪЕКТ]... [--size ШxВ] [--from ДАТА] [--to ДАТА] "
     "[--lines] [--histogram | --control]",
     "нарисовать график нагрузки в PNG или SVG", cmdChart},
    {"limits",
     "ПРОЕКТ [--object ОБЪЕКТ] [--low ЧИСЛО] [--high ЧИСЛО] [--clear] [--unit ЕД]"
     " [--format tsv|csv|json]",
     "вывести пределы объектов или задать (убрать) пределы объекта и сохранить", cmdLimits},
    {"verdicts", "ПРОЕКТ [--unit ЕД] [--format tsv|csv|json]",
     "вывести результаты с оценкой «Годен» / «Не годен»", cmdVerdicts},
    {"certificate", "ПРОЕКТ ФАЙЛ --object ОБЪЕКТ [--unit ЕД] [--from ДАТА] [--to ДАТА]",
     "выдать протокол испытаний объекта в PDF со следующим номером", cmdCertificate},
    {"grant", "ПРОЕКТ ПОЛЬЗОВАТЕЛЬ [--read-only]",
     "дать пользователю сервера права на все таблицы проекта на сервере", cmdGrant},
};

constexpr char kCommonNote[] =
    "Любая команда принимает и --user ИМЯ (проект на сервере). Справка: zor-tool --help";

QString synopsisLines() {
    QString text;
    for (const Command& c : kCommands)
        text += QStringLiteral("  zor-tool %1 %2\n")
                    .arg(QLatin1String(c.name), QString::fromUtf8(c.synopsis));
    return text + QStringLiteral("  zor-tool --help | --version\n");
}

// The full usage on standard error: a use that is wrong, or none at all.
int usage() {
    std::fputs(("Использование:\n" + synopsisLines() + QString::fromUtf8(kCommonNote) + '\n')
                   .toUtf8()
                   .constData(),
               stderr);
    return kExitUsage;
}

int help() {
    QString commands;
    for (const Command& c : kCommands)
        commands +=
            QStringLiteral("  %1 %2\n")
                .arg(QString::fromLatin1(c.name).leftJustified(12), QString::fromUtf8(c.summary));
    printOut(QStringLiteral(
                 "zor-tool — работа с проектами и прибором ЗОР-1.0 из командной строки.\n\n"
                 "Использование:\n%1\nКоманды:\n%2\nПараметры:\n%3\n"
                 "Значение параметра можно дать и через «=»: --unit=1. После «--» параметров нет,\n"
                 "только аргументы. ФАЙЛ «-» — стандартный вывод; ФАЙЛ, не являющийся обычным\n"
                 "файлом (канал FIFO, /dev/stdout), пишется потоком и не заменяется.\n"
                 "ПРОЕКТ — файл проекта или проект на сервере: УЗЕЛ[/ПОРТ]:ПУТЬ; пароль сервера\n"
                 "берётся из ISC_PASSWORD или вводится с терминала.\n\n"
                 "Коды завершения: 0 — успех; 1 — ошибка (проект, файл); 2 — ошибка связи\n"
                 "с прибором; 3 — прибор не подключен; 64 — неверный вызов; 65 — неверный\n"
                 "файл сценария; 130, 143 — команда прервана сигналом (Ctrl+C, SIGTERM).\n"
                 "Подробно: man zor-tool")
                 .arg(synopsisLines(), commands, optionsHelp()));
    return 0;
}

// The version as the About box shows it: from the version resource this executable carries.
int version() {
    const std::optional<about::VersionBlock> block =
        about::readVersionBlock(platform::executablePath());
    QString product, number;
    if (!block || !about::GetVersionValue(*block, QStringLiteral("FileVersion"), number)) {
        printErr(QStringLiteral("В файле программы нет сведений о версии."));
        return 1;
    }
    about::GetVersionValue(*block, QStringLiteral("ProductName"), product);
    printOut(QStringLiteral("zor-tool (%1) %2").arg(product, number));
    return 0;
}

int run(const QStringList& args) {
    if (args.isEmpty())
        return usage();
    const std::optional<CommandLine> line = readCommandLine(args);
    if (!line)
        return usage();
    if (line->help)
        return help();
    if (line->version)
        return version();
    if (line->positional.isEmpty())
        return wrongUse(QStringLiteral("Не указана команда."));
    const QString name = line->positional.first();
    for (const Command& c : kCommands) {
        if (name != QLatin1String(c.name))
            continue;
        const std::optional<Arguments> parsed = parseArguments(c.synopsis, *line);
        return parsed ? c.run(*parsed) : usage();
    }
    return wrongUse(QStringLiteral("Неизвестная команда \"%1\".").arg(name));
}

// What escapes a command (the help or the version that standard output would not take) is told
// and fails the run; it never ends the process past main.
int runTelling(const QStringList& args) {
    try {
        return run(args);
    } catch (const zor::Error& e) {
        printErr(e.text());
        return 1;
    }
}

// Qt reads every argument as UTF-8, and the engine takes file names in UTF-8 too: an argument
// in another encoding (a Windows-1251 terminal's, say) would name another file, or collide
// with one. It is refused before anything is opened.
bool argumentsAreUtf8(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg.isValidUtf8())
            continue;
        QString shown;
        for (char c : arg)
            shown += c > 0x20 && c < 0x7F
                         ? QString(QLatin1Char(c))
                         : QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
        printErr(QStringLiteral("Аргумент \"%1\" записан не в UTF-8: такое имя нельзя передать без "
                                "искажения, и можно было бы открыть или перезаписать другой файл. "
                                "Запустите zor-tool в локали UTF-8 (например, LC_ALL=C.UTF-8).")
                     .arg(shown));
        return false;
    }
    return true;
}

// Qt's notes about the missing runtime folder of a display-less run are not ours to print,
// nor is Qt's own debug output; the zor.* categories pass when QT_LOGGING_RULES enables them.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    const bool ours = context.category && qstrncmp(context.category, "zor.", 4) == 0;
    if (!ours && (type == QtDebugMsg || msg.startsWith(QLatin1String("QStandardPaths:"))))
        return;
    const QString line = ours ? QLatin1String(context.category) + QLatin1String(": ") + msg : msg;
    std::fputs((line + '\n').toLocal8Bit().constData(), stderr);
}

constexpr char kInterruptedText[] =
    "Команда прервана сигналом; несохранённые изменения в проект не записаны.\n";

// SIGINT or SIGTERM ends the command at any moment with 128 + the signal, as a shell expects.
// What the project committed stays and what it did not is undone by the engine at the next
// open; no temporary output file is left. Installed before anything else: the engine takes
// both signals over when it first opens a project and calls the handler it found first (its
// own would only shut the engine under the running command).
void endOnSignal(int signal) {
    platform::removeUnfinishedOutputs();
    restoreTerminal();
    [[maybe_unused]] const ssize_t told =
        ::write(STDERR_FILENO, kInterruptedText, sizeof kInterruptedText - 1);
    ::_exit(128 + signal);
}

void endOnTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = endOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM})
        ::sigaction(signal, &action, nullptr);
    // A reader that went away is a failed write the command reports, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int wrongUse(const QString& why) {
    printErr(why);
    return usage();
}

} // namespace zortool

int main(int argc, char** argv) {
    zortool::endOnTerminationSignals();
    if (!zortool::argumentsAreUtf8(argc, argv))
        return 1;
    qInstallMessageHandler(zortool::quietHandler);
    // Fonts and painting for the PDF and the bitmap need a GUI application, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // also sets the process locale (Cyrillic paths)
    platform::installQtRussian(app); // Qt's file errors and the parser's messages
    store::prepareEngineEnvironment();
    return zortool::finishOutput(zortool::runTelling(app.arguments().mid(1)));
}
