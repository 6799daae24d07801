/*
 * Checks the report layout end to end. A MainReport template is set to a mode by applyMode, fed
 * MemoryRows of numbered results, and prepared into a PreparedReport whose pages, placed bands and
 * texts the tests count and compare. The helpers run and countTexts wrap that path. Further tests
 * cover the footer's start time, the load-unit name, unknown template names throwing, wrapped and
 * overwide texts staying in their cells (checked by comparing rendered pixels), TextMeasure line
 * breaking, and PagedReport giving the same pages one at a time as a whole run does.
 */
#include "MemoryRows.h"
#include "platform/Error.h"
#include "report/MeasurementReport.h"
#include "report/PageRenderer.h"
#include "report/PagedReport.h"
#include "report/ReportEngine.h"
#include "report/TextMeasure.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Prepares r over rows with a getter that always returns unit; a failed preparation is recorded as
// a test failure, and whatever out holds is still returned.
PreparedReport run(MainReport& r, MemoryRows& rows, int32_t unit = 0) {
    PreparedReport out;
    EXPECT_TRUE(prepareReport(
        r, rows, [unit] { return unit; }, out));
    return out;
}

// A fresh template in the given mode over n numbered rows, at the default unit 0.
PreparedReport run(ReportMode mode, int n) {
    MainReport r;
    applyMode(r, mode);
    MemoryRows rows = MemoryRows::numbered(n);
    return run(r, rows);
}

// Counts whole-text matches only, so a text that merely contains the string is not counted.
int countTexts(const PreparedPage& p, const QString& text) {
    return int(std::count_if(p.texts.begin(), p.texts.end(),
                             [&](const PreparedText& t) { return t.text == text; }));
}

} // namespace

TEST(ReportLayout, PagesHoldFortyNineRowsUnderAHeaderAndFiftyTwoWithout) {
    struct Case {
        ReportMode mode;
        int results;
        std::vector<int> rowsPerPage;
    };
    // Each case lists the master-data rows per page: print keeps the header on every page at 49
    // rows each, while export has it on page one only, so later pages hold 52; 101 rows give
    // 49+49+3 in print and 49+52 in export, and zero rows still give one page.
    const Case cases[] = {
        {ReportMode::Print, 0, {0}},           {ReportMode::Print, 49, {49}},
        {ReportMode::Print, 50, {49, 1}},      {ReportMode::Print, 101, {49, 49, 3}},
        {ReportMode::Export, 50, {49, 1}},     {ReportMode::Export, 101, {49, 52}},
        {ReportMode::Export, 102, {49, 52, 1}}};
    for (const Case& c : cases) {
        const PreparedReport rep = run(c.mode, c.results);
        const bool print = c.mode == ReportMode::Print;
        SCOPED_TRACE(testing::Message() << (print ? "print " : "export ") << c.results);
        ASSERT_EQ(rep.pages.size(), c.rowsPerPage.size());
        for (size_t i = 0; i < rep.pages.size(); ++i) {
            const PreparedPage& p = rep.pages[i];
            // Only MasterData bands are rows; header, footer and other bands on the page are left
            // out of the count.
            const int dataBands = int(std::count_if(p.bands.begin(), p.bands.end(), [&](auto& b) {
                return rep.bands[b.band].type == BandType::MasterData;
            }));
            EXPECT_EQ(dataBands, c.rowsPerPage[i]) << "page " << i + 1;
            // Header texts appear on page one in both modes and on later pages only in print; the
            // page number is shown only in print.
            const bool header = i == 0 || print;
            EXPECT_EQ(countTexts(p, "ЗОР"), header ? 1 : 0) << "page " << i + 1;
            EXPECT_EQ(countTexts(p, "Дата"), header ? 1 : 0) << "page " << i + 1;
            EXPECT_EQ(countTexts(p, QString("Страница %1").arg(i + 1)), print ? 1 : 0);
            for (const PlacedBand& b : p.bands) { // nothing reaches into the footer's place
                if (rep.bands[b.band].type != BandType::PageFooter) {
                    // No band but the footer may end below 1047, a band's bottom being its top
                    // plus its band's height.
                    EXPECT_LE(b.top + rep.bands[b.band].height, 1047);
                }
            }
        }
    }
}

// Switching a template from export to print must lay out exactly as a fresh print template does,
// page by page, so applyMode may leave nothing behind from the earlier mode.
TEST(ReportLayout, ModesSetBothBandSettingsWhateverRanBefore) {
    MainReport r;
    applyMode(r, ReportMode::Export);
    EXPECT_EQ(r.previewButtons, 69u);
    applyMode(r, ReportMode::Print);
    EXPECT_EQ(r.previewButtons, 73u);
    MemoryRows rows = MemoryRows::numbered(101);
    const PreparedReport afterExport = run(r, rows);
    const PreparedReport fresh = run(ReportMode::Print, 101);
    ASSERT_EQ(afterExport.pages.size(), fresh.pages.size());
    for (size_t i = 0; i < fresh.pages.size(); ++i)
        EXPECT_EQ(afterExport.pages[i].texts.size(), fresh.pages[i].texts.size());
    // Preparation leaves MemoryRows on its last row, index 100 of 101.
    EXPECT_EQ(rows.lastRow, 100) << "the walk ends on the last row";
}

TEST(ReportLayout, FooterShowsTheRunStartAndThePageNumber) {
    MainReport r;
    applyMode(r, ReportMode::Print);
    MemoryRows rows = MemoryRows::numbered(60);
    // ReportEngine is driven directly so the start time can be fixed; 60 rows give two print pages
    // (49 + 11), and the page 2 footer shows the date, two spaces, then the time.
    ReportEngine engine(r.tmpl, rows);
    engine.setStartTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    engine.setGetValue(
        [](const QString& name, QString& v) { return MainReportGetValue(name, v, 0); });
    PreparedReport rep;
    ASSERT_TRUE(engine.prepare(rep));
    ASSERT_EQ(rep.pages.size(), 2u);
    EXPECT_EQ(countTexts(rep.pages[1], "05.03.2024  14:07:09"), 1);
    EXPECT_EQ(countTexts(rep.pages[1], "Страница 2"), 1);
}

TEST(ReportLayout, LoadUnitTextIsReadAtEachRun) {
    struct Case {
        int32_t unit;
        const char* text;
    };
    // 1 is newtons and every other value kilogram-force, as the loads are converted.
    for (Case c : {Case{0, "кгс"}, Case{1, "Н"}, Case{2, "кгс"}, Case{-1, "кгс"}}) {
        // Seeded so that a call which failed to write would leave this value behind.
        QString v = "untouched";
        EXPECT_TRUE(MainReportGetValue("LoadUnit", v, c.unit));
        EXPECT_EQ(v, QString::fromUtf8(c.text));
    }
    QString v = "untouched";
    // A lowercase name is refused and leaves the value as it was.
    EXPECT_FALSE(MainReportGetValue("loadunit", v, 1)) << "the name is case-sensitive";
    EXPECT_EQ(v, "untouched");
}

TEST(ReportLayout, UnknownNamesFailThePreparation) {
    MainReport r;
    // A bracketed name the getter does not know makes preparation throw zor::Error rather than
    // return false.
    r.tmpl.bands[0].cells[0].text = "[Nonsense]";
    MemoryRows rows = MemoryRows::numbered(1);
    PreparedReport out;
    EXPECT_THROW(prepareReport(
                     r, rows, [] { return 0; }, out),
                 zor::Error);
}

namespace {

QImage renderedPage(const PreparedReport& rep, double scale) {
    // Draws page 0 onto a white image, scaling report units by scale, so two reports' pixels
    // compare one for one.
    QImage image(int(rep.pageWidth * scale), int(rep.pageHeight * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderPage(painter, rep, 0, scale);
    return image;
}

} // namespace

// A wrapped object name and an overwide load are drawn inside their cells only: what does not
// fit is clipped, the first line stays whole in the cell, and nothing reaches another row.
TEST(ReportLayout, ATextWiderThanItsCellNeverLeavesIt) {
    MainReport r;
    applyMode(r, ReportMode::Print);
    MemoryRows rows = MemoryRows::numbered(3);
    // The reference copy has both long values emptied, so its drawing differs only where the long
    // texts are.
    MemoryRows blank = rows;
    rows.rows[1][3] = "ZHELEZOBETONNAYA SHPALA SHCH-120";
    // Sixty nines and a trailing space make one word that cannot wrap, so it has to be clipped.
    rows.rows[2][4] = QString(60, '9') + ' ';
    blank.rows[1][3] = blank.rows[2][4] = "";
    // The footer prints each run's start to the second: the two runs are taken within one
    // second, so that the footers are drawn alike.
    PreparedReport rep, ref;
    // Up to five tries; if the seconds never match, the test goes on with the last pair.
    for (int attempt = 0; attempt < 5; ++attempt) {
        rep = run(r, rows);
        ref = run(r, blank);
        if (rep.started.toSecsSinceEpoch() == ref.started.toSecsSinceEpoch())
            break;
    }

    const PreparedPage& page = rep.pages[0];
    std::vector<float> rowTops;
    for (const PlacedBand& b : page.bands)
        if (rep.bands[b.band].type == BandType::MasterData)
            rowTops.push_back(b.top);
    ASSERT_EQ(rowTops.size(), 3u);
    // Each cell is 20 high from its row's top: the name at x 284, width 184, and the load at x
    // 476, width 260, in report units.
    const QRectF nameCell(284, rowTops[1], 184, 20), loadCell(476, rowTops[2], 260, 20);

    const auto name = std::find_if(page.texts.begin(), page.texts.end(),
                                   [](auto& t) { return t.text.startsWith("ZHELEZOBETONNAYA"); });
    ASSERT_NE(name, page.texts.end());
    ASSERT_TRUE(name + 1 != page.texts.end() && (name + 1)->continued) << "the name wraps";
    EXPECT_FALSE(name->hidden);
    // Allowing half the line spacing either way, the first line's box must lie within the name
    // cell.
    EXPECT_GE(name->y + kLineSpacing / 2, nameCell.top()) << "the first line stays whole";
    EXPECT_LE(name->y + name->height - kLineSpacing / 2, nameCell.bottom());

    // Only the overwide load needs a clip, and only the name's further lines are hidden.
    const auto count = [&](bool PreparedText::*flag) {
        return std::count_if(page.texts.begin(), page.texts.end(),
                             [&](const PreparedText& t) { return t.*flag; });
    };
    EXPECT_EQ(count(&PreparedText::clipped), 1);
    EXPECT_EQ(count(&PreparedText::hidden), count(&PreparedText::continued));

    const double scale = 3;
    const QImage a = renderedPage(rep, scale), b = renderedPage(ref, scale);
    int inside = 0, outside = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y))
                continue;
            // Each differing pixel is mapped back to report units at its centre; x 852 at scale 3
            // gives 284.17, which is then tested against both cells.
            const QPointF p((x + 0.5) / scale, (y + 0.5) / scale);
            (nameCell.contains(p) || loadCell.contains(p) ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 0);
    // Any change outside the cells, the footer's time included, would count here, which is why the
    // runs must start within one second.
    EXPECT_EQ(outside, 0) << "pixels drawn outside the two cells";
}

TEST(ReportText, TimesNewRomanResolvesToLiberationSerif) {
    // With only the configured faces visible, the default FontSpec at size 4 must be served by
    // Liberation Serif.
    EXPECT_EQ(QFontInfo(reportFont(FontSpec{}, 4)).family(), "Liberation Serif");
}

TEST(ReportText, WrapsAtSpacesButNeverForTrailingBlanks) {
    TextMeasure m;
    const FontSpec font;
    // A trailing space stays on its line instead of starting a new one.
    EXPECT_EQ(m.breakLines(font, "Усилие, ", 44), QStringList{"Усилие, "});
    EXPECT_EQ(m.breakLines(font, "12.345 ", 256), QStringList{"12.345 "});
    // Empty text gives one empty line, not an empty list.
    EXPECT_EQ(m.breakLines(font, "", 100), QStringList{""});
    const QStringList wrapped = m.breakLines(font, "alpha beta gamma delta", 60);
    EXPECT_GT(wrapped.size(), 1);
    // Joining with single spaces restores the text, so each break drops exactly one space.
    EXPECT_EQ(wrapped.join(' '), "alpha beta gamma delta");
    for (const QString& line : wrapped)
        EXPECT_FALSE(line.endsWith(' '));
    // A word wider than the width is kept whole on one line, not split.
    EXPECT_EQ(m.breakLines(font, "Unbreakablelongword", 20), QStringList{"Unbreakablelongword"});
}

// The preview lays a page out when it is shown, and a save or print lays out the pages asked
// for in turn: each page is the one the whole run gives, page numbers, header and footer
// included, and the rows are left as a whole run leaves them.
TEST(ReportLayout, PagesLaidOutOneAtATimeAreThoseOfTheWholeRun) {
    for (ReportMode mode : {ReportMode::Print, ReportMode::Export}) {
        for (int n : {0, 49, 50, 1000}) {
            SCOPED_TRACE(testing::Message() << int(mode) << " " << n);
            MainReport r;
            applyMode(r, mode);
            MemoryRows rows = MemoryRows::numbered(n);
            PagedReport paged(r, rows, [] { return 1; });
            // Building the PagedReport already walks every row, leaving lastRow at n - 1, which is
            // -1 for no rows.
            EXPECT_EQ(rows.lastRow, n - 1);

            ReportEngine engine(r.tmpl, rows);
            // The whole run uses the paged report's start time and the same unit 1, so the footer
            // texts compare equal.
            engine.setStartTime(paged.started());
            engine.setGetValue([](const QString& name, QString& value) {
                return MainReportGetValue(name, value, 1);
            });
            PreparedReport whole;
            ASSERT_TRUE(engine.prepare(whole));
            ASSERT_EQ(paged.pageCount(), int(whole.pages.size()));
            // Texts are compared by position and content, each formatted as "x y text".
            const auto texts = [](const PreparedPage& p) {
                QStringList t;
                for (const PreparedText& x : p.texts)
                    t << QStringLiteral("%1 %2 %3").arg(x.x).arg(x.y).arg(x.text);
                return t;
            };
            // Shown out of order, as paging back and to the end does.
            for (int k = paged.pageCount() - 1; k >= 0; k -= 3) {
                // From the last page back in steps of three; 1000 rows in print give 21 pages,
                // visited as 20, 17, 14, 11, 8, 5, 2.
                const PreparedReport& one = paged.page(k);
                ASSERT_EQ(one.pages.size(), 1u);
                EXPECT_EQ(texts(one.pages[0]), texts(whole.pages[k])) << k;
                EXPECT_EQ(one.pages[0].bands.size(), whole.pages[k].bands.size()) << k;
            }
            // forEachPage hands over pages from half the count up to but not including to, in
            // order; next checks that each page is the right one and that all of them arrive.
            const int from = paged.pageCount() / 2, to = paged.pageCount();
            int next = from;
            paged.forEachPage(from, to, [&](const PreparedReport& one) {
                ASSERT_EQ(one.pages.size(), 1u);
                EXPECT_EQ(texts(one.pages[0]), texts(whole.pages[next])) << next;
                ++next;
            });
            EXPECT_EQ(next, to);
        }
    }
}
