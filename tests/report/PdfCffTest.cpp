// Faces with CFF outlines in the PDF file: embedded as fonts of their own (FontFile3), not
// drawn as outlines, so their text copies; the reader draws them without a complaint.
#include "common/PdfText.h"
#include "report/PdfWriter.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

TEST(PdfCff, CffFacesAreEmbeddedAsFonts) {
    // Needs the Nimbus Sans family installed, or the test stops here.
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Nimbus Sans")))
        << "scripts/deps installs fonts-urw-base35";
    QTemporaryDir dir;
    PreparedReport r;
    r.fonts = {FontSpec{QStringLiteral("Nimbus Sans"), 12, false}};
    PreparedPage page;
    // A Latin line with kerned pairs and a line mixing Cyrillic and Greek; both must copy back out
    // of the file.
    const char* const lines[] = {"Nimbus AVTe 12,5", "Протокол Ωμέγα"};
    double y = 100;
    for (const char* s : lines) {
        PreparedText t;
        t.x = 100;
        t.y = float(y);
        t.width = 400;
        t.height = 16;
        t.cellTop = float(y);
        t.cellBottom = float(y + 16);
        t.text = QString::fromUtf8(s);
        page.texts.push_back(t);
        y += 30;
    }
    r.pages = {page};
    const QString pdf = dir.filePath(QStringLiteral("cff.pdf"));
    writePdf(r, pdf);

    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // /FontFile3 is the PDF key for an embedded CFF font program, as opposed to a TrueType one.
    EXPECT_TRUE(f.readAll().contains("/FontFile3")) << "the CFF face was not embedded";
    const QString copied = pdfText(pdf);
    for (const char* s : lines)
        EXPECT_TRUE(copied.contains(QString::fromUtf8(s))) << s << "\n" << copied.toStdString();

    QProcess p;
    // Renders the page in grey at 36 dpi into page.pgm; any stderr output counts as a complaint
    // from the reader.
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("36"),
             QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_TRUE(p.readAllStandardError().isEmpty());
    const QImage img(dir.filePath(QStringLiteral("page.pgm")));
    int ink = 0;
    for (int yy = 0; yy < img.height(); ++yy)
        for (int x = 0; x < img.width(); ++x)
            ink += qGray(img.pixel(x, yy)) < 128;
    // More than 50 dark pixels (grey below 128) shows the text was drawn.
    EXPECT_GT(ink, 50) << "the text was not drawn";
}
