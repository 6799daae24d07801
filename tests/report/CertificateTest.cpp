// The test certificate read back the way a reader sees it: its text from the PDF (pdftotext)
// and its ink on pages rendered by pdftoppm.
#include "report/Certificate.h"
#include "common/PdfText.h"
#include "platform/Error.h"
#include "report/TextMeasure.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace report;

namespace {

// The verdict text is chosen from the flags, and excluded wins over passed: row(..., false,
// comment, true) gives "Не учтён" with passed false and excluded true.
CertificateRow row(const char* date, const char* time, const char* load, bool passed,
                   const QString& comment = {}, bool excluded = false) {
    CertificateRow r;
    r.date = QString::fromUtf8(date);
    r.time = QString::fromUtf8(time);
    r.load = QString::fromUtf8(load);
    r.verdict = excluded ? QStringLiteral("Не учтён")
                         : (passed ? QStringLiteral("Годен") : QStringLiteral("Не годен"));
    r.passed = passed;
    r.excluded = excluded;
    r.comment = comment;
    return r;
}

// A complete input with every particular set and four rows, one of them excluded, used as the
// baseline that the other tests change.
CertificateInput sample() {
    CertificateInput in;
    CertificateParticulars& p = in.particulars;
    p.labName = QStringLiteral("Испытательная лаборатория ООО \"Подъём\"");
    p.accreditation = QStringLiteral("RA.RU.21АБ01");
    p.customer = QStringLiteral("АО \"Стропмаш\"");
    p.method = QStringLiteral("ГОСТ 25573-82, п. 5.2");
    p.instrumentSerial = QStringLiteral("000123");
    p.verificationNumber = QStringLiteral("С-ВЯ/15-03-2026/123456");
    p.verificationValidUntil = QStringLiteral("14.03.2027");
    p.protocolNumber = QStringLiteral("17");
    in.projectFileName = QStringLiteral("Стропы 2026.fdb");
    in.issueDate = QStringLiteral("20.03.2026");
    in.description = QStringLiteral("Приёмочные испытания партии строп");
    in.objectName = QStringLiteral("Стропа СТ-1");
    in.periodFrom = QStringLiteral("01.03.2026");
    in.periodTo = QStringLiteral("05.03.2026");
    in.instrumentModel = QStringLiteral("ZOR-1.0");
    in.ratedLoads = QStringLiteral("500 кгс");
    in.unit = QStringLiteral("кгс");
    in.lowerLimit = QStringLiteral("10 кгс");
    // The upper limit is in a different unit from the lower one; the reading test expects both to
    // be printed exactly as given.
    in.upperLimit = QStringLiteral("196,133 Н");
    in.unitNote = QStringLiteral("усилие указано в кгс, в единицах пределов усилия объекта");
    in.rows = {
        row("01.03.2026", "10:00:00", "12,500 ", true, QStringLiteral("без замечаний")),
        row("02.03.2026", "11:30:00", "15,250 ", true),
        row("03.03.2026", "09:15:00", "3,1000 ", false, QStringLiteral("сорвался захват"), true),
        row("05.03.2026", "14:45:10", "19,990 ", true)};
    // The instrument's numbers, which the table shows beside its own running count.
    for (size_t i = 0; i < in.rows.size(); ++i)
        in.rows[i].number = QString::number(101 + i);
    // Lowest, highest and mean cover only the three counted rows: (12,500 + 15,250 + 19,990) / 3 =
    // 15,913, and the excluded 3,1000 is left out.
    in.lowest = QStringLiteral("12,500 ");
    in.highest = QStringLiteral("19,990 ");
    in.mean = QStringLiteral("15,913 ");
    return in;
}

// Runs a helper tool for up to 60 s and records a test failure if it times out or exits nonzero,
// including its stderr; its stdout is still returned as UTF-8.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList pagesOf(const QString& text) {
    // Pages are separated by form feeds, so splitting after the last page leaves a blank piece;
    // dropping that piece makes the count equal the page count.
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

class Certificate : public testing::Test {
protected:
    // Writes the PDF into this test's temporary folder and returns its path.
    QString write(const CertificateInput& in, const QString& name = QStringLiteral("c.pdf")) {
        const QString path = m_dir.filePath(name);
        writeCertificatePdf(in, path);
        return path;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(Certificate, ReadsBackWithEveryParticularInOrder) {
    const QString text = pdfText(write(sample()));
    // The table numbers counted rows 1, 2, 3 beside the instrument's own numbers, skipping 103.
    // The excluded row appears only in the list below the table, with its unit and comment. The
    // counters show 3 counted, 3 passed, 0 failed and 1 excluded.
    const char* const expected[] = {
        "Протокол испытаний № 17",
        "Испытательная лаборатория: Испытательная лаборатория ООО \"Подъём\"",
        "Аттестат аккредитации: RA.RU.21АБ01",
        "Заказчик: АО \"Стропмаш\"",
        "Методика испытаний: ГОСТ 25573-82, п. 5.2",
        "Файл проекта: Стропы 2026.fdb",
        "Дата выдачи: 20.03.2026",
        "Описание: Приёмочные испытания партии строп",
        "Объект испытаний: Стропа СТ-1",
        "Период испытаний: с 01.03.2026 по 05.03.2026",
        "Средство измерений: ZOR-1.0, зав. № 000123",
        "Свидетельство о поверке: № С-ВЯ/15-03-2026/123456, действительно до 14.03.2027",
        "Наибольший предел измерений: 500 кгс",
        "Пределы усилия: от 10 кгс до 196,133 Н",
        "Примечание: усилие указано в кгс, в единицах пределов усилия объекта",
        "п/п № Дата Время Усилие, кгс Оценка Комментарий",
        "1 101 01.03.2026 10:00:00 12,500 Годен без замечаний",
        "2 102 02.03.2026 11:30:00 15,250 Годен",
        "3 104 05.03.2026 14:45:10 19,990 Годен",
        "Не учтены при оценке (отмечены \"Не учитывать\"):",
        "№ 103 03.03.2026 09:15:00 3,1000 кгс — сорвался захват",
        "Количество результатов: 3",
        "Годен: 3",
        "Не годен: 0",
        "Не учтено: 1",
        "Наименьшее усилие: 12,500 кгс",
        "Наибольшее усилие: 19,990 кгс",
        "Среднее усилие: 15,913 кгс",
        "Заключение: годен",
        "Испытание провёл: ____",
        "должность фамилия, инициалы подпись дата",
        "Проверил: ____",
        "должность фамилия, инициалы подпись дата",
        "Протокол испытаний № 17 Лист 1 из 1",
    };
    // linesInOrder is asked to find each expected line in this order; the test stops if any is
    // missing or out of order.
    ASSERT_TRUE(linesInOrder(text, expected));
    // An excluded result has no place in the table.
    EXPECT_FALSE(text.contains(QStringLiteral("Не учтён")));
}

TEST_F(Certificate, EmptyParticularsAndConclusionWithoutLimitsAreLeftOut) {
    CertificateInput in = sample();
    // Clearing every particular, the description and both limits checks that each line with an
    // empty value is dropped whole, not printed with an empty value.
    in.particulars = {};
    in.description.clear();
    in.lowerLimit.clear();
    in.upperLimit.clear();
    for (CertificateRow& r : in.rows) {
        // With verdicts cleared and no limits, not even a "Годен" or "Не годен" counter line may
        // appear, while the result count stays at 3.
        r.verdict.clear();
        r.passed = false;
    }
    const QString text = pdfText(write(in));
    // With no protocol number, the title line ends right after its words.
    EXPECT_TRUE(text.contains(QStringLiteral("Протокол испытаний\n")));
    // With no serial, the instrument line keeps only the model.
    EXPECT_TRUE(text.contains(QStringLiteral("Средство измерений: ZOR-1.0\n")));
    for (const char* absent : {"№ 17", "лаборатория:", "Аттестат", "Заказчик", "Методика",
                               "Описание", "поверке", "Пределы", "Годен", "Не годен", "Заключение"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent << "\n"
                                                               << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Количество результатов: 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Испытание провёл:")));
}

TEST(CertificateConclusion, GoodOnlyWhenEveryCountedResultPasses) {
    struct Case {
        const char* what;
        std::vector<std::pair<bool, bool>> rows; // passed, excluded
        bool limits;
        const char* expected;
    };
    // Setting only upperLimit is enough for a conclusion. With no limits, the result is an empty
    // string even when a row fails. With limits but no counted row, the text says that no
    // conclusion is given.
    const Case cases[] = {
        {"all pass", {{true, false}, {true, false}}, true, "Заключение: годен"},
        {"one fails", {{true, false}, {false, false}}, true, "Заключение: не годен"},
        {"failing one excluded", {{true, false}, {false, true}}, true, "Заключение: годен"},
        {"nothing counted",
         {{false, true}},
         true,
         "Заключение не выносится: нет учтённых результатов"},
        {"no results", {}, true, "Заключение не выносится: нет учтённых результатов"},
        {"no limits", {{false, false}}, false, ""},
    };
    for (const Case& c : cases) {
        CertificateInput in;
        if (c.limits)
            in.upperLimit = QStringLiteral("5 Н");
        for (auto [passed, excluded] : c.rows)
            in.rows.push_back(row("01.01.2026", "00:00:00", "1", passed, {}, excluded));
        EXPECT_EQ(certificateConclusion(in), QString::fromUtf8(c.expected)) << c.what;
    }
    CertificateInput failing = sample();
    // Only the second row fails here; the trailing newlines in the checks below make each
    // counter's value match whole.
    failing.rows[1].passed = false;
    failing.rows[1].verdict = QStringLiteral("Не годен");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.pdf"));
    writeCertificatePdf(failing, path);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Заключение: не годен")));
    EXPECT_TRUE(text.contains(QStringLiteral("Годен: 2\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Не годен: 1\n")));
}

// Many short rows and one comment longer than a page: rows stay whole, the long one continues
// marked "(продолжение)", the header is on every page, and every page says "Лист N из M".
TEST_F(Certificate, LongTablePagesRowsAndContinuation) {
    CertificateInput in = sample();
    in.rows.clear();
    QString longComment;
    for (int w = 0; w < 900; ++w)
        longComment += QStringLiteral("слово%1 ").arg(w);
    for (int i = 1; i <= 90; ++i) {
        // Each line of a comment carries its row's mark, so a split row shows on two pages.
        QString comment;
        // Each row gets 1 to 4 repeats of its comment, depending on i % 4, so row heights vary and
        // pages break at different places.
        for (int w = 0; w < 1 + i % 4; ++w)
            comment += QStringLiteral("#%1# замечание по результату ").arg(i);
        in.rows.push_back(
            row("01.03.2026", "10:00:00", "12,500 ", true, i == 40 ? longComment : comment));
    }
    // The layout is checked before the PDF is written: every row except the long one, row 40, must
    // have all of its text on one page.
    const PreparedReport laid = layoutCertificate(in);
    for (int i = 1; i <= 90; ++i) {
        if (i == 40)
            continue;
        std::set<size_t> pages;
        const QString mark = QStringLiteral("#%1#").arg(i);
        for (size_t p = 0; p < laid.pages.size(); ++p)
            for (const PreparedText& t : laid.pages[p].texts)
                if (t.text.contains(mark))
                    pages.insert(p);
        EXPECT_EQ(pages.size(), 1u) << "row " << i << " split across pages";
    }

    // At least four pages are expected from 90 rows and a 900-word comment.
    const QStringList pages = pagesOf(pdfText(write(in)));
    ASSERT_GE(pages.size(), 4);
    int continued = 0, longPages = 0;
    for (int p = 0; p < pages.size(); ++p) {
        const QString& page = pages[p];
        SCOPED_TRACE(testing::Message() << "page " << p + 1);
        // Every page carries its own number and the total, for example "Лист 2 из 5".
        EXPECT_TRUE(page.contains(QStringLiteral("Лист %1 из %2").arg(p + 1).arg(pages.size())));
        // A page counts as part of the table if it shows a row mark or a word of the long comment,
        // and each such page repeats the column header.
        const bool tablePage = page.contains(QStringLiteral("#")) || page.contains("слово");
        if (tablePage) {
            EXPECT_TRUE(
                page.contains(QStringLiteral("п/п № Дата Время Усилие, кгс Оценка Комментарий")));
        }
        continued += int(page.count(QStringLiteral("(продолжение)")));
        longPages += page.contains(QStringLiteral("слово")) ? 1 : 0;
    }
    EXPECT_GE(longPages, 2);
    // Each page the long comment reaches after its first carries exactly one "(продолжение)", so
    // no other row is marked as continued.
    EXPECT_EQ(continued, longPages - 1);
    // Nothing of the long comment is lost at a page break.
    const QString all = pages.join(QString());
    // The first, middle and last words are looked for followed by a blank or a newline, since a
    // line break may replace the blank, and so that "слово1" cannot match "слово10".
    for (int w : {0, 1, 450, 898, 899})
        EXPECT_TRUE(all.contains(QStringLiteral("слово%1 ").arg(w)) ||
                    all.contains(QStringLiteral("слово%1\n").arg(w)))
            << w;
}

// Ink on every page stays at least 15 mm from each edge (A4 at 100 dpi: 59 pixels).
TEST_F(Certificate, NoInkWithin15MillimetresOfAnEdge) {
    // Wide loads, failing rows and one very long comment made of unbroken words plus 300 repeats
    // of one character push text as far toward the edges as the layout allows.
    CertificateInput in = sample();
    QString longComment;
    for (int w = 0; w < 700; ++w)
        longComment += QStringLiteral("Длинноесловобезпробелов%1 ").arg(w);
    for (int i = 0; i < 60; ++i)
        in.rows.push_back(row("05.03.2026", "23:59:59", "1234567,89 ", false,
                              i == 30 ? longComment + QString(300, QChar(0x0416)) : QString()));
    const QString pdf = write(in);
    const int pageCount = int(pagesOf(pdfText(pdf)).size());
    ASSERT_GE(pageCount, 3);
    const QString prefix = m_dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("100"), pdf, prefix});
    const double pxPerMm = 100 / 25.4;
    // 15 mm at 100 dpi is 59.06 pixels; ceil makes it 60, so the limit is never looser than 15 mm.
    const int margin = int(std::ceil(15 * pxPerMm));
    const QStringList files =
        QDir(m_dir.path()).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name);
    // The number of rendered files must match the page count read from the text, so every page is
    // checked.
    ASSERT_EQ(files.size(), pageCount);
    for (const QString& f : files) {
        const QImage img(m_dir.filePath(f));
        ASSERT_FALSE(img.isNull()) << f.toStdString();
        // Each page must measure 210 by 297 mm, within 1 mm, at the rendering resolution.
        EXPECT_NEAR(img.width() / pxPerMm, 210, 1);
        EXPECT_NEAR(img.height() / pxPerMm, 297, 1);
        int left = img.width(), right = -1, top = img.height(), bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 224) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        SCOPED_TRACE(f.toStdString());
        // A page with no ink at all leaves right at -1, so it fails here before the margin checks.
        ASSERT_GE(right, 0) << "a blank page";
        EXPECT_GE(left, margin);
        EXPECT_GE(top, margin);
        EXPECT_LT(right, img.width() - margin);
        EXPECT_LT(bottom, img.height() - margin);
    }
}

TEST_F(Certificate, WriteFailureIsARussianMessage) {
    // The "нет" folder does not exist, so the write must fail.
    const QString missing = m_dir.filePath(QStringLiteral("нет/c.pdf"));
    try {
        writeCertificatePdf(sample(), missing);
        FAIL() << "no error";
    } catch (const zor::Error& e) {
        // The error must name the path and give the reason in Russian, and nothing else.
        EXPECT_EQ(e.text(), QStringLiteral("Не удалось записать файл \"%1\": Нет такого файла или "
                                           "каталога")
                                .arg(missing))
            << e.text().toStdString();
    }
}

// A comment without a blank is cut into the longest pieces its column takes: nothing is lost
// or doubled, a character beyond the basic plane is never split, each piece but the last is
// full.
TEST(CertificateLayout, UnbrokenCommentIsCutIntoFullLines) {
    CertificateInput in = sample();
    QString comment;
    for (int i = 0; i < 400; ++i)
        comment += i % 7 == 3 ? QStringLiteral("\U0001D400") : i % 3 ? QStringLiteral("Шi") : "m";
    in.rows = {row("01.03.2026", "10:00:00", "12,500 ", true, comment)};
    const PreparedReport laid = layoutCertificate(in);
    TextMeasure measure;
    QString joined;
    for (const PreparedPage& page : laid.pages)
        for (const PreparedText& t : page.texts) {
            // Only texts that are pieces of the comment are collected; headers and other cells are
            // skipped.
            if (t.text.isEmpty() || !comment.contains(t.text))
                continue;
            const FontSpec& font = laid.fonts[t.font];
            // Each piece must fit its cell's width in the font it is drawn with.
            EXPECT_TRUE(measure.fits(font, t.text, t.width)) << t.text.toStdString();
            joined += t.text;
            if (joined.size() < comment.size()) {
                // The next character is two units when it begins with a high surrogate, so the
                // test adds it whole and never half a pair.
                const qsizetype next = comment.at(joined.size()).isHighSurrogate() ? 2 : 1;
                // If adding that next character still fits, the piece was cut shorter than its
                // column allows.
                EXPECT_FALSE(measure.fits(font, t.text + comment.mid(joined.size(), next), t.width))
                    << "not full: " << t.text.toStdString();
            }
        }
    // Joining the pieces in order must give back the comment exactly, with nothing lost or
    // repeated.
    EXPECT_EQ(joined, comment);
}
