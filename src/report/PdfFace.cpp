/*
 * Reads a font's own sfnt tables through QRawFont to give PDF export its glyph lookup, advances,
 * pair kerning and descriptor metrics, all in thousandths of an em. While text is written, use()
 * records for each glyph the code point it stands for. That record drives widths(), toUnicode()
 * and subset(), so those belong after all drawing. TrueType outlines are rebuilt with the unused
 * glyphs emptied. For CFF, readCff() checks the table and maps glyphs to CIDs, and cffSubset()
 * blanks the unused glyph programs in place.
 */
#include "PdfFace.h"

#include <QtEndian>
#include <algorithm>
#include <map>

namespace report {

namespace {

// This marks a drawn glyph that has no ToUnicode entry, and a later use() with a real code point
// replaces it.
constexpr char32_t kNoText = 0xFFFFFFFF; // drawn, but copied through its span's text

// Each read past the end yields 0, so a short or missing table reads as zeros.
uint16_t u16(const QByteArray& t, qsizetype at) {
    return at + 2 <= t.size() ? qFromBigEndian<uint16_t>(t.constData() + at) : 0;
}
int16_t s16(const QByteArray& t, qsizetype at) {
    return int16_t(u16(t, at));
}
uint32_t u32(const QByteArray& t, qsizetype at) {
    return at + 4 <= t.size() ? qFromBigEndian<uint32_t>(t.constData() + at) : 0;
}
void put16(QByteArray& t, uint16_t v) {
    t.append(char(v >> 8)).append(char(v));
}
void put32(QByteArray& t, uint32_t v) {
    put16(t, uint16_t(v >> 16));
    put16(t, uint16_t(v));
}

// Sums the big-endian 32-bit words, wrapping modulo 2^32, and pads a final partial word with zero
// bytes; for example, 00 00 00 01 02 sums to 1 + 0x02000000.
uint32_t checksum(const QByteArray& t) {
    uint32_t sum = 0;
    for (qsizetype i = 0; i < t.size(); i += 4) {
        uint32_t word = 0;
        for (int k = 0; k < 4; ++k)
            word = word << 8 | (i + k < t.size() ? uint8_t(t[i + k]) : 0);
        sum += word;
    }
    return sum;
}

void appendHex4(QByteArray& out, uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.append(digits[(v >> shift) & 15]);
}

// A code point as the UTF-16BE hex a ToUnicode CMap gives.
void appendUtf16Hex(QByteArray& out, char32_t c) {
    // A code point beyond the basic plane becomes a surrogate pair, so U+10000 gives D800DC00.
    if (c < 0x10000) {
        appendHex4(out, c);
        return;
    }
    appendHex4(out, QChar::highSurrogate(c));
    appendHex4(out, QChar::lowSurrogate(c));
}

// The PostScript name (name ID 6), kept to the characters a PDF name takes bare.
QByteArray psNameOf(const QByteArray& name) {
    // The header holds the record count at 2 and the string storage offset at 4, and the 12-byte
    // records follow from 6 with the name ID at +6, the length at +8 and the offset at +10.
    const uint16_t count = u16(name, 2), strings = u16(name, 4);
    for (uint16_t i = 0; i < count; ++i) {
        const qsizetype rec = 6 + 12 * qsizetype(i);
        const uint16_t platform = u16(name, rec), id = u16(name, rec + 6);
        const uint16_t length = u16(name, rec + 8), offset = u16(name, rec + 10);
        if (id != 6 || strings + offset + length > name.size())
            continue;
        const QByteArray raw = name.mid(strings + offset, length);
        QByteArray ascii;
        // Platforms 0 and 3 store UTF-16BE, so starting at index 1 and stepping by 2 keeps each
        // unit's low byte.
        const bool wide = platform == 0 || platform == 3;
        for (qsizetype k = wide ? 1 : 0; k < raw.size(); k += wide ? 2 : 1) {
            const char c = raw[k];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_')
                ascii.append(c);
        }
        if (!ascii.isEmpty())
            return ascii;
    }
    return {};
}

uint8_t u8(const QByteArray& t, qsizetype at) {
    return at < t.size() && at >= 0 ? uint8_t(t[at]) : 0;
}

// An INDEX of a CFF table: where each item starts and ends, and where the INDEX ends.
struct CffIndex {
    std::vector<uint32_t> start; // count + 1 offsets, from the table's start
    uint32_t end = 0;
};

// An INDEX is a 2-byte count, a 1-byte offset size, count + 1 offsets and then the data, and its
// offsets count from the byte before the data. For example, with at 10, count 2 and size 1, the
// data starts at 16 and base is 15.
CffIndex cffIndex(const QByteArray& t, uint32_t at) {
    CffIndex x;
    const uint16_t count = u16(t, at);
    if (count == 0) {
        x.end = at + 2;
        return x;
    }
    const uint8_t size = u8(t, at + 2);
    // A bad offset size leaves start empty, and callers check the size of start.
    if (size < 1 || size > 4)
        return x;
    const uint32_t base = at + 2 + 1 + (count + 1u) * size - 1;
    for (uint32_t i = 0; i <= count; ++i) {
        uint32_t v = 0;
        for (uint8_t k = 0; k < size; ++k)
            v = v << 8 | u8(t, at + 3 + i * size + k);
        x.start.push_back(base + v);
    }
    x.end = x.start.back();
    return x;
}

// The integer operands of each operator of a CFF DICT (12 x as 1200 + x).
std::map<int, std::vector<int64_t>> cffDict(const QByteArray& t, uint32_t from, uint32_t to) {
    std::map<int, std::vector<int64_t>> ops;
    std::vector<int64_t> operands;
    // Operands gather until an operator byte takes them all, and a repeated operator keeps its
    // last operands.
    for (uint32_t at = from; at < to && at < uint32_t(t.size());) {
        const uint8_t b = u8(t, at);
        if (b <= 21) {
            const int op = b == 12 ? 1200 + u8(t, at + 1) : b;
            at += b == 12 ? 2 : 1;
            ops[op] = operands;
            operands.clear();
        } else if (b == 28) {
            operands.push_back(s16(t, at + 1));
            at += 3;
        } else if (b == 29) {
            operands.push_back(int32_t(u32(t, at + 1)));
            at += 5;
        } else if (b == 30) { // a real: skipped to its end nibble, kept as 0
            ++at;
            while (at < to && (u8(t, at) & 0x0F) != 0x0F && (u8(t, at) >> 4) != 0x0F)
                ++at;
            ++at;
            operands.push_back(0);
        } else if (b >= 32 && b <= 246) {
            // One-byte integers place 0 at 139, so 32 gives -107 and 246 gives 107.
            operands.push_back(b - 139);
            ++at;
        } else if (b >= 247 && b <= 250) {
            // For example, 247 0 gives 108 and 250 255 gives 1131.
            operands.push_back((b - 247) * 256 + u8(t, at + 1) + 108);
            at += 2;
        } else if (b >= 251 && b <= 254) {
            operands.push_back(-(b - 251) * 256 - u8(t, at + 1) - 108);
            at += 2;
        } else {
            ++at;
        }
    }
    return ops;
}

} // namespace

// The glyph programs' index, and for a CID-keyed font each glyph's CID from its charset; a
// table that does not read as CFF is not embedded.
void PdfFace::readCff() {
    // Byte 2 of the header is the header's size, so the Name INDEX starts there and the Top DICT
    // INDEX follows it; only the first Top DICT is read.
    const CffIndex names = cffIndex(m_cff, u8(m_cff, 2));
    const CffIndex top = cffIndex(m_cff, names.end);
    if (top.start.size() < 2) {
        m_cff.clear();
        return;
    }
    const auto dict = cffDict(m_cff, top.start[0], top.start[1]);
    const auto charStrings = dict.find(17);
    if (charStrings == dict.end() || charStrings->second.size() != 1) {
        m_cff.clear();
        return;
    }
    m_charStrings = uint32_t(charStrings->second[0]);
    // The CharStrings count must match maxp's glyph count, so cffSubset can read start[g + 1] for
    // every glyph.
    if (cffIndex(m_cff, m_charStrings).start.size() != size_t(m_glyphCount) + 1) {
        m_cff.clear();
        return;
    }
    // Operator 12 30 (ROS) marks a CID-keyed font.
    if (!dict.count(1230)) // not CID-keyed: the glyph numbers are the codes
        return;
    const auto charset = dict.find(15);
    // Charset offsets 0 to 2 name the predefined charsets, which carry no CIDs.
    if (charset == dict.end() || charset->second.size() != 1 || charset->second[0] <= 2) {
        m_cff.clear();
        return;
    }
    m_cid.assign(m_glyphCount, 0);
    uint32_t at = uint32_t(charset->second[0]);
    const uint8_t format = u8(m_cff, at++);
    for (int g = 1; g < m_glyphCount;) {
        if (format == 0) {
            m_cid[g++] = u16(m_cff, at);
            at += 2;
            continue;
        }
        if (format != 1 && format != 2) {
            m_cff.clear();
            m_cid.clear();
            return;
        }
        // Formats 1 and 2 give ranges, each a first CID and the number left after it, held in one
        // byte in format 1 and two in format 2; for example, first 100 with 2 left gives CIDs 100,
        // 101 and 102.
        const uint16_t first = u16(m_cff, at);
        const uint32_t left = format == 1 ? u8(m_cff, at + 2) : u16(m_cff, at + 2);
        at += format == 1 ? 3 : 4;
        for (uint32_t k = 0; k <= left && g < m_glyphCount; ++k)
            m_cid[g++] = uint16_t(first + k);
    }
}

PdfFace::PdfFace(const QRawFont& font) : m_raw(font) {
    const QByteArray head = table("head"), hhea = table("hhea"), maxp = table("maxp");
    // TrueType outlines need glyf, loca and a 54-byte head, and without them a CFF table is tried
    // instead.
    m_embeddable = !table("glyf").isEmpty() && !table("loca").isEmpty() && head.size() >= 54;
    // The floor of 16 keeps a missing head from making the 1000 / unitsPerEm scale divide by zero.
    m_unitsPerEm = std::max<int>(16, u16(head, 18));
    m_glyphCount = u16(maxp, 4);
    if (!m_embeddable && head.size() >= 54) {
        m_cff = table("CFF ");
        readCff();
        m_embeddable = !m_cff.isEmpty();
    }
    const double em = 1000.0 / m_unitsPerEm;
    for (int k = 0; k < 4; ++k)
        m_bbox[k] = int16_t(s16(head, 36 + 2 * k) * em);
    m_ascent = s16(hhea, 4) * em;
    m_descent = s16(hhea, 6) * em;
    m_psName = psNameOf(table("name"));
    if (m_psName.isEmpty())
        m_psName = font.familyName().toLatin1().replace(' ', "");

    const QByteArray hmtx = table("hmtx");
    // hmtx holds numberOfHMetrics entries of 4 bytes, and later glyphs reuse the last advance;
    // with 3 metrics, glyph 5 reads byte 8.
    const int metrics = std::max<int>(1, u16(hhea, 34));
    m_advance.resize(m_glyphCount);
    for (int g = 0; g < m_glyphCount; ++g)
        m_advance[g] = u16(hmtx, 4 * qsizetype(std::min(g, metrics - 1)));
    m_byUnit.assign(0x10000, -1);
    m_text.assign(m_glyphCount, 0);

    // Horizontal format 0 subtables of the old 'kern' table: the pairs a text layout applies.
    const QByteArray kern = table("kern");
    m_kernsAfter.assign(m_glyphCount, false);
    qsizetype at = 4;
    // Subtables start at 4, and the walk stops at a missing table, a version other than 0, or the
    // end of the subtable count.
    for (uint16_t n = u16(kern, 2); n > 0 && u16(kern, 0) == 0; --n) {
        const uint16_t length = u16(kern, at + 2), coverage = u16(kern, at + 4);
        // A high byte of 0 means format 0, and low bits of exactly 1 mean horizontal, neither
        // minimum nor cross-stream.
        if ((coverage >> 8) == 0 && (coverage & 0x7) == 1)
            for (uint16_t p = 0, pairs = u16(kern, at + 6); p < pairs; ++p) {
                // Pairs start 14 bytes in, after the 6-byte header and 8 bytes of search fields,
                // and each takes 6 bytes: left, right, value.
                const qsizetype rec = at + 14 + 6 * qsizetype(p);
                const uint16_t left = u16(kern, rec);
                m_kernPairs.push_back(uint64_t(left) << 32 | uint64_t(u16(kern, rec + 2)) << 16 |
                                      u16(kern, rec + 4));
                if (left < m_glyphCount)
                    m_kernsAfter[left] = true;
            }
        // A zero length would never move the walk forward.
        if (length == 0)
            break;
        at += length;
    }
    std::sort(m_kernPairs.begin(), m_kernPairs.end());
}

QByteArray PdfFace::table(const char* tag) const {
    return m_raw.fontTable(tag);
}

uint16_t PdfFace::glyph(char16_t unit) {
    // The result is stored through the reference, and a unit with no glyph, or with an index past
    // the glyph count, caches 0.
    int32_t& g = m_byUnit[unit];
    if (g < 0) {
        const QChar c(unit);
        quint32 index = 0;
        int n = 1;
        m_raw.glyphIndexesForChars(&c, 1, &index, &n);
        g = n == 1 && index < quint32(m_glyphCount) ? int32_t(index) : 0;
    }
    return uint16_t(g);
}

uint16_t PdfFace::glyph(char32_t codePoint) {
    const QChar pair[2] = {QChar(QChar::highSurrogate(codePoint)),
                           QChar(QChar::lowSurrogate(codePoint))};
    quint32 index[2] = {0, 0};
    int n = 2;
    m_raw.glyphIndexesForChars(pair, 2, index, &n);
    // A match counts only when the surrogate pair maps to one glyph, and nothing is cached.
    return n == 1 && index[0] < quint32(m_glyphCount) ? uint16_t(index[0]) : 0;
}

double PdfFace::advance(uint16_t glyph) const {
    return glyph < m_advance.size() ? m_advance[glyph] * 1000.0 / m_unitsPerEm : 0;
}

double PdfFace::kerning(uint16_t left, uint16_t right) const {
    if (left >= m_kernsAfter.size() || !m_kernsAfter[left])
        return 0;
    // With its value bits at 0, the key sorts at or before any pair with this left and right, so
    // lower_bound lands on such a pair if there is one. The value is signed, so -80 at 2048 units
    // per em gives -39.0625.
    const uint64_t key = uint64_t(left) << 32 | uint64_t(right) << 16;
    const auto it = std::lower_bound(m_kernPairs.begin(), m_kernPairs.end(), key);
    if (it == m_kernPairs.end() || (*it >> 16) != (key >> 16))
        return 0;
    return int16_t(uint16_t(*it)) * 1000.0 / m_unitsPerEm;
}

void PdfFace::use(uint16_t glyph, char32_t text) {
    if (glyph >= m_text.size())
        return;
    char32_t& t = m_text[glyph];
    // The first real code point stays, and a later different text does not replace it.
    if (t == 0 || (t == kNoText && text != 0))
        t = text ? text : kNoText;
}

bool PdfFace::canStandFor(uint16_t glyph, char32_t text) const {
    return glyph < m_text.size() &&
           (m_text[glyph] == 0 || m_text[glyph] == kNoText || m_text[glyph] == text);
}

QByteArray PdfFace::widths() const {
    QByteArray w("[");
    // Every drawn glyph, including a kNoText one, is written as "code [width]", for example "3
    // [556.00] ".
    for (int g = 0; g < m_glyphCount; ++g)
        if (m_text[g] != 0)
            w.append(QByteArray::number(code(uint16_t(g))) + " [" +
                     QByteArray::number(advance(g), 'f', 2) + "] ");
    return w.append(']');
}

QByteArray PdfFace::toUnicode() const {
    std::vector<int> mapped;
    for (int g = 0; g < m_glyphCount; ++g)
        if (m_text[g] != 0 && m_text[g] != kNoText)
            mapped.push_back(g);
    QByteArray c("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                 "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                 "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    // Entries go in bfchar blocks of at most 100, so 250 entries become 100, 100 and 50.
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = std::min<size_t>(100, mapped.size() - i);
        c.append(QByteArray::number(qulonglong(n)) + " beginbfchar\n");
        for (size_t k = i; k < i + n; ++k) {
            c.append('<');
            appendHex4(c, code(uint16_t(mapped[k])));
            c.append("> <");
            appendUtf16Hex(c, m_text[mapped[k]]);
            c.append(">\n");
        }
        c.append("endbfchar\n");
    }
    return c.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
}

// The glyph table keeps every glyph number; the glyphs not drawn (nor part of a drawn
// composite) are left empty, the tables a PDF reader does not use are left out.
QByteArray PdfFace::subset() const {
    if (isCff())
        return cffSubset();
    QByteArray head = table("head");
    const QByteArray loca = table("loca"), glyf = table("glyf");
    // The format field sits at head 50, and short offsets store half the byte offset.
    const bool longOffsets = s16(head, 50) != 0;
    const auto offset = [&](int g) -> uint32_t {
        return longOffsets ? u32(loca, 4 * qsizetype(g)) : 2u * u16(loca, 2 * qsizetype(g));
    };

    std::vector<bool> keep(m_glyphCount, false);
    std::vector<int> todo;
    for (int g = 0; g < m_glyphCount; ++g)
        if (g == 0 || m_text[g] != 0)
            todo.push_back(g);
    while (!todo.empty()) {
        const int g = todo.back();
        todo.pop_back();
        if (g >= m_glyphCount || keep[g])
            continue;
        keep[g] = true;
        const uint32_t start = offset(g), end = offset(g + 1);
        // Empty glyphs, out-of-range offsets and simple glyphs, whose contour count is not
        // negative, have no parts.
        if (end <= start || end > uint32_t(glyf.size()) || s16(glyf, start) >= 0)
            continue;
        // A composite: its parts are glyphs of their own.
        qsizetype at = start + 10;
        for (uint16_t flags = 0x20; (flags & 0x20) && at + 4 <= end;) {
            flags = u16(glyf, at);
            todo.push_back(u16(glyf, at + 2));
            // Arguments take 4 bytes as words (0x1) or else 2. A scale then takes 2 bytes (0x8),
            // separate x and y scales take 4 (0x40), and a 2x2 matrix takes 8 (0x80).
            at += 4 + ((flags & 0x1) ? 4 : 2);
            at += (flags & 0x8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
        }
    }

    QByteArray newGlyf, newLoca;
    for (int g = 0; g < m_glyphCount; ++g) {
        // An unkept glyph's entry equals the next entry, so the glyph is empty but keeps its
        // number.
        put32(newLoca, uint32_t(newGlyf.size()));
        const uint32_t start = offset(g), end = offset(g + 1);
        if (keep[g] && end > start && end <= uint32_t(glyf.size())) {
            newGlyf.append(glyf.constData() + start, end - start);
            while (newGlyf.size() % 4)
                newGlyf.append('\0');
        }
    }
    put32(newLoca, uint32_t(newGlyf.size()));
    head[8] = head[9] = head[10] = head[11] = 0; // checkSumAdjustment: not needed in a PDF
    head[50] = 0;
    head[51] = 1; // long offsets

    // std::map keeps the tags in ascending byte order.
    std::map<QByteArray, QByteArray> tables{{"head", head}, {"loca", newLoca}, {"glyf", newGlyf}};
    for (const char* tag : {"hhea", "hmtx", "maxp", "cvt ", "fpgm", "prep", "OS/2", "name"}) {
        const QByteArray t = table(tag);
        if (!t.isEmpty())
            tables[tag] = t;
    }
    QByteArray out;
    const uint16_t count = uint16_t(tables.size());
    uint16_t power = 1, log2 = 0;
    // Eleven tables give searchRange 128, entrySelector 3 and rangeShift 48.
    while (power * 2 <= count)
        power *= 2, ++log2;
    put32(out, 0x00010000);
    put16(out, count);
    put16(out, uint16_t(power * 16));
    put16(out, log2);
    put16(out, uint16_t(count * 16 - power * 16));
    // Data begins after the 12-byte header and the 16-byte records, and each offset moves on by
    // the length rounded up to 4, matching the padding below.
    uint32_t at = 12 + 16u * count;
    for (const auto& [tag, data] : tables) {
        out.append(tag);
        put32(out, checksum(data));
        put32(out, at);
        put32(out, uint32_t(data.size()));
        at += uint32_t((data.size() + 3) & ~3);
    }
    for (const auto& [tag, data] : tables) {
        out.append(data);
        while (out.size() % 4)
            out.append('\0');
    }
    return out;
}

// The glyph programs of a CID-keyed font that the document does not draw are emptied in place
// (an endchar, then zeros the compression takes away), so no offset in the table moves. A font
// that is not CID-keyed is kept whole: its accented glyphs may be built from others.
QByteArray PdfFace::cffSubset() const {
    QByteArray out = m_cff;
    if (m_cid.empty())
        return out;
    const CffIndex glyphs = cffIndex(m_cff, m_charStrings);
    // Glyph 0 is never emptied.
    for (int g = 1; g < m_glyphCount; ++g) {
        if (m_text[g] != 0)
            continue;
        const uint32_t start = glyphs.start[g], end = glyphs.start[g + 1];
        if (end <= start || end > uint32_t(out.size()))
            continue;
        out[start] = char(14);
        std::fill(out.begin() + start + 1, out.begin() + end, '\0');
    }
    return out;
}

} // namespace report
