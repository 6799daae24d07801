/*
 * Exercises the Export and Print report commands through their modal preview, and the command-line
 * tool in separate processes, against projects built by the fixture. onPreview must be set up
 * before a command runs: the command blocks in the preview's modal loop, and only a queued timer
 * can then reach the preview, run the test's checks and close it. The tests cover the preview's
 * buttons and page counts, saved CSV and PDF bytes against the reference files, error texts, and
 * the store's control bracket being closed again even after a failure. They also check that no
 * output replaces a project or, on failure, an older file, and that the tool's forward reading
 * gives what the dataset gives.
 */
#include "ProjectFixture.h"
#include "common/FileSizeLimit.h"
#include "platform/Error.h"
#include "report/CsvExport.h"
#include "report/MeasurementReport.h"
#include "report/ReportCommands.h"
#include "report/ReportPreviewForm.h"
#include "report/ResultRowSource.h"
#include "store/ProjectConnection.h"
#include "store/ResultCursor.h"
#include "store/ResultDataSet.h"
#include "ui/ScriptedMessages.h"

#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <functional>

using namespace report;

namespace {

// Reads a reference file from the test data folder. REPORT_TEST_DATA is a string literal joined to
// the pattern at compile time.
QByteArray expected(const char* name) {
    return readFile(QStringLiteral(REPORT_TEST_DATA "/%1").arg(QLatin1String(name)));
}

// Runs `check` on the preview once it is shown modally, then closes it with its exit button.
void onPreview(std::function<void(ReportPreviewForm&)> check, bool* seen) {
    // A zero-delay timer fires only once the event loop runs, which here is the modal loop the
    // command has entered. If no preview is active yet, the call queues itself again, so it keeps
    // polling each pass until one appears.
    QTimer::singleShot(0, [check, seen] {
        auto* form = qobject_cast<ReportPreviewForm*>(QApplication::activeModalWidget());
        if (!form)
            return onPreview(check, seen);
        *seen = true;
        check(*form);
        // Closing the preview ends its modal loop, which lets the command return to the test.
        form->findChild<QAction*>("ExitAction")->trigger();
    });
}

using Command = void (*)(QWidget*, TMainDataModule&, int32_t);

// The Export command without a project file: the save dialog starts where it would.
void exportCommand(QWidget* owner, TMainDataModule& store, int32_t loadUnit) {
    // Gives ExportActionExecute the same signature as PrintReportActionExecute, so both fit one
    // case table. No project path is passed.
    ExportActionExecute(owner, store, loadUnit, QString());
}

} // namespace

class ReportCommands : public ProjectFixture {};

// Both commands run over the same 60 results, and both lay them out on two pages.
TEST_F(ReportCommands, EachModeShowsItsButtonsAndLeavesTheStoreAsFound) {
    struct Case {
        Command command;
        bool save, print;
        int pages;
    };
    numberedProject(60);
    for (Case c :
         {Case{exportCommand, true, false, 2}, Case{PrintReportActionExecute, false, true, 2}}) {
        bool seen = false;
        // Must be queued before the command is called, because the command does not return until
        // the preview closes.
        onPreview(
            [&](ReportPreviewForm& f) {
                EXPECT_TRUE(f.isModal());
                EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
                EXPECT_EQ(f.hasAction("SaveAction"), c.save);
                EXPECT_EQ(f.hasAction("PrintAction"), c.print);
                EXPECT_TRUE(f.findChild<QWidget*>("ZoomBox"));
                EXPECT_EQ(f.pageCount(), c.pages);
                EXPECT_EQ(f.currentPage(), 0);
                QScrollArea* area = f.findChild<QScrollArea*>();
                // The page is zoomed to fit the viewport's width, with a tolerance of 40 pixels.
                EXPECT_NEAR(area->widget()->width(), area->viewport()->width(), 40)
                    << "zoomed to the page width";
                // While the preview is open, the command keeps the store's controls disabled.
                EXPECT_FALSE(store.ControlsEnabled()) << "the update bracket is open";
                f.findChild<QAction*>("NextPageAction")->trigger();
                EXPECT_EQ(f.currentPage(), 1);
            },
            &seen);
        // Null owner and load unit 0.
        c.command(nullptr, store, 0);
        EXPECT_TRUE(seen);
        EXPECT_TRUE(store.ControlsEnabled());
        // Rows are zero-based, so 59 is the last of the 60 results.
        EXPECT_EQ(store.dsetZOR()->currentRow(), 59) << "the walk leaves the last row current";
    }
}

TEST_F(ReportCommands, AFailingRunStillClosesTheUpdateBracket) {
    smallProject();
    // Putting an unknown field name in the first cell of the first band makes report preparation
    // throw. The cell is restored afterwards, so the rest of the fixture sees the template
    // unchanged.
    const QString saved = mainReport().tmpl.bands[0].cells[0].text;
    mainReport().tmpl.bands[0].cells[0].text = "[NoSuchName]";
    EXPECT_THROW(PrintReportActionExecute(nullptr, store, 0), zor::Error);
    mainReport().tmpl.bands[0].cells[0].text = saved;
    // The controls are enabled again even though the command left by an exception.
    EXPECT_TRUE(store.ControlsEnabled());
}

// The preview's save and zor-tool export-csv write the same bytes, those of the hand-written files.
TEST_F(ReportCommands, SavedCsvMatchesTheHandWrittenFilesAndTheTool) {
    // The returned project path also decides the folder the save dialog starts in.
    const QString p = smallProject();
    struct Case {
        int32_t unit;
        const char* file;
    };
    // Unit 0 gives the kgf reference file; unit 1 gives the newton one.
    for (Case c : {Case{0, "kgf.csv"}, Case{1, "project_newton.csv"}}) {
        SCOPED_TRACE(c.file);
        store.SetLoadUnit(c.unit);
        ui::ScriptedMessages messages;
        // The scripted dialog answers with a .txt name, and the save swaps it for .csv. So
        // saved0.txt must not exist, and saved0.csv holds the bytes.
        const QString chosen = path(QStringLiteral("saved%1.txt").arg(c.unit));
        messages.chooseFile(chosen);
        bool seen = false;
        onPreview([](ReportPreviewForm& f) { f.findChild<QAction*>("SaveAction")->trigger(); },
                  &seen);
        // Passing the project path here makes the dialog open in the project's folder.
        ExportActionExecute(nullptr, store, c.unit, p);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].file.filter.startsWith("Файл CSV (*.csv)"));
        EXPECT_EQ(messages.shown[0].file.directory, dir.path()) << "the project's folder";
        // The dialog is not asked to confirm replacing an existing file.
        EXPECT_FALSE(messages.shown[0].file.confirmOverwrite);
        EXPECT_FALSE(QFile::exists(chosen));
        EXPECT_EQ(readFile(path(QStringLiteral("saved%1.csv").arg(c.unit))), expected(c.file));
    }
    store.CloseProjectDatabase(); // the tool is another process
    // With no project open in this process, the tool writes tool.txt as tool.csv, in newtons
    // because of unit 1.
    const Run run = zorTool({"export-csv", p, path("tool.txt"), "--unit", "1"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(readFile(path("tool.csv")), expected("project_newton.csv"));
}

// The file type chosen in the dialog decides the file's kind and its extension.
TEST_F(ReportCommands, TheChosenFileTypeDecidesWhatIsWritten) {
    smallProject();
    const QString csv = "Файл CSV (*.csv)", pdf = "Документ PDF (*.pdf)";
    struct Case {
        const char* chosen;
        QString type;
        const char* written;
    };
    // Each case is a dialog answer and what results. For example, "a.pdf" with the CSV type gives
    // a.csv, "c.csv" with the PDF type gives c.pdf, and "d.txt" with no type chosen gives d.csv,
    // so CSV is the default.
    const Case cases[] = {{"a.pdf", csv, "a.csv"},
                          {"b", pdf, "b.pdf"},
                          {"c.csv", pdf, "c.pdf"},
                          {"d.txt", {}, "d.csv"}};
    ui::ScriptedMessages messages;
    // The answers are queued in order, one for each trigger of the Save action below.
    for (const Case& c : cases)
        messages.chooseFile(path(c.chosen), c.type);
    bool seen = false;
    onPreview(
        [&](ReportPreviewForm& f) {
            for (size_t i = 0; i < std::size(cases); ++i)
                f.findChild<QAction*>("SaveAction")->trigger();
        },
        &seen);
    ExportActionExecute(nullptr, store, 0, path("p.fdb"));
    // The name filters leave out the project and any other files in the folder. The list is
    // compared in name order.
    const QStringList written = QDir(dir.path()).entryList({"a*", "b*", "c*", "d*"}, QDir::Files);
    EXPECT_EQ(written, (QStringList{"a.csv", "b.pdf", "c.pdf", "d.csv"}));
    for (const Case& c : cases) {
        const bool isPdf = QString(c.written).endsWith(".pdf");
        // A PDF file begins with the "%PDF" signature, so this tells PDF output from CSV.
        EXPECT_EQ(readFile(path(c.written)).startsWith("%PDF"), isPdf) << c.written;
    }
    EXPECT_EQ(readFile(path("a.csv")), expected("kgf.csv"));
}

// The failure goes to the general error handler, which shows it like every other error; the
// preview stays open and the operator can save again.
TEST_F(ReportCommands, AFailedSaveGoesToTheErrorHandlerAndThePreviewStaysOpen) {
    smallProject();
    // The folder "missing" does not exist, so the file cannot be created.
    const QString bad = path("missing/out.csv");
    bool seen = false;
    onPreview(
        [&](ReportPreviewForm& f) {
            for (auto type : {ReportPreviewForm::FileType::Csv, ReportPreviewForm::FileType::Pdf})
                try {
                    f.saveTo(bad, type);
                    ADD_FAILURE() << "no error";
                } catch (const zor::Error& e) {
                    // For PDF, the extension is changed before the file is opened, so the message
                    // names out.pdf.
                    const QString file =
                        type == ReportPreviewForm::FileType::Pdf ? path("missing/out.pdf") : bad;
                    // The message joins a fixed English prefix with the system's reason text, as
                    // the test environment's locale gives it.
                    EXPECT_EQ(e.text(), QStringLiteral("Cannot create file \"%1\". Нет такого "
                                                       "файла или каталога")
                                            .arg(file));
                }
            // The exception reached the test's handler, yet the preview is still shown, and a
            // later save to a valid path works.
            EXPECT_TRUE(f.isVisible());
            f.saveTo(path("after.csv"), ReportPreviewForm::FileType::Csv);
        },
        &seen);
    exportCommand(nullptr, store, 0);
    EXPECT_EQ(readFile(path("after.csv")), expected("kgf.csv"));
}

TEST_F(ReportCommands, ExportAfterReportAndReportAfterExportLookAsAlone) {
    // 101 results: print runs first, then export, then print again, so a mode's layout must not
    // leak into the next run.
    numberedProject(101);
    int exportPages = 0, printPages = 0;
    bool seen = false;
    onPreview([&](ReportPreviewForm& f) { printPages = f.pageCount(); }, &seen);
    PrintReportActionExecute(nullptr, store, 0);
    onPreview([&](ReportPreviewForm& f) { exportPages = f.pageCount(); }, &seen);
    exportCommand(nullptr, store, 0);
    EXPECT_EQ(printPages, 3);  // 49 + 49 + 3 under repeated headers
    EXPECT_EQ(exportPages, 2); // 49 + 52 with the header once
    onPreview([&](ReportPreviewForm& f) { printPages = f.pageCount(); }, &seen);
    PrintReportActionExecute(nullptr, store, 0);
    EXPECT_EQ(printPages, 3);
}

// Extracts one page's text with pdftotext, using the same first and last page. -layout keeps
// columns on their lines, and "-" sends the text to standard output. Gives empty text if the tool
// fails or takes over 30 seconds.
QString pdfText(const QString& pdf, int page) {
    QProcess p;
    p.start("pdftotext",
            {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the "Pages:" line that pdfinfo prints; mid(6) skips that six-character label. Gives -1
// when no such line appears, for example if the file cannot be read.
int pdfPages(const QString& pdf) {
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

TEST_F(ReportCommands, PdfFromTheToolAndThePrinterHoldTheReportPages) {
    const QString p = numberedProject(60);
    const QString printed = path("printed.pdf");
    bool seen = false;
    // Prints into a PDF file through a high-resolution printer instead of a device, so the output
    // can be inspected.
    onPreview(
        [&](ReportPreviewForm& f) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            f.printTo(printer);
        },
        &seen);
    // Printed in unit 1 (newtons). The tool below is given no --unit and writes kilogram-force, as
    // the checks on page 1 show.
    PrintReportActionExecute(nullptr, store, 1);
    store.CloseProjectDatabase();
    const Run run = zorTool({"export-pdf", p, path("tool.pdf")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    for (const QString& pdf : {printed, path("tool.pdf")}) {
        SCOPED_TRACE(pdf.toStdString());
        EXPECT_EQ(pdfPages(pdf), 2);
        const QString page2 = pdfText(pdf, 2);
        EXPECT_TRUE(page2.contains("ЗОР")) << page2.toStdString();
        // Whitespace between the column titles varies with -layout, so the header is matched
        // loosely.
        EXPECT_TRUE(page2.contains(QRegularExpression("Дата\\s+Время\\s+№\\s+Объект\\s+Усилие,")));
        EXPECT_TRUE(page2.contains("Страница 2"));
        EXPECT_TRUE(page2.contains("Obj 60"));
        // With 49 rows on the first page, row 49 must not show on page 2. The trailing space makes
        // the match take the whole name.
        EXPECT_FALSE(page2.contains("Obj 49 "));
    }
    EXPECT_TRUE(pdfText(printed, 1).contains("Усилие, Н"));
    EXPECT_TRUE(pdfText(path("tool.pdf"), 1).contains("Усилие, кгс"));
}

// A disk that fills up while zor-tool writes the PDF: the failure is reported and the old file
// stays whole, with nothing left beside it.
TEST_F(ReportCommands, APdfCutShortByAFullDiskFailsAndKeepsTheOldFile) {
    // The engine needs a 1 MiB lock file, so the limit is that and the PDF larger.
    const QString p = numberedProject(13000);
    // The tool opens the project itself in another process.
    store.CloseProjectDatabase();
    const QString out = path("report.pdf");
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the report of last week");
    old.close();
    const Run cut = zorTool({"export-pdf", p, out}, [] { limitFileSizeForGood(1 << 20); });
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(cut.err.startsWith("Не удалось создать файл \"" + out + "\". "))
        << cut.err.toStdString();
    EXPECT_EQ(readFile(out), "the report of last week");
    // Hidden files are listed too, so a leftover temporary file would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"p.fdb", "report.pdf"}));

    // Without the limit, the same export succeeds. It has 266 pages and is over 1 MiB, which
    // confirms the limit is what cut the first run.
    const Run whole = zorTool({"export-pdf", p, out});
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();
    EXPECT_EQ(pdfPages(out), 266);
    EXPECT_GT(QFileInfo(out).size(), 1 << 20);
}

TEST_F(ReportCommands, ToolRejectsBadUseAndMissingProjects) {
    // A project that cannot be opened gives status 1.
    EXPECT_EQ(zorTool({"export-csv", path("none.fdb"), path("o.csv")}).status, 1);
    EXPECT_TRUE(zorTool({"export-pdf", path("none.fdb"), path("o.pdf")})
                    .err.contains("Не удалось открыть проект!"));
    // A missing output argument, or a unit that is not a number, gives status 64, the conventional
    // usage-error code.
    EXPECT_EQ(zorTool({"export-csv", path("none.fdb")}).status, 64);
    EXPECT_EQ(zorTool({"export-csv", path("a"), path("b"), "--unit", "x"}).status, 64);
    smallProject();
    store.CloseProjectDatabase();
    // The project opens, but the output folder does not exist.
    const Run run = zorTool({"export-csv", path("p.fdb"), path("missing/o.csv")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("Не удалось создать файл \"" + path("missing/o.csv") + "\". "))
        << run.err.toStdString();
}

// Null fields: the number prints as 0, the object and load as empty cells that keep their place.
TEST_F(ReportCommands, NullFieldsPrintAsTheReportShowsThem) {
    const QString p = project({result(5, 14, 7, 9, 7, 12.345, 500, "Obj")});
    store.CloseProjectDatabase();
    // The fields are set to null through a separate connection while the store is closed, and the
    // store is then reopened to read them.
    store::ProjectConnection c;
    c.connect(p);
    c.execSql("UPDATE MSR_RESULT_TABLE SET MSR_NUMBER = NULL, OBJECT_NAME = NULL, LOAD = NULL");
    c.disconnect();
    ASSERT_TRUE(store.OpenProjectDatabase(p));

    MainReport r;
    // Prepares the export in this process, with no preview, and takes its CSV bytes.
    applyMode(r, ReportMode::Export);
    ResultRowSource rows(*store.dsetZOR());
    PreparedReport out;
    ASSERT_TRUE(prepareReport(
        r, rows, [] { return 0; }, out));
    const QByteArray csv = csvBytes(out);
    // In the last line the date and time stay, the null number prints as 0, and the object is an
    // empty cell. The two empty spacer cells follow, and then the empty load cell, just as
    // expectedLines lays out a row.
    EXPECT_TRUE(csv.endsWith(";05.03.2024;14:07:09;0;;;;\r\n")) << csv.toStdString();
}

TEST_F(ReportCommands, ToolNeverWritesOverTheProjectItReads) {
    const QString p = smallProject();
    store.CloseProjectDatabase();
    // Uses the project itself as the output path.
    const Run run = zorTool({"export-pdf", p, p});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith("Не удалось создать файл \"" + p + "\". "))
        << run.err.toStdString();
    const Run list = zorTool({"list", p});
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    // Four lines of output show that the project's results were not touched.
    EXPECT_EQ(list.out.count('\n'), 4) << "the results are still there";
}

// Outputs write through symbolic links, but never onto a project: neither the open one nor any
// other, by a link or a chain of them; the preview and the tool say why and touch nothing.
TEST_F(ReportCommands, NoOutputReplacesAProjectBehindALink) {
    const QString p = smallProject();
    const QString other = path("other.fdb");
    ASSERT_EQ(zorTool({"create", other}).status, 0);
    const QByteArray otherBytes = readFile(other);
    // to-other.csv points at the other project; chain.pdf reaches it through that link;
    // to-open.csv points at the open project.
    ASSERT_TRUE(QFile::link(other, path("to-other.csv")));
    ASSERT_TRUE(QFile::link(path("to-other.csv"), path("chain.pdf")));
    ASSERT_TRUE(QFile::link(p, path("to-open.csv")));
    const QString reason = QStringLiteral("Это файл проекта, его нельзя перезаписать.");
    bool seen = false;
    onPreview(
        [&](ReportPreviewForm& f) {
            using Type = ReportPreviewForm::FileType;
            // chain.pdf is saved as PDF, so its name keeps the .pdf extension and still resolves
            // to the project.
            for (auto [name, type] :
                 {std::pair{"to-other.csv", Type::Csv}, std::pair{"chain.pdf", Type::Pdf},
                  std::pair{"to-open.csv", Type::Csv}})
                try {
                    f.saveTo(path(name), type);
                    ADD_FAILURE() << name << " was written";
                } catch (const zor::Error& e) {
                    EXPECT_EQ(
                        e.text(),
                        QStringLiteral("Cannot create file \"%1\". %2").arg(path(name), reason));
                }
        },
        &seen);
    exportCommand(nullptr, store, 0);
    EXPECT_TRUE(seen);
    // The tool must open the project itself.
    store.CloseProjectDatabase();

    for (const char* out : {"to-other.csv", "to-open.csv"}) {
        const Run run = zorTool({"export-csv", p, path(out)});
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_TRUE(run.err.contains(QStringLiteral("Это файл проекта"))) << run.err.toStdString();
    }
    const Run pdf = zorTool({"export-pdf", p, path("chain.pdf")});
    EXPECT_EQ(pdf.status, 1);
    // For the tool, the message is the whole of standard error, ending in one newline.
    EXPECT_EQ(
        pdf.err,
        QStringLiteral("Не удалось создать файл \"%1\". %2\n").arg(path("chain.pdf"), reason));

    EXPECT_EQ(readFile(other), otherBytes);
    // The link itself survives and was not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(path("chain.pdf")).isSymLink());
    // Both projects still pass the tool's check.
    for (const QString& project : {p, other})
        EXPECT_EQ(zorTool({"check", project}).status, 0) << project.toStdString();
}

// zor-tool reads the results forward from the file instead of holding them: its listing and its
// CSV must still give exactly what the program's dataset gives, in the grid's order, over rows
// stored out of order by another program, with null dates and numbers, equal dates, names that
// wrap or hold ";", quotes and control bytes, comments, and several pages.
TEST_F(ReportCommands, ToolReadingForwardGivesWhatTheDatasetGives) {
    // Starts from 130 numbered results, then adds rows directly in SQL. These rows have equal
    // timestamps, null dates, numbers and loads, names with ";", quotes and control bytes, an old
    // date, and a very large load.
    const QString p = numberedProject(130);
    store.CloseProjectDatabase();
    {
        store::ProjectConnection c;
        c.connect(p);
        const char* const rows[] = {
            "(TIMESTAMP '2024-03-05 09:00:00', 7, 'WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW', 1.5, 10)",
            "(TIMESTAMP '2024-03-05 09:00:00', 3, 'a;b', -2.25, 10)",
            "(TIMESTAMP '2024-03-05 09:00:00', 5, '\"quoted\"', 0.00001, 100000)",
            "(NULL, 4, 'no date' || ASCII_CHAR(0) || ASCII_CHAR(1), 3, NULL)",
            "(TIMESTAMP '2024-03-04 23:59:59', NULL, 'x\"y' || ASCII_CHAR(9) || ';', NULL, 5)",
            "(TIMESTAMP '1899-12-30 00:00:00', 2, 'eight-bit', 4, 1)",
            "(TIMESTAMP '2024-03-07 10:00:00', 1, 'Trial of a very long object name', 1e12, 1)",
        };
        for (const char* row : rows)
            c.execSql(QStringLiteral("INSERT INTO MSR_RESULT_TABLE (MSR_DATE, MSR_NUMBER, "
                                     "OBJECT_NAME, LOAD, RATED_LOAD) VALUES %1")
                          .arg(QLatin1String(row)));
        // Every third row by key gets a time equal to its date and a comment built from its
        // number.
        c.execSql("UPDATE MSR_RESULT_TABLE SET MSR_TIME = MSR_DATE, MSR_COMMENT = 'note ' || "
                  "MSR_NUMBER WHERE MOD(MSR_RESULT_TABLE_PK, 3) = 0");
        // A comment of 8-bit bytes, as the program stores Cyrillic (a name keeps 7-bit text).
        fb::Statement name(c.transaction(), "UPDATE MSR_RESULT_TABLE SET OBJECT_NAME = ?, "
                                            "MSR_COMMENT = ? WHERE OBJECT_NAME = 'eight-bit'");
        name.setText(0, "No 1");
        // These bytes go in through a blob parameter, so they are stored exactly as given.
        const QByteArray comment = "\xE7\xE0\xEC\xE5\xF2\xEA\xE0";
        name.setBlob(1, &comment);
        name.execute();
        c.transaction().commit();
        c.disconnect();
    }
    for (const int32_t unit : {0, 1}) {
        SCOPED_TRACE(unit);
        ASSERT_TRUE(store.OpenProjectDatabase(p));
        store.SetLoadUnit(unit);
        const store::ResultDataSet& results = *store.dsetZOR();
        MainReport r;
        applyMode(r, ReportMode::Export);
        ResultRowSource rows(*store.dsetZOR());
        PreparedReport whole;
        // The whole prepared export, made from the held dataset, is the reference for the tool's
        // CSV.
        ASSERT_TRUE(prepareReport(
            r, rows, [unit] { return unit; }, whole));
        ASSERT_GT(whole.pages.size(), 2u);
        QString listing;
        // The listing is built from the dataset's text for five fields: tab-separated, with a
        // newline after the load, in the grid's order.
        for (int row = 0; row < results.recordCount(); ++row)
            for (int f : {store::MSR_DATE, store::MSR_TIME, store::MSR_NUMBER, store::OBJECT_NAME,
                          store::LOAD})
                listing += results.text(row, f) + (f == store::LOAD ? '\n' : '\t');
        store.CloseProjectDatabase();

        // Every field of every row, the comment included, read forward in the open store.
        store.SetResultsReadOnOpen(false);
        // Results are no longer read on open, so the dataset stays inactive and rows come only
        // from the cursor.
        ASSERT_TRUE(store.OpenProjectDatabase(p));
        EXPECT_FALSE(store.dsetZOR()->isActive()) << "no result is held";
        store.SetLoadUnit(unit);
        // A second module opens the same project in the usual way and serves as the reference, row
        // by row.
        TMainDataModule held;
        ASSERT_TRUE(held.OpenProjectDatabase(p));
        held.SetLoadUnit(unit);
        const std::unique_ptr<store::ResultCursor> cursor = store.ReadResults();
        int row = 0;
        for (; cursor->next(); ++row)
            for (int f = 0; f < store::ResultFieldCount; ++f)
                ASSERT_EQ(cursor->text(f), held.dsetZOR()->text(row, f)) << row << " " << f;
        // The cursor gives exactly as many rows as the dataset holds.
        EXPECT_EQ(row, held.dsetZOR()->recordCount());
        held.CloseProjectDatabase();
        store.CloseProjectDatabase();
        // Reading on open is restored before the next unit's pass, which reopens the project
        // expecting a filled dataset.
        store.SetResultsReadOnOpen(true);

        const QString u = QString::number(unit);
        const Run csv = zorTool({"export-csv", p, path("tool.csv"), "--unit", u});
        ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
        // The tool reads forward, yet its CSV must equal the in-process export byte for byte.
        EXPECT_EQ(readFile(path("tool.csv")), csvBytes(whole));
        const Run list = zorTool({"list", p, "--unit", u});
        ASSERT_EQ(list.status, 0) << list.err.toStdString();
        // The tool's listing must match the one built from the dataset.
        EXPECT_EQ(list.out, listing);
    }
}
