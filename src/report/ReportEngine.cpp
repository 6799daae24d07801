/*
 * Turns a report template and a row source into placed pages. build resets the output, fixes the
 * run's date and time texts and compiles the header, data and footer bands, binding each cell's
 * fields to source columns and its font to a shared font index. It then places one data band per
 * row and breaks the page when the next band would reach the footer's place. Each page opens with
 * the header and closes with the footer, and with a sink set each finished page is handed over and
 * dropped.
 */
#include "ReportEngine.h"

#include "ReportLog.h"
#include "platform/Error.h"

#include <QLocale>
#include <algorithm>

namespace report {

QString regionalDate(const QDate& d) {
    return QLocale().toString(d, QLocale::ShortFormat);
}

QString regionalTime(const QTime& t) {
    // The long format carries the seconds; the time zone it may add is not wanted here.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // In the long format 't' marks the time zone, so removing it and trimming turns, say,
    // "HH:mm:ss t" into "HH:mm:ss".
    format.remove(QLatin1Char('t'));
    return QLocale().toString(t, format.trimmed());
}

ReportEngine::ReportEngine(const ReportTemplate& tmpl, RowSource& rows)
    : m_template(tmpl), m_rows(rows) {}

ReportEngine::CompiledBand ReportEngine::compile(BandType type) {
    CompiledBand cb;
    // Only the first band of the type is used; when there is none, cb.band stays null and that
    // band is skipped everywhere.
    for (size_t i = 0; i < m_template.bands.size(); ++i)
        if (m_template.bands[i].type == type) {
            cb.index = int(i);
            cb.band = &m_template.bands[i];
            break;
        }
    if (!cb.band)
        return cb;
    for (const TextCell& c : cb.band->cells) {
        CompiledCell cc{&c, parseCellText(c.text), 0, m_measure.lineHeight(c.font)};
        for (TextPart& p : cc.text)
            if (p.kind == TextPart::Field) {
                p.field = m_rows.fieldIndex(p.text);
                if (p.field < 0)
                    throw zor::Error(QStringLiteral("Неизвестное поле \"%1\"").arg(p.text));
            }
        auto& fonts = m_out->fonts;
        // Fonts are shared: a font already listed reuses its position, and a new one gets the
        // list's old size, which push_back then makes its index.
        auto it = std::find(fonts.begin(), fonts.end(), c.font);
        cc.font = uint8_t(it - fonts.begin());
        if (it == fonts.end())
            fonts.push_back(c.font);
        cb.cells.push_back(std::move(cc));
    }
    return cb;
}

QString ReportEngine::variable(const QString& name) const {
    QString value;
    // The caller's callback is asked first, so it can override DATE, TIME and PAGE#.
    if (m_getValue && m_getValue(name, value))
        return value;
    if (name == QLatin1String("DATE"))
        return m_dateText;
    if (name == QLatin1String("TIME"))
        return m_timeText;
    // startPage counts a page before placing its bands, so this gives the number of the page being
    // laid out.
    if (name == QLatin1String("PAGE#"))
        return QString::number(m_pageCount);
    throw zor::Error(QStringLiteral("Неизвестная переменная \"%1\"").arg(name));
}

QString ReportEngine::evaluate(const ParsedText& text, int row) const {
    // A lone field is returned just as the source gives it; header and footer pass row -1, where
    // fields give empty text.
    if (text.size() == 1 && text[0].kind == TextPart::Field && row >= 0)
        return m_rows.text(row, text[0].field);
    QString s;
    for (const TextPart& p : text) {
        if (p.kind == TextPart::Literal)
            s += p.text;
        else if (p.kind == TextPart::Field)
            s += row >= 0 ? m_rows.text(row, p.field) : QString();
        else
            s += variable(p.text);
    }
    return s;
}

void ReportEngine::placeBand(const CompiledBand& b, int row) {
    if (!placing()) {
        m_y += b.band->height;
        return;
    }
    PreparedPage& page = m_out->pages.back();
    page.bands.push_back({b.index, float(m_y)});
    for (const CompiledCell& cc : b.cells) {
        const TextCell& c = *cc.cell;
        const double usableW = c.width - 2 * kGapX;
        const double usableH = c.height - 2 * kGapY;
        const double lh = cc.lineHeight;
        const QStringList lines = m_measure.breakLines(c.font, evaluate(cc.text, row), usableW);
        // A block taller than the cell shows, centred, only the lines that fit whole, the first
        // one always: the rest is clipped instead of printed over the neighbouring rows.
        const qsizetype shown = lines.size() * lh <= usableH
                                    ? lines.size()
                                    : std::max<qsizetype>(1, qsizetype(usableH / lh));
        const double cellTop = m_y + c.y;
        const double cellBottom = cellTop + c.height;
        double top = cellTop + kGapY + (usableH - shown * lh) / 2;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const bool hidden = i >= shown;
            // The glyphs stand between the halves of the line spacing.
            const bool tooTall =
                top + kLineSpacing / 2 < cellTop || top + lh - kLineSpacing / 2 > cellBottom;
            const bool clipped = !hidden && (tooTall || !m_measure.fits(c.font, lines[i], usableW));
            page.texts.push_back({float(c.x + kGapX), float(top), float(usableW), float(lh),
                                  float(cellTop), float(cellBottom), cc.font, c.align, i > 0,
                                  clipped, hidden, lines[i]});
            top += lh;
        }
    }
    m_y += b.band->height;
}

void ReportEngine::startPage(bool firstPage) {
    ++m_pageCount;
    if (placing())
        m_out->pages.emplace_back();
    m_y = 0;
    if (m_header.band && m_header.band->visible && (firstPage || m_header.band->repeatHeader))
        placeBand(m_header, -1);
}

bool ReportEngine::finishPage() {
    if (m_footer.band && m_footer.band->visible) {
        // The footer is pinned to the page's bottom wherever the rows ended.
        m_y = m_out->pageHeight - m_footer.band->height;
        placeBand(m_footer, -1);
    }
    if (m_sink && placing()) {
        // Handing each finished page over and clearing the list keeps only the page being drawn in
        // memory.
        m_sink(*m_out);
        m_out->pages.clear();
    }
    // A progress callback returning false cancels the build.
    return !m_progress || m_progress(m_pageCount);
}

bool ReportEngine::prepare(PreparedReport& out) {
    const LogTimer t;
    const bool done = build(out);
    qCDebug(lcReport) << (done ? "prepared" : "cancelled after") << m_pageCount << "pages of"
                      << m_rowsPlaced << "rows in" << t.ms() << "ms";
    return done;
}

bool ReportEngine::build(PreparedReport& out) {
    m_out = &out;
    out = PreparedReport{};
    m_pageCount = 0;
    m_rowsPlaced = 0;
    out.bands = m_template.bands;
    // A preset start time makes repeated runs print the same date and time.
    out.started = m_started.isValid() ? m_started : QDateTime::currentDateTime();
    m_dateText = regionalDate(out.started.date());
    m_timeText = regionalTime(out.started.time());
    m_header = compile(BandType::MasterHeader);
    m_data = compile(BandType::MasterData);
    m_footer = compile(BandType::PageFooter);

    // The footer's place is kept on every page, even when the footer is hidden.
    const double limit = out.pageHeight - (m_footer.band ? m_footer.band->height : 0);
    startPage(true);
    int row = 0;
    for (; m_data.band && m_rows.hasRow(row); ++row) {
        // A row whose band would cross into the footer's place starts a new page.
        if (m_y + m_data.band->height > limit) {
            if (!finishPage())
                return false;
            // Returning here skips walkEnded, which is called only after every row was placed.
            if (m_pageCount >= m_endPage) { // the last page asked for is done
                m_rowsPlaced = row;
                return true;
            }
            startPage(false);
        }
        placeBand(m_data, row);
    }
    m_rowsPlaced = row;
    // Passes the index of the last row placed, or -1 when the source had no rows.
    m_rows.walkEnded(row - 1);
    return finishPage();
}

} // namespace report
