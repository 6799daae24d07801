#include "CertificateComposer.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

constexpr double kMm = CertificateComposer::kMm;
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

using Font = CertificateComposer::Font;
using enum CertificateComposer::Font;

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
    {"п/п", 10, CellAlign::Right},       {"№", 13, CellAlign::Right},
    {"Дата", 22, CellAlign::Left},       {"Время", 18, CellAlign::Left},
    {"Усилие, ", 24, CellAlign::Right},  {"Оценка", 22, CellAlign::Left},
    {"Комментарий", 0, CellAlign::Left},
};
constexpr int kColumnCount = CertificateComposer::kColumnCount;
static_assert(std::size(kColumns) == kColumnCount);
constexpr int kCommentColumn = kColumnCount - 1;
constexpr int kLoadColumn = 4;

} // namespace

CertificateComposer::CertificateComposer(PreparedReport& out) : m_out(out) {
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

double CertificateComposer::lineHeight(Font f) {
    return m_measure.lineHeight(fontSpec(f));
}

void CertificateComposer::newPage() {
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

void CertificateComposer::ensure(double height) {
    if (m_y + height > kBodyBottom)
        newPage();
}

// Word wrap at blanks, then a word wider than the cell is cut where it no longer fits. The cut
// is searched within a window that doubles from a few characters, so each line costs about its
// own length and a long unbroken text takes time in proportion to its length.
QStringList CertificateComposer::wrap(Font f, const QString& text, double width) {
    const FontSpec spec = fontSpec(f);
    QStringList out;
    for (const QString& line : m_measure.breakLines(spec, text, width)) {
        const qsizetype n = line.size();
        qsizetype pos = 0;
        while (n - pos > 1) {
            qsizetype lo = 1, hi = 0; // lo fits, or is taken anyway; hi + 1 does not fit
            for (qsizetype probe = 16;; probe *= 2) {
                if (probe >= n - pos) {
                    if (m_measure.fits(spec, line.mid(pos), width))
                        lo = n - pos;
                    hi = n - pos - 1;
                    break;
                }
                if (!m_measure.fits(spec, line.mid(pos, probe), width)) {
                    hi = probe - 1;
                    break;
                }
                lo = probe;
            }
            if (lo == n - pos)
                break;        // the rest fits
            while (lo < hi) { // the longest prefix that fits, at least 1
                const qsizetype mid = (lo + hi + 1) / 2;
                if (m_measure.fits(spec, line.mid(pos, mid), width))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            if (lo > 1 && line.at(pos + lo - 1).isHighSurrogate())
                --lo;
            out << line.mid(pos, lo);
            pos += lo;
        }
        out << line.mid(pos);
    }
    return out;
}

void CertificateComposer::place(Font f, double x, double width, const QString& text,
                                CellAlign align, double top, double cellTop, double cellBottom) {
    const double lh = lineHeight(f);
    const bool clipped = !m_measure.fits(fontSpec(f), text, width);
    m_out.pages.back().texts.push_back({float(x), float(top), float(width), float(lh),
                                        float(cellTop), float(cellBottom), uint8_t(f), align, false,
                                        clipped, false, text});
}

void CertificateComposer::rule(double x, double y, double length, bool horizontal, double width) {
    m_out.bands.back().lines.push_back({QString(), x, y, length, horizontal, width, false});
}

void CertificateComposer::title(const QString& text) {
    const double lh = lineHeight(Title);
    for (const QString& line : wrap(Title, text, kWidth)) {
        ensure(lh);
        place(Title, kLeft, kWidth, line, CellAlign::Center, m_y, m_y, m_y + lh);
        m_y += lh;
    }
    m_y += lh / 2;
}

void CertificateComposer::field(const QString& label, const QString& value) {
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

void CertificateComposer::heading(const QString& text) {
    // Kept with what follows: a table's header and first row, or two lines.
    ensure(lineHeight(BodyBold) + 2 * (lineHeight(CellBold) + 2 * kCellPadY));
    paragraph(BodyBold, text);
}

void CertificateComposer::paragraph(Font font, const QString& text, double indent) {
    const double lh = lineHeight(font);
    for (const QString& line : wrap(font, text, kWidth - indent)) {
        ensure(lh);
        place(font, kLeft + indent, kWidth - indent, line, CellAlign::Left, m_y, m_y, m_y + lh);
        m_y += lh;
    }
}

void CertificateComposer::beginTable(const QString& unit) {
    for (int c = 0; c < kColumnCount; ++c)
        m_headerTexts[c] = QString::fromUtf8(kColumns[c].title);
    m_headerTexts[kLoadColumn] += unit;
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

void CertificateComposer::tableHeader() {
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

void CertificateComposer::closeTableSegment() {
    if (m_tableTop < 0)
        return;
    for (int c = 0; c <= kColumnCount; ++c)
        rule(m_columnX[c], m_tableTop, m_y - m_tableTop, false);
    m_tableTop = -1;
}

void CertificateComposer::endTable() {
    closeTableSegment();
    m_inTable = false;
}

// A row kept whole on one page when it fits on a fresh one; a taller row is cut at line
// boundaries and continues on the next pages.
void CertificateComposer::tableRow(const RowCells& cells) {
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
bool CertificateComposer::rowPart(const RowLines& lines, std::array<qsizetype, kColumnCount>& used,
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
void CertificateComposer::signatures(const QStringList& labels) {
    const double lh = lineHeight(Body);
    ensure(labels.size() * (2 * lh + lineHeight(Small)));
    for (const QString& label : labels)
        signature(label);
}

void CertificateComposer::signature(const QString& label) {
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

void CertificateComposer::footers(const QString& protocol) {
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

} // namespace report
