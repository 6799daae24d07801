// Every script in the PDF file: text that needs shaping, and characters no installed face has,
// copy out of the file as written and are drawn without a complaint from the reader. Run twice:
// with the machine's faces, and with only the Liberation faces visible (LiberationOnlyMain).
#include "common/PdfText.h"
#include "report/Certificate.h"
#include "report/PdfWriter.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

PreparedText line(const QString& s, double y) {
    PreparedText t;
    t.x = 60;
    t.y = float(y);
    t.width = 600;
    t.height = 14;
    t.cellTop = float(y);
    t.cellBottom = float(y + 16);
    t.text = s;
    return t;
}

QString pdftoppmComplaints(const QString& pdf, const QString& out) {
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("36"), pdf, out});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    return QString::fromUtf8(p.readAllStandardError());
}

// Scripts no stock face covers, and text whose glyphs are shaped: joined forms and ligatures, a
// letter with a combining accent, conjuncts.
const char* const kScripts[] = {
    "परियोजना",      // Devanagari, with a conjunct-free word
    "क्षत्रिय",        // Devanagari conjuncts
    "தமிழ்",          // Tamil
    "ខ្មែរ",          // Khmer
    "ܫܠܡܐ",          // Syriac
    "مرحبا بالعالم", // Arabic: joined forms, the lam-alef ligature
    "Cafe\u0301",    // a combining accent
};

} // namespace

TEST(PdfScripts, EveryScriptCopiesAsWrittenAndRenders) {
    QTemporaryDir dir;
    PreparedReport r;
    r.fonts = {FontSpec{}};
    PreparedPage page;
    double y = 60;
    for (const char* s : kScripts) {
        page.texts.push_back(line(QString::fromUtf8(s), y));
        y += 30;
    }
    r.pages = {page};
    const QString pdf = dir.filePath(QStringLiteral("scripts.pdf"));
    writePdf(r, pdf);

    const QString copied = pdfText(pdf).normalized(QString::NormalizationForm_C);
    for (const char* s : kScripts) {
        const QString want = QString::fromUtf8(s).normalized(QString::NormalizationForm_C);
        EXPECT_TRUE(copied.contains(want)) << s << "\n" << copied.toStdString();
    }
    EXPECT_FALSE(copied.contains(QChar(0xFFFD))) << copied.toStdString();
    EXPECT_TRUE(pdftoppmComplaints(pdf, dir.filePath(QStringLiteral("p"))).isEmpty());
}

// A project named in a script no face covers: the certificate is written, names the project
// as it is named, and nothing is left beside it.
TEST(PdfScripts, CertificateOfAProjectNamedInAnUncoveredScript) {
    QTemporaryDir dir;
    CertificateInput in;
    in.particulars.protocolNumber = QStringLiteral("5");
    in.projectFileName = QStringLiteral("परियोजना.fdb");
    in.objectName = QStringLiteral("ខ្មែរ");
    in.unit = QStringLiteral("кгс");
    CertificateRow row;
    row.date = QStringLiteral("01.03.2026");
    row.time = QStringLiteral("10:00:00");
    row.load = QStringLiteral("12,500 ");
    row.verdict = QStringLiteral("Годен");
    row.passed = true;
    row.comment = QStringLiteral("தமிழ் ܫܠܡܐ");
    in.rows = {row};
    const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
    writeCertificatePdf(in, pdf);
    const QString copied = pdfText(pdf);
    for (const char* s : {"परियोजना.fdb", "ខ្មែរ", "தமிழ்", "ܫܠܡܐ"})
        EXPECT_TRUE(copied.contains(QString::fromUtf8(s))) << s << "\n" << copied.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"c.pdf"});
}
