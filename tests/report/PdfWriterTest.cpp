// The PDF file writer read back by poppler: where each word stands (pdftotext -bbox), what text
// a reader copies, and what ink a page shows (pdftoppm).
#include "report/PdfWriter.h"
#include "common/PdfText.h"
#include "report/ReportUnits.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace report;

namespace {

constexpr double kPointsPerUnit = kPointsPerInch / kUnitsPerInch;

PreparedText text(const QString& s, double x, double y, double width, CellAlign align,
                  uint8_t font = 0) {
    PreparedText t;
    t.x = float(x);
    t.y = float(y);
    t.width = float(width);
    t.height = 14;
    t.cellTop = float(y);
    t.cellBottom = float(y + 16);
    t.align = align;
    t.font = font;
    t.text = s;
    return t;
}

struct Word {
    QString text;
    double xMin, xMax;
};

// Every word of page 1 with its horizontal extent in points.
std::vector<Word> words(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)"));
    std::vector<Word> out;
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const auto w = m.next();
        out.push_back({w.captured(3), w.captured(1).toDouble(), w.captured(2).toDouble()});
    }
    return out;
}

const Word* find(const std::vector<Word>& ws, const QString& text) {
    for (const Word& w : ws)
        if (w.text == text)
            return &w;
    return nullptr;
}

class PdfWriter : public testing::Test {
protected:
    QString write(const PreparedReport& r) {
        const QString path = m_dir.filePath(QStringLiteral("w.pdf"));
        writePdf(r, path);
        return path;
    }
    // Page 1 at 72 dpi, with what pdftoppm said of the file.
    QImage render(const QString& pdf, QString* complaints) {
        QProcess p;
        p.start(QStringLiteral("pdftoppm"),
                {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("72"),
                 QStringLiteral("-singlefile"), pdf, m_dir.filePath(QStringLiteral("page"))});
        EXPECT_TRUE(p.waitForFinished(60000));
        *complaints = QString::fromUtf8(p.readAllStandardError());
        return QImage(m_dir.filePath(QStringLiteral("page.pgm")));
    }
    QTemporaryDir m_dir;
};

bool inkIn(const QImage& img, double x0, double y0, double x1, double y1) {
    for (int y = int(y0 * kPointsPerUnit); y <= int(y1 * kPointsPerUnit); ++y)
        for (int x = int(x0 * kPointsPerUnit); x <= int(x1 * kPointsPerUnit); ++x)
            if (img.valid(x, y) && qGray(img.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

// Kerned pairs ("AV", "Te") count in the width that aligns a text, as they do in the drawing.
TEST_F(PdfWriter, TextsStandWhereTheirCellsPutThem) {
    PreparedReport r;
    r.fonts = {FontSpec{}, FontSpec{QStringLiteral("Times New Roman"), 14, true}};
    PreparedPage page;
    const double left = 100, width = 300;
    page.texts = {text("AVAVAV", left, 100, width, CellAlign::Left),
                  text("AVTeAVTe", left, 130, width, CellAlign::Right),
                  text("WAVE", left, 160, width, CellAlign::Center, 1),
                  text("Усилие", left, 190, width, CellAlign::Right, 1)};
    r.pages = {page};
    const auto ws = words(write(r));
    const double l = left * kPointsPerUnit, rgt = (left + width) * kPointsPerUnit;
    const struct {
        const char* word;
        double edge;
        int side; // -1 left edge, +1 right edge, 0 centre
    } cases[] = {
        {"AVAVAV", l, -1}, {"AVTeAVTe", rgt, 1}, {"WAVE", (l + rgt) / 2, 0}, {"Усилие", rgt, 1}};
    for (const auto& c : cases) {
        const Word* w = find(ws, QString::fromUtf8(c.word));
        ASSERT_TRUE(w) << c.word;
        const double at = c.side < 0 ? w->xMin : c.side > 0 ? w->xMax : (w->xMin + w->xMax) / 2;
        EXPECT_NEAR(at, c.edge, 0.1) << c.word;
    }
}

// A comment may hold any script: what the report's face lacks comes from a face that has it,
// still copyable as text, a soft hyphen in mid-line stays unseen, and the file is one every
// reader takes without a complaint.
TEST_F(PdfWriter, CharactersTheReportFaceLacksAreDrawnFromAnother) {
    PreparedReport r;
    r.fonts = {FontSpec{}};
    PreparedPage page;
    page.texts = {text(QStringLiteral("Барев Բարեւ"), 100, 100, 400, CellAlign::Left),
                  text(QStringLiteral("☺"), 100, 130, 400, CellAlign::Left),
                  text(QString::fromUtf8("\xF0\x9D\x90\x80"), 100, 160, 400, CellAlign::Left),
                  text(QStringLiteral("Цикл\t1"), 100, 190, 400, CellAlign::Left),
                  text(QStringLiteral("שלום 12"), 100, 280, 400, CellAlign::Left),
                  text(QStringLiteral("Пере\u00ADнос"), 100, 310, 400, CellAlign::Left)};
    PreparedText clipped = text(QStringLiteral("Обрезано"), 100, 220, 10, CellAlign::Left);
    clipped.clipped = true;
    page.texts.push_back(clipped);
    LineItem rule;
    rule.x = 100;
    rule.length = 400;
    r.bands = {Band{}};
    r.bands[0].lines = {rule};
    page.bands = {PlacedBand{0, 250}};
    r.pages = {page};
    const QString pdf = write(r);

    const QString copied = pdfText(pdf);
    EXPECT_TRUE(copied.contains(QStringLiteral("Барев Բարեւ"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("Цикл 1"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("שלום"))) << copied.toStdString();    // not mirrored
    EXPECT_TRUE(copied.contains(QStringLiteral("Перенос"))) << copied.toStdString(); // no hyphen
    QString complaints;
    const QImage img = render(pdf, &complaints);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(complaints.isEmpty()) << complaints.toStdString();
    EXPECT_TRUE(inkIn(img, 100, 100, 400, 115));  // Latin, Cyrillic and Armenian
    EXPECT_TRUE(inkIn(img, 100, 130, 130, 145));  // a symbol
    EXPECT_TRUE(inkIn(img, 100, 160, 130, 175));  // beyond the basic plane
    EXPECT_TRUE(inkIn(img, 100, 249, 500, 251));  // the rule
    EXPECT_TRUE(inkIn(img, 99, 220, 112, 235));   // the clipped text inside its cell...
    EXPECT_FALSE(inkIn(img, 116, 220, 200, 235)); // ...and nothing of it beyond
}

// A tab moves on to the next stop, every 5/6 inch (60 points) from the start of the text, as on
// the printed page; in a line Qt's layout shapes as in a plain one.
TEST_F(PdfWriter, TabsStandAtTabStops) {
    PreparedReport r;
    r.fonts = {FontSpec{}};
    PreparedPage page;
    const double left = 100;
    const char* const lines[] = {"A\tB", "ABCDEFGHIJKLMN\tC", "\tD", "Բ\tE"};
    double y = 100;
    for (const char* s : lines) {
        page.texts.push_back(text(QString::fromUtf8(s), left, y, 600, CellAlign::Left));
        y += 30;
    }
    r.pages = {page};
    const auto ws = words(write(r));
    const double start = left * kPointsPerUnit;
    const struct {
        const char* before; // the word before the tab, or "" when the tab comes first
        const char* after;
    } cases[] = {{"A", "B"}, {"ABCDEFGHIJKLMN", "C"}, {"", "D"}, {"Բ", "E"}};
    for (const auto& c : cases) {
        const Word* after = find(ws, QString::fromUtf8(c.after));
        ASSERT_TRUE(after) << c.after;
        const Word* before = *c.before ? find(ws, QString::fromUtf8(c.before)) : nullptr;
        const double end = before ? before->xMax - start : 0;
        EXPECT_NEAR(after->xMin - start, (std::floor(end / 60) + 1) * 60, 0.3) << c.after;
    }
}

// The document's title, and subset tags that follow the glyphs a subset holds: the same text
// gives the same tag, other glyphs of the same face another.
TEST_F(PdfWriter, TitleAndSubsetTagsFromContent) {
    const auto tagOf = [&](const QString& s, const QString& title) {
        PreparedReport r;
        r.fonts = {FontSpec{}};
        r.title = title;
        PreparedPage page;
        page.texts = {text(s, 100, 100, 400, CellAlign::Left)};
        r.pages = {page};
        QFile f(write(r));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        static const QRegularExpression name(QStringLiteral("/BaseFont /([A-Z]{6})\\+"));
        return name.match(QString::fromLatin1(pdf)).captured(1);
    };
    const QString first = tagOf(QStringLiteral("Протокол"), QStringLiteral("Протокол № 3"));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {m_dir.filePath(QStringLiteral("w.pdf"))});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Title: +Протокол № 3\n"))));
    ASSERT_EQ(first.size(), 6);
    EXPECT_EQ(tagOf(QStringLiteral("Протокол"), {}), first);
    EXPECT_NE(tagOf(QStringLiteral("Прибор"), {}), first);
}
