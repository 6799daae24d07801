#include "Certificate.h"

#include "CsvExport.h"
#include "PdfWriter.h"
#include "ReportLog.h"
#include "TextMeasure.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace report {

bool hasLimits(const CertificateInput& input) {
    return !input.lowerLimit.trimmed().isEmpty() || !input.upperLimit.trimmed().isEmpty();
}

QString certificateConclusion(const CertificateInput& input) {
    if (!hasLimits(input))
        return {};
    bool any = false, all = true;
    for (const CertificateRow& r : input.rows)
        if (!r.excluded) {
            any = true;
            all = all && r.passed;
        }
    return any && all ? QStringLiteral("Заключение: годен")
                      : QStringLiteral("Заключение: не годен");
}

namespace {

constexpr double kMm = kUnitsPerInch / 25.4;
// 15 mm is the least; the extra keeps glyph overhangs and rules clear of it. The left margin
// leaves room for binding.
constexpr double kLeft = 20 * kMm;
constexpr double kRight = kPageWidth - 17 * kMm;
constexpr double kTop = 17 * kMm;
constexpr double kFooterTop = kPageHeight - 17 * kMm - 14; // one line of the footer font
constexpr double kBodyBottom = kFooterTop - 3 * kMm;
constexpr double kWidth = kRight - kLeft;
constexpr double kLabelWidth = 62 * kMm;
constexpr double kCellPadY = 2;

enum Font : uint8_t { Body, BodyBold, Title, Cell, CellBold, Small, FontCount };

FontSpec fontSpec(Font f) {
    static const std::array<FontSpec, FontCount> specs = [] {
        std::array<FontSpec, FontCount> s;
        const std::pair<double, bool> sizes[FontCount] = {{11, false}, {11, true}, {14, true},
                                                          {10, false}, {10, true}, {8, false}};
        for (int i = 0; i < FontCount; ++i) {
            s[i].points = sizes[i].first;
            s[i].bold = sizes[i].second;
        }
        return s;
    }();
    return specs[f];
}

struct Column {
    const char* title;
    double width; // millimetres; the last column takes the rest
    CellAlign align;
};
constexpr Column kColumns[] = {
    {"№", 10, CellAlign::Right},     {"Дата", 22, CellAlign::Left},
    {"Время", 18, CellAlign::Left},  {"Усилие, ", 24, CellAlign::Right},
    {"Оценка", 22, CellAlign::Left}, {"Комментарий", 0, CellAlign::Left},
};
constexpr int kColumnCount = int(std::size(kColumns));
constexpr int kCommentColumn = kColumnCount - 1;

class Composer {
public:
    explicit Composer(PreparedReport& out);
    void title(const CertificateInput& in);
    void field(const QString& label, const QString& value);
    void heading(const QString& text);
    void paragraph(Font font, const QString& text, double indent = 0);
    void space(double height) { m_y += height; }
    void beginTable(const QString& unit);
    void tableRow(const std::array<QString, kColumnCount>& cells);
    void endTable();
    void signatures(const QStringList& labels);
    void footers(const QString& protocol);

private:
    using RowLines = std::array<QStringList, kColumnCount>;
    bool rowPart(const RowLines& lines, std::array<qsizetype, kColumnCount>& used, int capacity,
                 bool continuation);
    void signature(const QString& label);
    double lineHeight(Font f) { return m_measure.lineHeight(fontSpec(f)); }
    QStringList wrap(Font f, const QString& text, double width);
    void place(Font f, double x, double width, const QString& text, CellAlign align, double top,
               double cellTop, double cellBottom);
    void rule(double x, double y, double length, bool horizontal, double width = 1);
    void newPage();
    void ensure(double height);
    void tableHeader();
    void closeTableSegment();
    double columnLeft(int c) const { return m_columnX[c]; }
    double columnWidth(int c) const { return m_columnX[c + 1] - m_columnX[c]; }

    PreparedReport& m_out;
    TextMeasure m_measure;
    double m_y = 0;
    std::array<double, kColumnCount + 1> m_columnX{};
    std::array<QString, kColumnCount> m_headerTexts;
    bool m_inTable = false;
    double m_tableTop = -1; // where the table starts on the current page; -1 when it does not
    double m_headerHeight = 0;
};

Composer::Composer(PreparedReport& out) : m_out(out) {
    for (int f = 0; f < FontCount; ++f)
        m_out.fonts.push_back(fontSpec(Font(f)));
    double x = kLeft;
    for (int c = 0; c < kColumnCount; ++c) {
        m_columnX[c] = x;
        x += kColumns[c].width * kMm;
    }
    m_columnX[kColumnCount] = kRight;
    newPage();
}

void Composer::newPage() {
    if (m_inTable)
        closeTableSegment();
    m_out.pages.emplace_back();
    m_out.bands.emplace_back(); // the page's rules
    m_out.bands.back().height = m_out.pageHeight;
    m_out.pages.back().bands.push_back({int(m_out.bands.size()) - 1, 0});
    m_y = kTop;
    if (m_inTable)
        tableHeader();
}

void Composer::ensure(double height) {
    if (m_y + height > kBodyBottom)
        newPage();
}

// Word wrap at blanks, then a word wider than the cell is cut where it no longer fits.
QStringList Composer::wrap(Font f, const QString& text, double width) {
    const FontSpec spec = fontSpec(f);
    QStringList out;
    for (QString rest : m_measure.breakLines(spec, text, width)) {
        while (rest.size() > 1 && !m_measure.fits(spec, rest, width)) {
            qsizetype lo = 1, hi = rest.size() - 1; // the longest prefix that fits, at least 1
            while (lo < hi) {
                const qsizetype mid = (lo + hi + 1) / 2;
                if (m_measure.fits(spec, rest.left(mid), width))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            if (lo > 1 && rest.at(lo - 1).isHighSurrogate())
                --lo;
            out << rest.left(lo);
            rest = rest.mid(lo);
        }
        out << rest;
    }
    return out;
}

void Composer::place(Font f, double x, double width, const QString& text, CellAlign align,
                     double top, double cellTop, double cellBottom) {
    const double lh = lineHeight(f);
    const bool clipped = !m_measure.fits(fontSpec(f), text, width);
    m_out.pages.back().texts.push_back({float(x), float(top), float(width), float(lh),
                                        float(cellTop), float(cellBottom), uint8_t(f), align, false,
                                        clipped, false, text});
}

void Composer::rule(double x, double y, double length, bool horizontal, double width) {
    m_out.bands.back().lines.push_back({QString(), x, y, length, horizontal, width, false});
}

void Composer::title(const CertificateInput& in) {
    QString t = QStringLiteral("Протокол испытаний");
    const QString number = in.particulars.protocolNumber.trimmed();
    if (!number.isEmpty())
        t += QStringLiteral(" № ") + number;
    const double lh = lineHeight(Title);
    for (const QString& line : wrap(Title, t, kWidth)) {
        ensure(lh);
        place(Title, kLeft, kWidth, line, CellAlign::Center, m_y, m_y, m_y + lh);
        m_y += lh;
    }
    m_y += lh / 2;
}

// "Label:" in the left column, the value wrapped beside it; nothing when the value is empty.
void Composer::field(const QString& label, const QString& value) {
    const QString v = value.trimmed();
    if (v.isEmpty())
        return;
    const QStringList labels = wrap(Body, label + QLatin1Char(':'), kLabelWidth - 2 * kGapX);
    const QStringList values = wrap(Body, v, kWidth - kLabelWidth - kGapX);
    const double lh = lineHeight(Body);
    for (qsizetype i = 0; i < std::max(labels.size(), values.size()); ++i) {
        ensure(lh);
        if (i < labels.size())
            place(Body, kLeft, kLabelWidth - 2 * kGapX, labels[i], CellAlign::Left, m_y, m_y,
                  m_y + lh);
        if (i < values.size())
            place(Body, kLeft + kLabelWidth, kWidth - kLabelWidth - kGapX, values[i],
                  CellAlign::Left, m_y, m_y, m_y + lh);
        m_y += lh;
    }
}

void Composer::heading(const QString& text) {
    // Kept with what follows: a table's header and first row, or two lines.
    ensure(lineHeight(BodyBold) + 2 * (lineHeight(CellBold) + 2 * kCellPadY));
    paragraph(BodyBold, text);
}

void Composer::paragraph(Font font, const QString& text, double indent) {
    const double lh = lineHeight(font);
    for (const QString& line : wrap(font, text, kWidth - indent)) {
        ensure(lh);
        place(font, kLeft + indent, kWidth - indent, line, CellAlign::Left, m_y, m_y, m_y + lh);
        m_y += lh;
    }
}

void Composer::beginTable(const QString& unit) {
    for (int c = 0; c < kColumnCount; ++c)
        m_headerTexts[c] = QString::fromUtf8(kColumns[c].title);
    m_headerTexts[3] += unit;
    qsizetype lines = 1;
    for (int c = 0; c < kColumnCount; ++c)
        lines =
            std::max(lines, wrap(CellBold, m_headerTexts[c], columnWidth(c) - 2 * kGapX).size());
    m_headerHeight = lines * lineHeight(CellBold) + 2 * kCellPadY;
    // The header is kept with the first row.
    ensure(m_headerHeight + lineHeight(Cell) + 2 * kCellPadY);
    m_inTable = true;
    tableHeader();
}

void Composer::tableHeader() {
    m_tableTop = m_y;
    rule(kLeft, m_y, kWidth, true, 1.5);
    const double lh = lineHeight(CellBold);
    for (int c = 0; c < kColumnCount; ++c) {
        const double w = columnWidth(c) - 2 * kGapX;
        double top = m_y + kCellPadY;
        for (const QString& line : wrap(CellBold, m_headerTexts[c], w)) {
            place(CellBold, columnLeft(c) + kGapX, w, line, CellAlign::Center, top, m_y,
                  m_y + m_headerHeight);
            top += lh;
        }
    }
    m_y += m_headerHeight;
    rule(kLeft, m_y, kWidth, true, 1.5);
}

void Composer::closeTableSegment() {
    if (m_tableTop < 0)
        return;
    for (int c = 0; c <= kColumnCount; ++c)
        rule(m_columnX[c], m_tableTop, m_y - m_tableTop, false);
    m_tableTop = -1;
}

void Composer::endTable() {
    closeTableSegment();
    m_inTable = false;
}

// A row kept whole on one page when it fits on a fresh one; a taller row is cut at line
// boundaries and continues on the next pages.
void Composer::tableRow(const std::array<QString, kColumnCount>& cells) {
    const double lh = lineHeight(Cell);
    RowLines lines;
    qsizetype most = 1;
    for (int c = 0; c < kColumnCount; ++c) {
        lines[c] = wrap(Cell, cells[c], columnWidth(c) - 2 * kGapX);
        most = std::max(most, lines[c].size());
    }
    const double height = most * lh + 2 * kCellPadY;
    if (m_y + height > kBodyBottom && height <= kBodyBottom - kTop - m_headerHeight)
        newPage();
    std::array<qsizetype, kColumnCount> used{};
    bool continuation = false;
    for (;;) {
        const int capacity = int(std::floor((kBodyBottom - m_y - 2 * kCellPadY) / lh));
        if (capacity < (continuation ? 2 : 1)) {
            newPage(); // a fresh page always holds two lines
            continue;
        }
        if (!rowPart(lines, used, capacity, continuation))
            return;
        newPage();
        continuation = true;
    }
}

// Places the next lines of each cell, at most `capacity` of them, and rules the part off. A
// later part repeats the row's number and opens the comment with "(продолжение)". True when
// lines remain for the next page.
bool Composer::rowPart(const RowLines& lines, std::array<qsizetype, kColumnCount>& used,
                       int capacity, bool continuation) {
    RowLines part;
    qsizetype shown = 0;
    bool more = false;
    for (int c = 0; c < kColumnCount; ++c) {
        if (continuation && c == 0) {
            part[0] << lines[0].value(0);
        } else {
            if (continuation && c == kCommentColumn)
                part[c] << QStringLiteral("(продолжение)");
            const qsizetype take =
                std::min<qsizetype>(capacity - part[c].size(), lines[c].size() - used[c]);
            part[c] += lines[c].mid(used[c], take);
            used[c] += take;
        }
        more = more || used[c] < lines[c].size();
        shown = std::max(shown, part[c].size());
    }
    const double lh = lineHeight(Cell);
    const double top = m_y;
    m_y = top + shown * lh + 2 * kCellPadY;
    for (int c = 0; c < kColumnCount; ++c) {
        double y = top + kCellPadY;
        for (const QString& line : part[c]) {
            place(Cell, columnLeft(c) + kGapX, columnWidth(c) - 2 * kGapX, line, kColumns[c].align,
                  y, top, m_y);
            y += lh;
        }
    }
    rule(kLeft, m_y, kWidth, true);
    return more;
}

// "Label: ____ ____ ____ ____" with what goes on each blank in small type below it; the
// lines are kept together on one page.
void Composer::signatures(const QStringList& labels) {
    const double lh = lineHeight(Body);
    ensure(labels.size() * (2 * lh + lineHeight(Small)));
    for (const QString& label : labels)
        signature(label);
}

void Composer::signature(const QString& label) {
    static const char* const captions[] = {"должность", "фамилия, инициалы", "подпись", "дата"};
    static const double widths[] = {40, 42, 26, 0}; // millimetres; the date takes the rest
    const double lh = lineHeight(Body);
    const double captionLh = lineHeight(Small);
    m_y += lh; // room to sign above the blanks
    place(Body, kLeft, kLabelWidth - 2 * kGapX, label + QLatin1Char(':'), CellAlign::Left, m_y, m_y,
          m_y + lh);
    double x = kLeft + 45 * kMm;
    for (int i = 0; i < 4; ++i) {
        const double w = (widths[i] > 0 ? widths[i] * kMm : kRight - x) - 2 * kGapX;
        QString blank(1, QLatin1Char('_'));
        while (m_measure.fits(fontSpec(Body), blank + QLatin1Char('_'), w))
            blank += QLatin1Char('_');
        place(Body, x + kGapX, w, blank, CellAlign::Center, m_y, m_y, m_y + lh);
        place(Small, x + kGapX, w, QString::fromUtf8(captions[i]), CellAlign::Center, m_y + lh,
              m_y + lh, m_y + lh + captionLh);
        x += w + 2 * kGapX;
    }
    m_y += lh + captionLh;
}

void Composer::footers(const QString& protocol) {
    const int count = int(m_out.pages.size());
    const double lh = lineHeight(Small);
    for (int i = 0; i < count; ++i) {
        PreparedPage& page = m_out.pages[i];
        const QString sheet = QStringLiteral("Лист %1 из %2").arg(i + 1).arg(count);
        page.texts.push_back({float(kLeft), float(kFooterTop), float(kWidth), float(lh),
                              float(kFooterTop), float(kFooterTop + lh), Small, CellAlign::Left,
                              false, false, false, protocol});
        page.texts.push_back({float(kLeft), float(kFooterTop), float(kWidth), float(lh),
                              float(kFooterTop), float(kFooterTop + lh), Small, CellAlign::Right,
                              false, false, false, sheet});
    }
}

QString joined(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(separator);
}

QString periodText(const CertificateInput& in) {
    const QString from = in.periodFrom.trimmed(), to = in.periodTo.trimmed();
    if (from.isEmpty() || to.isEmpty() || from == to)
        return from.isEmpty() ? to : from;
    return QStringLiteral("с %1 по %2").arg(from, to);
}

QString limitsText(const CertificateInput& in) {
    const QString lower = in.lowerLimit.trimmed(), upper = in.upperLimit.trimmed();
    if (!lower.isEmpty() && !upper.isEmpty())
        return QStringLiteral("от %1 до %2").arg(lower, upper);
    if (!lower.isEmpty())
        return QStringLiteral("не менее ") + lower;
    return upper.isEmpty() ? QString() : QStringLiteral("не более ") + upper;
}

QString instrumentText(const CertificateInput& in) {
    const QString serial = in.particulars.instrumentSerial.trimmed();
    return joined(
        {in.instrumentModel, serial.isEmpty() ? QString() : QStringLiteral("зав. № ") + serial},
        QStringLiteral(", "));
}

QString verificationText(const CertificateParticulars& p) {
    const QString number = p.verificationNumber.trimmed(),
                  until = p.verificationValidUntil.trimmed();
    return joined({number.isEmpty() ? QString() : QStringLiteral("№ ") + number,
                   until.isEmpty() ? QString() : QStringLiteral("действительно до ") + until},
                  QStringLiteral(", "));
}

QString withUnit(const QString& load, const QString& unit) {
    return load.trimmed().isEmpty() ? QString() : load.trimmed() + QLatin1Char(' ') + unit;
}

void particulars(Composer& c, const CertificateInput& in) {
    const CertificateParticulars& p = in.particulars;
    c.field(QStringLiteral("Испытательная лаборатория"), p.labName);
    c.field(QStringLiteral("Аттестат аккредитации"), p.accreditation);
    c.field(QStringLiteral("Заказчик"), p.customer);
    c.field(QStringLiteral("Методика испытаний"), p.method);
    c.field(QStringLiteral("Файл проекта"), in.projectFileName);
    c.field(QStringLiteral("Дата выдачи"), in.issueDate);
    c.field(QStringLiteral("Описание"), in.description);
    c.field(QStringLiteral("Объект испытаний"), in.objectName);
    c.field(QStringLiteral("Период испытаний"), periodText(in));
    c.field(QStringLiteral("Средство измерений"), instrumentText(in));
    c.field(QStringLiteral("Свидетельство о поверке"), verificationText(p));
    c.field(QStringLiteral("Наибольший предел измерений"), in.ratedLoads);
    c.field(QStringLiteral("Пределы усилия"), limitsText(in));
}

void resultTable(Composer& c, const CertificateInput& in) {
    c.heading(QStringLiteral("Результаты испытаний"));
    c.beginTable(in.unit);
    int number = 0;
    for (const CertificateRow& r : in.rows)
        if (!r.excluded)
            c.tableRow({QString::number(++number), r.date, r.time, r.load.trimmed(), r.verdict,
                        r.comment});
    c.endTable();
    bool anyExcluded = false;
    for (const CertificateRow& r : in.rows) {
        if (!r.excluded)
            continue;
        if (!anyExcluded) {
            c.space(4);
            c.heading(QStringLiteral("Не учтены при оценке (отмечены \"Не учитывать\"):"));
            anyExcluded = true;
        }
        const QString what =
            joined({r.date, r.time, withUnit(r.load, in.unit)}, QStringLiteral(" "));
        const QString comment = r.comment.trimmed();
        c.paragraph(Body, comment.isEmpty() ? what : what + QStringLiteral(" — ") + comment,
                    5 * kMm);
    }
}

void summary(Composer& c, const CertificateInput& in) {
    int64_t counted = 0, passed = 0, excluded = 0;
    for (const CertificateRow& r : in.rows) {
        if (r.excluded) {
            ++excluded;
            continue;
        }
        ++counted;
        passed += r.passed;
    }
    c.heading(QStringLiteral("Итоги"));
    c.field(QStringLiteral("Количество результатов"), QString::number(counted));
    if (hasLimits(in)) {
        c.field(QStringLiteral("Годен"), QString::number(passed));
        c.field(QStringLiteral("Не годен"), QString::number(counted - passed));
    }
    if (excluded > 0)
        c.field(QStringLiteral("Не учтено"), QString::number(excluded));
    c.field(QStringLiteral("Наименьшее усилие"), withUnit(in.lowest, in.unit));
    c.field(QStringLiteral("Наибольшее усилие"), withUnit(in.highest, in.unit));
    c.field(QStringLiteral("Среднее усилие"), withUnit(in.mean, in.unit));
}

} // namespace

PreparedReport layoutCertificate(const CertificateInput& in) {
    const LogTimer t;
    PreparedReport out;
    out.started = QDateTime::currentDateTime();
    Composer c(out);
    c.title(in);
    particulars(c, in);
    c.space(10);
    resultTable(c, in);
    c.space(10);
    summary(c, in);
    const QString conclusion = certificateConclusion(in);
    if (!conclusion.isEmpty()) {
        c.space(6);
        c.paragraph(BodyBold, conclusion);
    }
    c.space(10);
    c.signatures({QStringLiteral("Испытание провёл"), QStringLiteral("Проверил")});
    const QString number = in.particulars.protocolNumber.trimmed();
    c.footers(number.isEmpty() ? QStringLiteral("Протокол испытаний")
                               : QStringLiteral("Протокол испытаний № ") + number);
    qCDebug(lcReport) << "certificate laid out:" << out.pages.size() << "pages of" << in.rows.size()
                      << "results in" << t.ms() << "ms";
    return out;
}

void writeCertificatePdf(const CertificateInput& input, const QString& fileName) {
    const PreparedReport pages = layoutCertificate(input);
    try {
        writePdf(pages, fileName);
    } catch (const zor::Error& e) {
        // The measurement report keeps its own wording of this failure; the certificate
        // speaks Russian like the rest of the program, with the same reason.
        const QString prefix = cannotCreateFile(fileName, QString()).text();
        const QString reason = e.text().startsWith(prefix) ? e.text().mid(prefix.size()) : e.text();
        platform::throwNotWritten(fileName, reason);
    }
}

} // namespace report
