/*
 * Runs zor-tool screenshot as a separate process over a simulated instrument described by a JSON
 * scenario, then reads the written BMP back. The tests check the picture layout with its one-pixel
 * ink frame, and how --ink and --background values are parsed as 0x00BBGGRR. They also check the
 * exit code, the standard-error text and whether a file was written for each failure or bad
 * argument. The last test checks that a bitmap path linked onto a project is refused and the
 * project is left intact.
 */
#include "common/ZorToolRun.h"
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// zor-tool screenshot as a real process over a simulated instrument.
namespace {

ToolRun zorTool(const QStringList& args) {
    // Puts the screenshot subcommand ahead of every argument list.
    return runZorTool(QStringList{"screenshot"} + args);
}

// Open and write results are not checked. The full path is returned so it can go straight onto the
// command line.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return file.fileName();
}

// The picture is 132 by 68 pixels. These are its outer rows and columns, which are drawn in ink.
bool isFrame(int x, int y) {
    return x == 0 || y == 0 || x == 131 || y == 67;
}

} // namespace

TEST(ZorToolScreenshot, WritesTheFramedPictureInTheGivenColours) {
    QTemporaryDir dir;
    QByteArray screen(1024, '\0');
    screen[127] = 0x01;
    const QString scenario =
        writeFile(dir, "s.json", "{\"screen_hex\": \"" + screen.toHex(' ') + "\"}");
    const QString out = dir.filePath("shot.bmp");
    // ink 255 = red, background 16711680 = blue, as the settings file stores them
    const ToolRun run =
        zorTool({out, "--simulate", scenario, "--ink", "255", "--background", "16711680"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage image(out, "BMP");
    ASSERT_EQ(image.size(), QSize(132, 68));
    for (int x = 0; x < 132; ++x)
        for (int y = 0; y < 68; ++y) {
            // Only the frame and the one pixel for the set byte, at (129, 2), are ink; every other
            // pixel is background.
            const bool ink = isFrame(x, y) || (x == 129 && y == 2);
            ASSERT_EQ(image.pixel(x, y), ink ? qRgb(255, 0, 0) : qRgb(0, 0, 255)) << x << "," << y;
        }
}

// Every value the settings file can hold is taken as the dialog takes it: the low three bytes
// are 0x00BBGGRR, the high byte does not count.
TEST(ZorToolScreenshot, ColoursAreReadAsTheSettingsFileHoldsThem) {
    QTemporaryDir dir;
    const QString scenario = writeFile(dir, "s.json", "{}");
    const QString out = dir.filePath("shot.bmp");
    // Decimal, 0x and $ hexadecimal, a leading space and negative values are all accepted. For
    // example, 2147483647 is 0x7FFFFFFF, whose low three bytes give white, and -16777216 is
    // 0xFF000000, which gives black.
    const std::pair<const char*, QRgb> cases[] = {
        {"255", qRgb(255, 0, 0)},     {"0xFF", qRgb(255, 0, 0)},
        {"$ff", qRgb(255, 0, 0)},     {" 65280", qRgb(0, 255, 0)},
        {"-1", qRgb(255, 255, 255)},  {"0xFFFFFFFF", qRgb(255, 255, 255)},
        {"16777216", qRgb(0, 0, 0)},  {"2147483647", qRgb(255, 255, 255)},
        {"-16777216", qRgb(0, 0, 0)}, {"-2147483648", qRgb(0, 0, 0)},
    };
    for (auto [text, rgb] : cases) {
        const ToolRun run = zorTool({out, "--simulate", scenario, "--ink", text, "--background",
                                     QString(text) == "-1" ? "0" : "-1"});
        ASSERT_EQ(run.exitCode, 0) << text << ": " << run.err.toStdString();
        EXPECT_EQ(QImage(out, "BMP").pixel(0, 0), rgb) << text; // the frame is in ink
    }
}

TEST(ZorToolScreenshot, FailuresAndBadInput) {
    QTemporaryDir dir;
    const QString detached = writeFile(dir, "detached.json", R"({"attached": false})");
    const QString invalid = writeFile(dir, "invalid.json", R"({"screen_hex": "zz"})");
    const QString out = dir.filePath("shot.bmp");
    struct Case {
        QStringList args;
        int exitCode;
        QString message; // part of the standard error text
        bool fileWritten;
    };
    // The exit codes as the tool gives them: 2 when the device read fails but the empty frame is
    // still written, 65 for a bad or missing scenario, 1 for a file that cannot be written, and 64
    // for bad arguments.
    const Case cases[] = {
        {{out, "--simulate", detached}, 2, "Ошибка связи с прибором!", true},
        {{out, "--simulate", invalid}, 65, "screen_hex", false},
        {{out, "--simulate", dir.filePath("none.json")}, 65, "none.json", false},
        {{dir.filePath("no/such/folder.bmp"), "--simulate", detached},
         1,
         "Не удалось записать файл \"" + dir.filePath("no/such/folder.bmp") +
             "\": Нет такого файла или каталога",
         false},
        {{out, "--ink", "red"}, 64, "Неверный цвет \"red\"", false},
        {{out, "--background", "2147483648"}, 64, "Неверный цвет \"2147483648\"", false},
        {{out, "--ink", "0x1FFFFFFFF"}, 64, "Неверный цвет", false},
        {{out, "--ink", ""}, 64, "Неверный цвет", false},
        {{}, 64, "Не хватает аргумента ФАЙЛ.", false},
        {{out, "--frobnicate", "1"}, 64, "Неизвестный параметр \"--frobnicate\".", false},
    };
    for (const Case& c : cases) {
        // The file is removed before each case, so fileWritten reflects this run alone.
        QFile::remove(out);
        const ToolRun run = zorTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_EQ(QFile::exists(out), c.fileWritten) << c.args.join(' ').toStdString();
    }
    // The failed read still wrote the empty frame.
    zorTool({out, "--simulate", detached});
    const QImage image(out, "BMP");
    // Default colours: a black frame at (0, 0) and a white interior at (2, 2).
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
}

// A bitmap written through a link, but never onto a project behind it (the project would become
// a picture).
TEST(ZorToolScreenshot, RefusesAProjectBehindALink) {
    QTemporaryDir dir;
    const QString project = dir.filePath("p.fdb"), shot = dir.filePath("shot.bmp");
    ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
    ASSERT_TRUE(QFile::link(project, shot));
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The project's bytes before the run are kept to compare with afterwards.
    const QByteArray before = file.readAll();
    file.close();
    const QString detached = writeFile(dir, "detached.json", R"({"attached": false})");
    const ToolRun run = zorTool({shot, "--simulate", detached});
    // The refusal exits with 1 and a single error line, with no device error reported first.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Не удалось записать файл \"" + shot +
                           "\": Это файл проекта, его нельзя перезаписать.\n");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // The untouched project still passes zor-tool check.
    EXPECT_EQ(runZorTool({"check", project}).exitCode, 0);
}
