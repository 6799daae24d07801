#include "PdfWriter.h"

#include "CsvExport.h"
#include "PdfFace.h"
#include "ReportLog.h"
#include "ReportUnits.h"
#include "TextMeasure.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Product.h"

#include <QDateTime>
#include <QGlyphRun>
#include <QPainterPath>
#include <QTextLayout>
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

int PdfFileWriter::Parts::faceOf(const QRawFont& raw) {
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

// One line of text at its baseline; a text too wide for its cell shows its beginning.
void PdfFileWriter::Parts::text(const PreparedText& t, const SizedFont& f) {
    PdfFace& face = *faces[f.face];
    glyphs.clear();
    codes.clear();
    kerns.clear();
    const double baseline = (t.y + kLineSpacing / 2) * kPointsPerUnit + f.ascent;
    const QChar* c = t.text.constData();
    const qsizetype n = t.text.size();
    double width = 0; // thousandths of the em
    for (qsizetype i = 0; i < n; ++i) {
        char32_t code = c[i].unicode();
        if (code < 0x20)
            code = ' ';
        const uint16_t g = needsLayout(code) ? 0 : face.glyph(char16_t(code));
        if (g == 0) // Qt's layout finds a face that has it and orders and shapes the text
            return shapedText(t, f, baseline);
        kerns.push_back(glyphs.empty() ? 0 : face.kerning(glyphs.back(), g));
        width += kerns.back() + face.advance(g);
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
        appendGlyph(content, glyphs[i]);
    }
    content.append(">] TJ\n");
}

// Qt's own layout for a text with characters the report's face lacks: each run in the face
// that has them, embedded beside the others, or drawn as outlines if it cannot be embedded.
void PdfFileWriter::Parts::shapedText(const PreparedText& t, const SizedFont& f, double baseline) {
    QTextLayout layout(t.text, f.font);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const double x =
        t.x * kPointsPerUnit +
        t.alignedShift(t.width * kPixelsPerUnit, line.naturalTextWidth()) * kPointsPerPixel;
    const double originY = baseline - line.ascent() * kPointsPerPixel;
    const QList<uint> ucs4 = t.text.toUcs4();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const int index = faceOf(raw);
        PdfFace& face = *faces[index];
        const QList<quint32> ids = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (uint cp : ucs4) // what each glyph stands for in the copied text
            if (const uint16_t g =
                    cp < 0x10000 ? face.glyph(char16_t(cp)) : face.glyph(char32_t(cp));
                g != 0 && ids.contains(g))
                face.use(g, cp);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const double gx = x + at[i].x() * kPointsPerPixel;
            const double gy = kPaperHeight - (originY + at[i].y() * kPointsPerPixel);
            if (face.embeddable()) {
                face.use(uint16_t(ids[i]), 0xFFFD);
                selectFont(index, raw.pixelSize() * kPointsPerPixel);
                content.append("1 0 0 1 ");
                appendNumber(content, gx);
                content.append(' ');
                appendNumber(content, gy);
                content.append(" Tm <");
                appendGlyph(content, uint16_t(ids[i]));
                content.append("> Tj\n");
                continue;
            }
            const QPainterPath path = raw.pathForGlyph(ids[i]);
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
    for (size_t i = 0; i < faces.size(); ++i) {
        const PdfFace& face = *faces[i];
        if (!face.embeddable()) { // never selected: its glyphs were drawn as outlines
            object(faceObjects[i], "null");
            continue;
        }
        fontList += "/F" + QByteArray::number(qulonglong(i)) + ' ' +
                    QByteArray::number(faceObjects[i]) + " 0 R ";
        // Subset faces are named with a tag of six capitals of their own.
        QByteArray tag("AAAAAA");
        for (size_t k = i, p = 6; p-- > 0; k /= 26)
            tag[qsizetype(p)] = char('A' + k % 26);
        const QByteArray name = tag + '+' + face.postScriptName();
        const int cid = reserve(), descriptor = reserve(), program = reserve(), cmap = reserve();
        const QByteArray subset = face.subset();
        stream(program, "/Length1 " + QByteArray::number(subset.size()), subset, 6);
        const int16_t* box = face.bbox();
        QByteArray d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
        for (int k = 0; k < 4; ++k)
            d += QByteArray::number(box[k]) + (k < 3 ? " " : "]");
        d += " /ItalicAngle 0 /Ascent " + QByteArray::number(std::lround(face.ascent())) +
             " /Descent " + QByteArray::number(std::lround(face.descent())) + " /CapHeight " +
             QByteArray::number(std::lround(face.ascent())) + " /StemV 80 /FontFile2 " +
             QByteArray::number(program) + " 0 R >>";
        object(descriptor, d);
        object(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
                        ">> /FontDescriptor " +
                        QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /W " +
                        face.widths() + " >>");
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
    const QByteArray title = textString(platform::appTitle());
    object(info, "<< /Creator " + title + " /Producer " + title + " /CreationDate (D:" +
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
