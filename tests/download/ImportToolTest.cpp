/*
 * Runs the built zor-tool program end to end and checks its exit codes and its standard output and
 * error. Each test makes its own temporary directory and creates a project there with the create
 * command. It then feeds the project simulated instrument scenarios written as JSON files, so
 * state passes between runs only through the project file. The tests cover repeat imports that add
 * nothing twice, the exit status and message of each failure, opt-in diagnostics, the usage text
 * on wrong use, interruption by signals, instrument name bytes carried into list and CSV output,
 * and limits with their verdicts.
 */
#include <gtest/gtest.h>

#include "common/ZorToolRun.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

namespace {

// Writes json to a file called name inside dir and returns its path. The file is closed when f
// goes out of scope, before any tool run reads it; a failed open is reported, but the path is
// still returned.
QString writeScenario(const QTemporaryDir& dir, const QString& name, const QByteArray& json) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
    return path;
}

} // namespace

// Imports the same two records twice: the second run finds both already held and adds none.
TEST(ImportTool, ImportsOnceThenFindsEverythingHeld) {
    QTemporaryDir dir;
    const QString project = dir.filePath("p.fdb");
    ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
    const QString scenario = writeScenario(dir, "s.json", R"({"records": [
        {"date": "2026-06-01 12:00:00", "number": 2, "load": 10.5, "rated_load": 500},
        {"date": "2026-06-01 11:00:00", "number": 1, "load": 3, "rated_load": 500}]})");
    ToolRun r = runZorTool({"import", project, "--simulate", scenario});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Standard output gives two counts: the records held by the instrument, then the records added
    // to the project.
    EXPECT_EQ(r.out, QStringLiteral("В памяти прибора: 2\nДобавлено в проект: 2\n"));
    r = runZorTool({"import", project, "--simulate", scenario});
    // The held records are recognised on the second run, so the added count drops to 0.
    EXPECT_EQ(r.out, QStringLiteral("В памяти прибора: 2\nДобавлено в проект: 0\n"));
    r = runZorTool({"list", project});
    // Two lines, one per record, so nothing was duplicated.
    EXPECT_EQ(r.out.count('\n'), 2);
    // The record timed an hour earlier comes first although the scenario lists it second, so the
    // listing follows date and time, not read-out order.
    EXPECT_TRUE(r.out.startsWith("01.06.2026\t11:00:00\t1")) << r.out.toStdString();
}

// Every failure leaves standard output empty, puts its message on standard error and adds nothing
// to the project.
TEST(ImportTool, FailuresGiveTheirMessageAndExitStatus) {
    QTemporaryDir dir;
    const QString project = dir.filePath("p.fdb");
    ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
    struct Case {
        QStringList args;
        int exitCode;
        const char* err;
    };
    // Exit codes by case: 3 when no instrument is attached, 2 for a communication error with its
    // code in the message, 65 for a scenario the simulator rejects (the offending key is named), 1
    // when the project cannot be opened, and 64 for wrong use. All scenario files are written
    // while this array is built, before any run.
    const Case cases[] = {
        {{"import", project, "--simulate",
          writeScenario(dir, "gone.json", R"({"attached": false})")},
         3,
         "Прибор не подключен!"},
        {{"import", project, "--simulate",
          writeScenario(dir, "wrong.json", R"({"data_version": 65538})")},
         2,
         "Ошибка связи 70000001"},
        // A cut tenth record: nothing of the read is added, not even the nine before it.
        {{"import", project, "--simulate",
          writeScenario(dir, "cut.json",
                        R"({"record_count": 20, "short_reply": {"command": 4, "occurrence": 10,
                            "bytes": 0}})")},
         2,
         "Ошибка связи 70000004"},
        {{"import", project, "--simulate",
          writeScenario(dir, "many.json", R"({"record_count": 65537})")},
         2,
         "Ошибка связи 70000002"},
        {{"import", project, "--simulate",
          writeScenario(dir, "bad.json", R"({"records": [{"numbr": 1}]})")},
         65,
         "records[0].numbr"},
        {{"import", dir.filePath("missing.fdb"), "--simulate", dir.filePath("gone.json")},
         1,
         "Не удалось открыть проект!"},
        {{"import"}, 64, "Использование:"},
        {{"import", project, "--simulate"}, 64, "Использование:"},
    };
    // The missing-project case reuses the no-instrument scenario yet expects exit code 1, so the
    // project failure is the one reported.
    for (const Case& c : cases) {
        const ToolRun r = runZorTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        // The message only has to appear somewhere in standard error.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // After all the cases, the cut-record import included, the project is still empty.
    EXPECT_EQ(runZorTool({"list", project}).out, QString()) << "nothing was added";
}

TEST(ImportTool, DiagnosticsGoToStandardErrorOnlyWhenAskedFor) {
    QTemporaryDir dir;
    // The second record has a date that cannot exist, so the read-out log can show how such a date
    // is reported.
    const QString scenario = writeScenario(dir, "s.json", R"({"records": [
        {"date": "2026-06-01 12:00:00", "number": 2}, {"day": 30, "month": 2, "year": 26}]})");
    // Two fresh projects, so both runs add both records and their standard outputs can be
    // compared.
    const QString quietProject = dir.filePath("quiet.fdb"), loggedProject = dir.filePath("log.fdb");
    for (const QString& project : {quietProject, loggedProject})
        ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
    const ToolRun quiet = runZorTool({"import", quietProject, "--simulate", scenario});
    EXPECT_EQ(quiet.exitCode, 0);
    // Under the default logging rules, nothing at all goes to standard error.
    EXPECT_EQ(quiet.err, QString()) << "off by default";

    // LC_ALL=C fixes the locale of the logged run, and QT_LOGGING_RULES switches on debug output
    // for every zor.* category.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    env.insert("QT_LOGGING_RULES", "zor.*.debug=true");
    const ToolRun logged =
        runBuiltProgram("zor-tool", {"import", loggedProject, "--simulate", scenario}, env);
    EXPECT_EQ(logged.exitCode, 0);
    EXPECT_EQ(logged.out, quiet.out) << "standard output stays the tool's own";
    // Each expected line must appear somewhere in standard error; the impossible date is logged as
    // stored, not as its substitute.
    for (const char* line :
         {"zor.usb: attach: instrument", "zor.usb: command 1: 4 bytes out, reply 20 of 20 bytes",
          "zor.usb: command 3: 4 bytes out, reply 0 of 0 bytes, status 00000000",
          "zor.download: information: model reply 8 bytes, data version 65537, 2 results stored",
          "zor.download: record 2 of 2: 2026-02-30 00:00:00",
          "zor.download: worker: ended, status 00000000, complete, 2 results"})
        EXPECT_TRUE(logged.err.contains(QString::fromUtf8(line))) << line << "\n"
                                                                  << logged.err.toStdString();
}

// Every wrong use must exit with 64, write nothing to standard output and end standard error with
// the exact usage text.
TEST(ZorToolUse, UsageListsEveryCommandAndWrongUseExits64) {
    // The full usage text, compared character for character.
    const QString usage = QStringLiteral(
        "Использование:\n"
        "  zor-tool create ПРОЕКТ\n"
        "  zor-tool check ПРОЕКТ\n"
        "  zor-tool list ПРОЕКТ [--unit ЕД] [--format tsv|csv|json]\n"
        "  zor-tool import ПРОЕКТ [--simulate СЦЕНАРИЙ]\n"
        "  zor-tool export-csv ПРОЕКТ ФАЙЛ [--unit ЕД]\n"
        "  zor-tool export-pdf ПРОЕКТ ФАЙЛ [--unit ЕД]\n"
        "  zor-tool screenshot ФАЙЛ [--simulate СЦЕНАРИЙ] [--ink ЦВЕТ] [--background ЦВЕТ]\n"
        "  zor-tool stats ПРОЕКТ [--unit ЕД] [--from ДАТА] [--to ДАТА] [--format tsv|csv|json]\n"
        "  zor-tool chart ПРОЕКТ ФАЙЛ [--unit ЕД] [--object ОБЪЕКТ]... [--size ШxВ] [--from ДАТА] "
        "[--to ДАТА] [--lines] [--histogram | --control]\n"
        "  zor-tool limits ПРОЕКТ [--object ОБЪЕКТ] [--low ЧИСЛО] [--high ЧИСЛО] [--clear] "
        "[--unit ЕД] [--format tsv|csv|json]\n"
        "  zor-tool verdicts ПРОЕКТ [--unit ЕД] [--format tsv|csv|json]\n"
        "  zor-tool certificate ПРОЕКТ ФАЙЛ --object ОБЪЕКТ [--unit ЕД] [--from ДАТА] [--to "
        "ДАТА]\n"
        "  zor-tool grant ПРОЕКТ ПОЛЬЗОВАТЕЛЬ [--read-only]\n"
        "  zor-tool --help | --version\n"
        "Любая команда принимает и --user ИМЯ (проект на сервере). Справка: zor-tool --help\n");
    // Each is wrong by its synopsis: a missing or extra argument, an option the command does
    // not take or gives twice, an option without its value, a value that is not one.
    const QStringList wrong[] = {
        {},
        {"frobnicate"},
        {"create"},
        {"check", "a.fdb", "b.fdb"},
        {"list", "a.fdb", "--unit"},
        {"list", "a.fdb", "--unit", "kgf"},
        {"list", "a.fdb", "--unit", "1", "--unit", "0"},
        {"list", "a.fdb", "--simulate", "s.json"},
        {"import", "a.fdb", "--unit", "1"},
        {"import", "a.fdb", "--simulate", "s.json", "--simulate", "s.json"},
        {"export-csv", "a.fdb"},
        {"screenshot", "a.bmp", "--background"},
        {"limits", "a.fdb", "--low", "1"},
        {"limits", "a.fdb", "--object", "A", "--low", "ten"},
        {"limits", "a.fdb", "--object", "A", "--clear", "--high", "1"},
        {"limits", "a.fdb", "--clear=1"},
        {"verdicts", "a.fdb", "--object", "A"},
        {"list", "a.fdb", "--format", "xml"},
        {"stats", "a.fdb", "--format", "JSON"},
        {"check", "a.fdb", "--format", "csv"},
        {"chart", "a.fdb", "c.png", "|"}, // "[--histogram | --control]" asks for no argument
        {"certificate", "a.fdb", "c.pdf"},
        {"certificate", "a.fdb", "--object", "A"},
        {"certificate", "a.fdb", "c.pdf", "--object", "A", "--object", "B"},
    };
    for (const QStringList& args : wrong) {
        const ToolRun r = runZorTool(args);
        EXPECT_EQ(r.exitCode, 64) << args.join(' ').toStdString();
        // The line that says what is wrong, then the usage; nothing before it without arguments.
        const QString why = args.isEmpty() ? QString() : r.err.section('\n', 0, 0) + '\n';
        // The first line's wording is not checked; everything after it must be exactly the usage.
        // With no arguments, standard error is the usage alone.
        EXPECT_EQ(r.err, why + usage) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A signal during a long read-out must end the tool within seconds, with its own message and exit
// code, and must leave the project unchanged.
TEST(ImportTool, AnInterruptStopsTheReadOutAndLeavesTheProjectAsItWas) {
    QTemporaryDir dir;
    const QString project = dir.filePath("p.fdb");
    ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
    // One record is imported first, so the project has a known content of one line to check
    // afterwards.
    const QString one = writeScenario(dir, "one.json", R"({"records": [{"number": 1}]})");
    ASSERT_EQ(runZorTool({"import", project, "--simulate", one}).exitCode, 0);
    // The longest read-out there is, slowed to over a minute: the signal comes well before its
    // end.
    const QString huge = writeScenario(dir, "huge.json", R"({"record_count": 65536,
        "reply_delay_ms": 1,
        "records": [{"date": "2026-06-01 12:00:00", "number": 2}]})");
    // Both signals are expected to be handled the same way.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QProcess tool;
        // Started as a child process with the tool's environment, so the test can signal it by
        // process id.
        tool.setProcessEnvironment(zorToolEnvironment());
        tool.start(builtProgram(QStringLiteral("zor-tool")),
                   {"import", project, "--simulate", huge});
        ASSERT_TRUE(tool.waitForStarted());
        QThread::msleep(1500); // well into the read-out
        ::kill(static_cast<pid_t>(tool.processId()), signal);
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(tool.waitForFinished(10000)) << "the signal did not end the import";
        // The tool must finish within 4 seconds of the signal; the 10-second wait only bounds a
        // hang.
        EXPECT_LT(timer.elapsed(), 4000);
        // NormalExit means the tool caught the signal and exited by itself rather than being
        // killed by it.
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        // The exit code follows the shell convention of 128 plus the signal number: 130 for SIGINT
        // and 143 for SIGTERM on Linux.
        EXPECT_EQ(tool.exitCode(), 128 + signal);
        // Standard error holds exactly one message, saying the read-out was interrupted and the
        // project left unchanged.
        EXPECT_EQ(QString::fromUtf8(tool.readAllStandardError()),
                  QStringLiteral("Чтение из прибора прервано, проект не изменён.\n"));
        EXPECT_TRUE(tool.readAllStandardOutput().isEmpty());
        const ToolRun list = runZorTool({"list", project});
        EXPECT_EQ(list.exitCode, 0) << "the project is whole and free";
        // Still one line: the interrupted import added nothing.
        EXPECT_EQ(list.out.count('\n'), 1) << list.out.toStdString();
    }
}

// The instrument's name bytes through the real worker to every output a script reads: names
// that differ only in their last letter stay apart, a ";" and a quote are quoted in the CSV.
TEST(ImportTool, ExactNamesFromTheInstrumentReachListAndCsv) {
    QTemporaryDir dir;
    const QString project = dir.filePath("p.fdb");
    ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
    // The first two names differ only in their last byte; the third holds the separators the CSV
    // has to quote.
    const QString scenario = writeScenario(dir, "s.json", R"({"records": [
        {"date": "2026-06-01 11:00:00", "number": 1, "load": 3, "rated_load": 500,
         "name_hex": "D9D9D9D9D9D9D9D9D9D9D9D9D9D9C6"},
        {"date": "2026-06-01 11:00:00", "number": 2, "load": 4, "rated_load": 500,
         "name_hex": "D9D9D9D9D9D9D9D9D9D9D9D9D9D9DF"},
        {"date": "2026-06-01 11:00:00", "number": 3, "load": 5, "rated_load": 500,
         "name_hex": "C13B22E027"}]})");
    ASSERT_EQ(runZorTool({"import", project, "--simulate", scenario}).exitCode, 0);
    const ToolRun list = runZorTool({"list", project});
    // In the listing, names appear as text and each load has four decimals followed by a space.
    EXPECT_EQ(list.out, QStringLiteral("01.06.2026\t11:00:00\t1\tЩЩЩЩЩЩЩЩЩЩЩЩЩЩЖ\t3.0000 \n"
                                       "01.06.2026\t11:00:00\t2\tЩЩЩЩЩЩЩЩЩЩЩЩЩЩЯ\t4.0000 \n"
                                       "01.06.2026\t11:00:00\t3\tБ;\"а'\t5.0000 \n"));
    // Exporting to "-" writes the CSV to standard output, which is compared as raw bytes.
    const ToolRun csv = runZorTool({"export-csv", project, "-"});
    EXPECT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    // Fourteen copies of the byte the first two names share, ahead of the last byte in which they
    // differ.
    const QByteArray shch(14, '\xD9');
    // The CSV carries the stored name bytes unchanged between semicolon separators.
    EXPECT_TRUE(csv.outBytes.contains(";1;" + shch + "\xC6;")) << csv.outBytes.toStdString();
    EXPECT_TRUE(csv.outBytes.contains(";2;" + shch + "\xDF;"));
    // A name containing a semicolon and a double quote is wrapped in double quotes, with the inner
    // quote doubled.
    EXPECT_TRUE(csv.outBytes.contains(";3;\"\xC1;\"\"\xE0'\";"));
    // Read again: nothing is added twice, the names stay.
    const ToolRun again = runZorTool({"import", project, "--simulate", scenario});
    EXPECT_TRUE(again.out.endsWith(QStringLiteral("Добавлено в проект: 0\n")));
    // The listing is identical to the one before the repeat import.
    EXPECT_EQ(runZorTool({"list", project}).out, list.out);
}

// Limits set, kept and cleared through zor-tool, and the verdicts at, just inside and just
// beyond each bound, with the limits entered in either unit and the loads shown in either.
TEST(LimitsTool, VerdictsAtAndBeyondEachBoundInBothUnits) {
    QTemporaryDir dir;
    const QString project = dir.filePath("p.fdb");
    ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
    // "Стропа": 9.999, 10, 10.001, 19.99, 20, 20.01 kgf; then an object without limits.
    QByteArray records;
    // Loads just below, at and just above 10, and just below, at and just above 20, all for the
    // same object.
    const char* const loads[] = {"9.999", "10", "10.001", "19.99", "20", "20.01"};
    for (int i = 0; i < 6; ++i)
        records += QByteArray(R"({"date": "2026-06-01 11:00:00", "rated_load": 500, )") +
                   R"("name_hex": "D1F2F0EEEFE0", "number": )" + QByteArray::number(i + 1) +
                   ", \"load\": " + loads[i] + "},";
    // A seventh record under another name, which never gets limits.
    records += R"({"date": "2026-06-01 11:00:00", "number": 7, "load": 100, "name": "Hook"})";
    ASSERT_EQ(runZorTool({"import", project, "--simulate",
                          writeScenario(dir, "s.json", "{\"records\": [" + records + "]}")})
                  .exitCode,
              0);
    // Runs verdicts in the given unit; every line must have six tab-separated fields. The sixth
    // field of each line is joined with '|', so seven records give seven entries and six
    // separators.
    const auto verdicts = [&](const char* unit) {
        const ToolRun r = runZorTool({"verdicts", project, "--unit", unit});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList column;
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
            EXPECT_EQ(line.count('\t'), 5) << line.toStdString();
            column << line.section('\t', 5);
        }
        return column.join('|');
    };
    // Runs limits with the extra arguments and returns the exit code, a space, then standard
    // output and error run together; a silent success gives "0 ".
    const auto limits = [&](QStringList args) {
        const ToolRun r = runZorTool(QStringList{"limits", project} + args);
        return QString::number(r.exitCode) + ' ' + r.out + r.err;
    };
    // Without limits, every verdict is empty.
    EXPECT_EQ(verdicts("0"), QStringLiteral("||||||"));
    // No limits are listed yet.
    EXPECT_EQ(limits({}), QStringLiteral("0 "));

    // Bounds are inclusive: 10 and 20 pass, 9.999 and 20.01 fail, and the object without limits
    // keeps an empty verdict.
    const QString byBounds = QStringLiteral("Не годен|Годен|Годен|Годен|Годен|Не годен|");
    // In kilogram-force, one bound at a time: the other stays.
    EXPECT_EQ(limits({"--object", "Стропа", "--low", "10"}), QStringLiteral("0 "));
    // A decimal comma is accepted as well as a point.
    EXPECT_EQ(limits({"--object", "Стропа", "--high", "20,0"}), QStringLiteral("0 "));
    // The high bound entered as "20,0" is listed as 20, so the expected text drops the ",0".
    EXPECT_EQ(limits({}), QStringLiteral("0 Стропа\t10\t20,0\n").replace(",0", ""));
    EXPECT_EQ(verdicts("0"), byBounds);
    // The unit changes only how loads are shown, not the verdicts.
    EXPECT_EQ(verdicts("1"), byBounds);
    // Refused: nothing changes.
    EXPECT_EQ(limits({"--object", "Стропа", "--low", "30"}),
              QStringLiteral("1 Нижний предел больше верхнего\n"));
    // An object the project does not hold is refused the same way.
    EXPECT_EQ(limits({"--object", "Канат", "--low", "1"}),
              QStringLiteral("1 Объекта \"Канат\" нет в проекте\n"));
    // The limits are unchanged after both refusals, here listed in newtons: 10 kgf is 98.0665 N,
    // shown as 98.066, and 20 kgf is 196.133 N, shown as 196.13.
    EXPECT_EQ(limits({"--unit", "1"}), QStringLiteral("0 Стропа\t98.066\t196.13\n"));

    // In newtons, as the grid shows the loads of 10 and 20 kgf: those pass, the neighbours fail.
    EXPECT_EQ(limits({"--object", "Стропа", "--clear"}), QStringLiteral("0 "));
    EXPECT_EQ(verdicts("0"), QStringLiteral("||||||"));
    // Both bounds set in newtons in one call, one written with a comma and one with a point.
    EXPECT_EQ(limits({"--object", "Стропа", "--unit", "1", "--low", "98,066", "--high", "196.13"}),
              QStringLiteral("0 "));
    // The newton values read back as entered.
    EXPECT_EQ(limits({"--unit", "1"}), QStringLiteral("0 Стропа\t98.066\t196.13\n"));
    // The verdicts are the same as with the kgf bounds, even though 196.13 N is slightly below 20
    // kgf.
    EXPECT_EQ(verdicts("0"), byBounds);
    EXPECT_EQ(verdicts("1"), byBounds);
}
