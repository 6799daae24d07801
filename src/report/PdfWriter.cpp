#include "PdfWriter.h"

#include "CsvExport.h"
#include "PdfFace.h"
#include "ReportLog.h"
#include "ReportUnits.h"
#include "TextMeasure.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Product.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QGlyphRun>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

// The pages are placed as on a 600 dpi device: the font sizes are whole pixels of it, so the
// file matches the preview and the printed page.
constexpr double kDeviceDpi = 600;
constexpr double kPixelsPerUnit = kDeviceDpi / kUnitsPerInch;
constexpr double kPointsPerPixel = kPointsPerInch / kDeviceDpi;
constexpr double kPointsPerUnit = kPointsPerInch / kUnitsPerInch;
constexpr int kPaperWidth = 595, kPaperHeight = 842; // A4 in points
// Tab stops every 5/6 inch from the start of the text, where the printer's text layout puts them.
constexpr double kTabStopPoints = kPointsPerInch * 5 / 6;
constexpr double kTabStopPixels = kDeviceDpi * 5 / 6;

// A number with at most two decimals and a point in any locale.
void appendNumber(QByteArray& out, double v) {
    long long hundredths = std::llround(v * 100);
    if (hundredths < 0) {
        out.append('-');
        hundredths = -hundredths;
    }
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    const int frac = int(hundredths % 100);
    if (frac != 0) {
        if (frac % 10 != 0)
            *--p = char('0' + frac % 10);
        *--p = char('0' + frac / 10);
        *--p = '.';
    }
    long long whole = hundredths / 100;
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    out.append(p, end - p);
}

void appendGlyph(QByteArray& out, uint16_t g) {
    static const char digits[] = "0123456789ABCDEF";
    const char hex[4] = {digits[g >> 12], digits[(g >> 8) & 15], digits[(g >> 4) & 15],
                         digits[g & 15]};
    out.append(hex, 4);
}

// A text string of the document information, in UTF-16BE.
QByteArray textString(const QString& s) {
    QByteArray out("<FEFF");
    for (QChar c : s)
        appendGlyph(out, c.unicode());
    return out.append('>');
}

// Characters drawn glyph by glyph in their own order, as Latin, Greek, Cyrillic, punctuation
// and common symbols are; the rest (combining marks, right-to-left and other scripts that
// need shaping, invisible format characters, anything beyond the basic plane) take Qt's text
// layout.
bool needsLayout(char32_t c) {
    if (c < 0x0590)
        return c == 0x00AD || (c >= 0x0300 && c < 0x0370);
    if (c < 0x1E00 || c >= 0x2400)
        return true;
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F);
}

// What a shaped line copies and searches as: its characters in their own order, control
// characters as blanks, the invisible ones that only steer the drawing left out.
QString copiedText(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            out += QLatin1Char(' ');
        else if (u == 0x00AD || u == 0x200B || (u >= 0x200E && u <= 0x200F) ||
                 (u >= 0x202A && u <= 0x202E) || (u >= 0x2060 && u <= 0x206F) || u == 0xFEFF)
            continue;
        else
            out += c;
    }
    return out;
}

// A subset's tag of six capitals, taken from its content: two files never give one tag to
// subsets with different glyphs.
QByteArray subsetTag(const QByteArray& name, const QByteArray& program, int salt) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(name);
    hash.addData(program);
    hash.addData(QByteArray::number(salt));
    const QByteArray digest = hash.result();
    QByteArray tag(6, 'A');
    for (int k = 0; k < 6; ++k)
        tag[k] = char('A' + uint8_t(digest[k]) % 26);
    return tag;
}

QByteArray deflated(const QByteArray& data, int level) {
    return qCompress(data, level).mid(4); // qCompress puts the length before the zlib stream
}

} // namespace

struct PdfFileWriter::Parts {
    explicit Parts(const QString& fileName) : file(fileName) {}

    // A template font at the size the page draws it, and the embedded face it uses.
    struct SizedFont {
        FontSpec spec;
        QFont font;   // at the device's pixels, for the rare text the face cannot draw alone
        int face = 0; // index into faces
        double size = 0, ascent = 0; // in points
    };

    platform::AtomicFile file;
    qint64 written = 0;
    std::vector<qint64> offsets{0}; // per object number; 0 is the free list's head
    std::vector<int> pageObjects;
    std::vector<std::unique_ptr<PdfFace>> faces;
    std::vector<QByteArray> faceKeys;
    std::vector<int> faceObjects; // the Type0 font object of each face, written at the end
    std::vector<SizedFont> fonts;
    int catalog = 0, pageTree = 0, resources = 0;
    QString title; // the document's, from the first report that has one
    QByteArray content;
    std::vector<uint16_t> glyphs;
    std::vector<char32_t> codes;
    std::vector<double> kerns; // before each glyph, thousandths of the em
    int currentFace = -1;
    double currentSize = 0, currentWidth = -1;
    LogTimer timer;

    void write(const char* data, qsizetype size) {
        file.write(data, size);
        written += size;
    }
    void write(const QByteArray& data) { write(data.constData(), data.size()); }
    int reserve() {
        offsets.push_back(0);
        return int(offsets.size() - 1);
    }
    void object(int n, const QByteArray& body) {
        offsets[n] = written;
        write(QByteArray::number(n) + " 0 obj\n" + body + "\nendobj\n");
    }
    void stream(int n, const QByteArray& dict, const QByteArray& data, int level) {
        const QByteArray packed = deflated(data, level);
        offsets[n] = written;
        write(QByteArray::number(n) + " 0 obj\n<< " + dict + " /Filter /FlateDecode /Length " +
              QByteArray::number(packed.size()) + " >>\nstream\n");
        write(packed);
        write("\nendstream\nendobj\n");
    }

    int faceOf(const QRawFont& raw);
    int fontOf(const FontSpec& spec);
    void page(const PreparedReport& report, const PreparedPage& pg, const std::vector<int>& font);
    void lines(const LineItem& l, double top);
    void text(const PreparedText& t, const SizedFont& f);
    void shapedText(const PreparedText& t, const SizedFont& f, double baseline);
    void selectFont(int face, double size);
    void finish();
};

// -1 for the stand-in Qt draws where no installed face has a character: it claims every
// character, even a noncharacter no face has, and has no family name to ask for.
int PdfFileWriter::Parts::faceOf(const QRawFont& raw) {
    if (!raw.isValid() || raw.supportsCharacter(char32_t(0xFFFF)))
        return -1;
    const QByteArray key = raw.familyName().toUtf8() + '\n' + raw.styleName().toUtf8() + '\n' +
                           QByteArray::number(raw.weight()) + '\n' +
                           QByteArray::number(int(raw.style()));
    for (size_t i = 0; i < faceKeys.size(); ++i)
        if (faceKeys[i] == key)
            return int(i);
    faces.push_back(std::make_unique<PdfFace>(raw));
    faceKeys.push_back(key);
    faceObjects.push_back(reserve());
    return int(faces.size() - 1);
}

int PdfFileWriter::Parts::fontOf(const FontSpec& spec) {
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].spec == spec)
            return int(i);
    SizedFont f;
    f.spec = spec;
    f.font = reportFont(spec, kPixelsPerUnit);
    const QRawFont raw = QRawFont::fromFont(f.font);
    f.face = faceOf(raw);
    f.size = f.font.pixelSize() * kPointsPerPixel;
    f.ascent = raw.ascent() * kPointsPerPixel;
    fonts.push_back(f);
    return int(fonts.size() - 1);
}

void PdfFileWriter::Parts::selectFont(int face, double size) {
    if (face == currentFace && size == currentSize)
        return;
    content.append("/F").append(QByteArray::number(face)).append(' ');
    appendNumber(content, size);
    content.append(" Tf\n");
    currentFace = face;
    currentSize = size;
}

void PdfFileWriter::Parts::lines(const LineItem& l, double top) {
    const double width = std::max(1.0, l.width * kPixelsPerUnit) * kPointsPerPixel;
    if (width != currentWidth) {
        appendNumber(content, width);
        content.append(" w\n");
        currentWidth = width;
    }
    const double x = l.x * kPointsPerUnit, y = kPaperHeight - (top + l.y) * kPointsPerUnit;
    const double dx = l.horizontal ? l.length * kPointsPerUnit : 0;
    const double dy = l.horizontal ? 0 : -l.length * kPointsPerUnit;
    const double gap = 2 * l.width * kPointsPerUnit;
    for (int k = 0; k < (l.doubleLine ? 2 : 1); ++k) {
        const double ox = l.horizontal ? 0 : k * gap, oy = l.horizontal ? -k * gap : 0;
        appendNumber(content, x + ox);
        content.append(' ');
        appendNumber(content, y + oy);
        content.append(" m ");
        appendNumber(content, x + ox + dx);
        content.append(' ');
        appendNumber(content, y + oy + dy);
        content.append(" l S\n");
    }
}

// One line of text at its baseline; a text too wide for its cell shows its beginning. A tab
// moves on to the next tab stop.
void PdfFileWriter::Parts::text(const PreparedText& t, const SizedFont& f) {
    const double baseline = (t.y + kLineSpacing / 2) * kPointsPerUnit + f.ascent;
    if (f.face < 0 || !faces[f.face]->embeddable()) // drawn as outlines
        return shapedText(t, f, baseline);
    PdfFace& face = *faces[f.face];
    glyphs.clear();
    codes.clear();
    kerns.clear();
    const QChar* c = t.text.constData();
    const qsizetype n = t.text.size();
    const double tabStop = kTabStopPoints * 1000 / f.size;
    double width = 0; // thousandths of the em
    double shift = 0; // what a tab moves on beyond its blank, before the glyph after it
    bool afterTab = false;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t code = c[i].unicode();
        const bool tab = code == '\t';
        if (code < 0x20)
            code = ' ';
        const uint16_t g = needsLayout(code) ? 0 : face.glyph(char16_t(code));
        if (g == 0) // Qt's layout finds a face that has it and orders and shapes the text
            return shapedText(t, f, baseline);
        const bool kerned = !glyphs.empty() && !tab && !afterTab;
        kerns.push_back(shift + (kerned ? face.kerning(glyphs.back(), g) : 0));
        const double x = width + kerns.back();
        double advance = face.advance(g);
        shift = 0;
        if (tab) {
            const double next = (std::floor(x / tabStop) + 1) * tabStop;
            shift = next - x - advance;
            advance = next - x;
        }
        width = x + advance;
        afterTab = tab;
        glyphs.push_back(g);
        codes.push_back(code);
    }
    if (glyphs.empty())
        return;
    const double x =
        t.x * kPointsPerUnit + t.alignedShift(t.width * kPointsPerUnit, width * f.size / 1000);
    const double y = kPaperHeight - baseline;
    selectFont(f.face, f.size);
    content.append("1 0 0 1 ");
    appendNumber(content, x);
    content.append(' ');
    appendNumber(content, y);
    content.append(" Tm [<");
    for (size_t i = 0; i < glyphs.size(); ++i) {
        face.use(glyphs[i], codes[i]);
        if (kerns[i] != 0) {
            content.append("> ");
            appendNumber(content, -kerns[i]);
            content.append(" <");
        }
        appendGlyph(content, face.code(glyphs[i]));
    }
    content.append(">] TJ\n");
}

// Qt's own layout for a text with characters the report's face lacks: each run in the face
// that has them, embedded beside the others, or drawn as outlines if it cannot be embedded; a
// character no face has is the missing-glyph box of the report's face. Each cluster of
// characters drawn together is a span that carries its characters, so a ligature, a letter with
// its marks or a conjunct copies and searches as written; the clusters go in the order they
// stand on the line, as single glyphs do.
void PdfFileWriter::Parts::shapedText(const PreparedText& t, const SizedFont& f, double baseline) {
    // A soft hyphen within the line is unseen and takes no room; Qt's layout would leave a gap
    // that a reader copies as a blank.
    QString text = t.text;
    text.remove(QChar(0x00AD));
    QTextLayout layout(text, f.font);
    layout.setCacheEnabled(false);
    QTextOption option;
    option.setTabStopDistance(kTabStopPixels);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const double x =
        t.x * kPointsPerUnit +
        t.alignedShift(t.width * kPixelsPerUnit, line.naturalTextWidth()) * kPointsPerPixel;
    const double originY = baseline - line.ascent() * kPointsPerPixel;

    struct Glyph {
        QRawFont raw;
        int face; // -1: no face, the glyph is drawn as an outline of `raw`
        quint32 id;
        double size;    // in points
        QPointF at;     // in pixels from the line's origin
        double stretch; // a missing-glyph box widened to the room Qt's layout gave it
        bool operator==(const Glyph& o) const { return face == o.face && id == o.id && at == o.at; }
    };
    struct Cluster {
        qsizetype from, to;
        std::vector<Glyph> glyphs;
    };
    const auto glyphsOf = [&](int from, int length) {
        std::vector<Glyph> out;
        for (const QGlyphRun& run : line.glyphRuns(from, length)) {
            const QRawFont raw = run.rawFont();
            int index = faceOf(raw);
            const QList<quint32> ids = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            const bool missing = index < 0; // no installed face has these characters
            if (missing)
                index = f.face >= 0 && faces[f.face]->embeddable() ? f.face : -2;
            else if (!faces[index]->embeddable())
                index = -1;
            if (index == -2)
                continue;
            const double size = missing ? f.size : raw.pixelSize() * kPointsPerPixel;
            // The box keeps to the room it was given, or a reader finds gaps between boxes.
            const QList<QPointF> room = missing ? raw.advancesForGlyphIndexes(ids) : at;
            const double box = missing ? faces[index]->advance(0) * size / 1000 : 0;
            for (qsizetype i = 0; i < ids.size(); ++i) {
                const double stretch = missing && box > 0 ? room[i].x() * kPointsPerPixel / box : 1;
                out.push_back({raw, index, missing ? 0u : ids[i], size, at[i], stretch});
            }
        }
        return out;
    };
    std::vector<Cluster> clusters;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = graphemes.toNextBoundary();
        if (to <= from)
            to = text.size();
        std::vector<Glyph> gs = glyphsOf(int(from), int(to - from));
        const bool joined =
            !clusters.empty() && (gs.empty() || copiedText(text.mid(from, to - from)).isEmpty() ||
                                  std::any_of(gs.begin(), gs.end(), [&](const Glyph& g) {
                                      const auto& last = clusters.back().glyphs;
                                      return std::find(last.begin(), last.end(), g) != last.end();
                                  }));
        if (joined) {
            Cluster& c = clusters.back();
            c.to = to;
            for (Glyph& g : gs)
                if (std::find(c.glyphs.begin(), c.glyphs.end(), g) == c.glyphs.end())
                    c.glyphs.push_back(std::move(g));
        } else {
            clusters.push_back({from, to, std::move(gs)});
        }
        from = to;
    }
    const auto left = [](const Cluster& c) {
        double l = 1e9;
        for (const Glyph& g : c.glyphs)
            l = std::min(l, g.at.x());
        return l;
    };
    std::stable_sort(clusters.begin(), clusters.end(),
                     [&](const Cluster& a, const Cluster& b) { return left(a) < left(b); });

    for (const Cluster& c : clusters) {
        const QString chars = text.mid(c.from, c.to - c.from);
        const QList<uint> ucs4 = chars.toUcs4();
        // A cluster whose glyphs are its characters one for one, each the face's own glyph
        // of it, copies through the faces' maps; any other goes in a span.
        std::vector<char32_t> own(c.glyphs.size(), 0);
        bool plain = c.glyphs.size() == size_t(ucs4.size());
        std::vector<bool> taken(ucs4.size(), false);
        for (size_t i = 0; plain && i < c.glyphs.size(); ++i) {
            const Glyph& g = c.glyphs[i];
            plain = false;
            if (g.face < 0 || g.stretch != 1)
                break;
            PdfFace& face = *faces[g.face];
            for (qsizetype k = 0; k < ucs4.size() && !plain; ++k) {
                const char32_t cp = ucs4[k];
                const uint16_t mine =
                    cp < 0x10000 ? face.glyph(char16_t(cp)) : face.glyph(char32_t(cp));
                if (!taken[k] && mine == g.id && g.id != 0 && face.canStandFor(mine, cp)) {
                    taken[k] = plain = true;
                    own[i] = cp;
                }
            }
        }
        const bool spanned = !plain && !c.glyphs.empty() &&
                             std::all_of(c.glyphs.begin(), c.glyphs.end(),
                                         [](const Glyph& g) { return g.face >= 0; });
        if (spanned) {
            content.append("/Span << /ActualText ");
            content.append(textString(copiedText(chars)));
            content.append(" >> BDC\n");
        }
        for (const Glyph& g : c.glyphs) {
            const double gx = x + g.at.x() * kPointsPerPixel;
            const double gy = kPaperHeight - (originY + g.at.y() * kPointsPerPixel);
            if (g.face >= 0) {
                faces[g.face]->use(uint16_t(g.id), own[size_t(&g - c.glyphs.data())]);
                selectFont(g.face, g.size);
                appendNumber(content, g.stretch);
                content.append(" 0 0 1 ");
                appendNumber(content, gx);
                content.append(' ');
                appendNumber(content, gy);
                content.append(" Tm <");
                appendGlyph(content, faces[g.face]->code(uint16_t(g.id)));
                content.append("> Tj\n");
                continue;
            }
            const QPainterPath path = g.raw.pathForGlyph(g.id);
            if (path.isEmpty())
                continue;
            content.append("ET q ");
            appendNumber(content, kPointsPerPixel);
            content.append(" 0 0 ");
            appendNumber(content, -kPointsPerPixel);
            content.append(' ');
            appendNumber(content, gx);
            content.append(' ');
            appendNumber(content, gy);
            content.append(" cm\n");
            for (int e = 0; e < path.elementCount(); ++e) {
                const QPainterPath::Element el = path.elementAt(e);
                appendNumber(content, el.x);
                content.append(' ');
                appendNumber(content, el.y);
                if (el.type == QPainterPath::MoveToElement)
                    content.append(" m\n");
                else if (el.type == QPainterPath::LineToElement)
                    content.append(" l\n");
                else if (e + 1 < path.elementCount() &&
                         path.elementAt(e + 1).type == QPainterPath::CurveToDataElement)
                    content.append(' '); // a curve's point before its last
                else
                    content.append(" c\n");
            }
            content.append("f Q BT\n");
            currentFace = -1;
        }
        if (spanned)
            content.append("EMC\n");
    }
}

void PdfFileWriter::Parts::page(const PreparedReport& report, const PreparedPage& pg,
                                const std::vector<int>& font) {
    content.clear();
    currentFace = -1;
    currentWidth = -1;
    for (const PlacedBand& pb : pg.bands)
        for (const LineItem& l : report.bands[pb.band].lines)
            lines(l, pb.top);
    content.append("BT\n");
    for (const PreparedText& t : pg.texts) {
        if (t.hidden)
            continue;
        if (!t.clipped) {
            text(t, fonts[font[t.font]]);
            continue;
        }
        content.append("ET q ");
        const double left = t.cellLeft() * kPointsPerUnit;
        appendNumber(content, left);
        content.append(' ');
        appendNumber(content, kPaperHeight - t.cellBottom * kPointsPerUnit);
        content.append(' ');
        appendNumber(content, t.cellRight() * kPointsPerUnit - left);
        content.append(' ');
        appendNumber(content, (t.cellBottom - t.cellTop) * kPointsPerUnit);
        content.append(" re W n BT\n");
        currentFace = -1;
        text(t, fonts[font[t.font]]);
        content.append("ET Q BT\n");
        currentFace = -1;
    }
    content.append("ET\n");

    const int contents = reserve(), pageObject = reserve();
    stream(contents, {}, content, 1);
    object(pageObject, "<< /Type /Page /Parent " + QByteArray::number(pageTree) +
                           " 0 R /MediaBox [0 0 595 842] /Resources " +
                           QByteArray::number(resources) + " 0 R /Contents " +
                           QByteArray::number(contents) + " 0 R >>");
    pageObjects.push_back(pageObject);
}

// The fonts, the resources, the page tree, the catalogue and the cross-reference table.
void PdfFileWriter::Parts::finish() {
    if (pageObjects.empty()) // a document has at least one page, if blank
        page(PreparedReport{}, PreparedPage{}, {});
    QByteArray fontList;
    QByteArrayList tags;
    for (size_t i = 0; i < faces.size(); ++i) {
        const PdfFace& face = *faces[i];
        if (!face.embeddable()) { // never selected: its glyphs were drawn as outlines
            object(faceObjects[i], "null");
            continue;
        }
        fontList += "/F" + QByteArray::number(qulonglong(i)) + ' ' +
                    QByteArray::number(faceObjects[i]) + " 0 R ";
        const QByteArray subset = face.subset();
        QByteArray tag;
        for (int salt = 0; tag.isEmpty() || tags.contains(tag); ++salt)
            tag = subsetTag(face.postScriptName(), subset, salt);
        tags.append(tag);
        const QByteArray name = tag + '+' + face.postScriptName();
        const int cid = reserve(), descriptor = reserve(), program = reserve(), cmap = reserve();
        const bool cff = face.isCff();
        stream(program,
               cff ? QByteArray("/Subtype /CIDFontType0C")
                   : "/Length1 " + QByteArray::number(subset.size()),
               subset, 6);
        const int16_t* box = face.bbox();
        QByteArray d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
        for (int k = 0; k < 4; ++k)
            d += QByteArray::number(box[k]) + (k < 3 ? " " : "]");
        d += " /ItalicAngle 0 /Ascent " + QByteArray::number(std::lround(face.ascent())) +
             " /Descent " + QByteArray::number(std::lround(face.descent())) + " /CapHeight " +
             QByteArray::number(std::lround(face.ascent())) + " /StemV 80 " +
             (cff ? "/FontFile3 " : "/FontFile2 ") + QByteArray::number(program) + " 0 R >>";
        object(descriptor, d);
        // A CFF font's codes are its CIDs, or its glyph numbers when it is not CID-keyed.
        object(cid, "<< /Type /Font /Subtype " +
                        QByteArray(cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont /" +
                        name +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
                        ">> /FontDescriptor " +
                        QByteArray::number(descriptor) + " 0 R " +
                        (cff ? "" : "/CIDToGIDMap /Identity ") + "/W " + face.widths() + " >>");
        stream(cmap, {}, face.toUnicode(), 6);
        object(faceObjects[i], "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                                   " /Encoding /Identity-H /DescendantFonts [" +
                                   QByteArray::number(cid) + " 0 R] /ToUnicode " +
                                   QByteArray::number(cmap) + " 0 R >>");
    }
    object(resources, "<< /ProcSet [/PDF /Text] /Font << " + fontList + ">> >>");
    QByteArray kids;
    for (int p : pageObjects)
        kids += QByteArray::number(p) + " 0 R ";
    object(pageTree, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                         QByteArray::number(qulonglong(pageObjects.size())) + " >>");
    object(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pageTree) + " 0 R >>");
    const int info = reserve();
    const QByteArray app = textString(platform::appTitle());
    object(info, "<< /Title " + textString(title.isEmpty() ? platform::appTitle() : title) +
                     " /Creator " + app + " /Producer " + app + " /CreationDate (D:" +
                     QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmss").toLatin1() +
                     "Z) >>");

    const qint64 xref = written;
    QByteArray table =
        "xref\n0 " + QByteArray::number(qulonglong(offsets.size())) + "\n0000000000 65535 f \n";
    for (size_t n = 1; n < offsets.size(); ++n)
        table += QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n";
    table += "trailer\n<< /Size " + QByteArray::number(qulonglong(offsets.size())) + " /Root " +
             QByteArray::number(catalog) + " 0 R /Info " + QByteArray::number(info) +
             " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    write(table);
}

PdfFileWriter::PdfFileWriter(const QString& fileName) : m(std::make_unique<Parts>(fileName)) {
    if (!m->file.open())
        throw cannotCreateFile(fileName, m->file.errorString());
    m->write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    m->catalog = m->reserve();
    m->pageTree = m->reserve();
    m->resources = m->reserve();
}

PdfFileWriter::~PdfFileWriter() = default;

void PdfFileWriter::addPages(const PreparedReport& report) {
    if (m->title.isEmpty())
        m->title = report.title;
    std::vector<int> font;
    for (const FontSpec& f : report.fonts)
        font.push_back(m->fontOf(f));
    for (const PreparedPage& pg : report.pages)
        m->page(report, pg, font);
}

void PdfFileWriter::commit() {
    m->finish();
    if (!m->file.commit())
        throw cannotCreateFile(m->file.target(), m->file.errorString());
    qCDebug(lcReport) << "PDF written:" << m->file.target() << m->pageObjects.size() << "pages in"
                      << m->timer.ms() << "ms";
}

void writePdf(const PreparedReport& report, const QString& fileName) {
    PdfFileWriter writer(fileName);
    writer.addPages(report);
    writer.commit();
}

} // namespace report
