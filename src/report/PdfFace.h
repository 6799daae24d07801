#pragma once
#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <cstdint>
#include <vector>

// A TrueType or CFF face as a PDF file embeds it: its glyphs, advances and pair kerning read
// from its own tables, the glyphs a document used, and at the end the face cut down to those
// glyphs.
namespace report {

class PdfFace {
public:
    // Reads the face behind `font` (its size does not matter).
    explicit PdfFace(const QRawFont& font);

    // False when the face has neither TrueType nor CFF outlines: its glyphs are drawn as paths.
    bool embeddable() const { return m_embeddable; }
    // Whether the outlines are CFF, embedded as they are (FontFile3) under CIDs.
    bool isCff() const { return !m_cff.isEmpty(); }
    // The code the page text uses for a glyph: the glyph itself, or its CID in a CID-keyed CFF.
    uint16_t code(uint16_t glyph) const { return glyph < m_cid.size() ? m_cid[glyph] : glyph; }
    const QRawFont& rawFont() const { return m_raw; }

    // The glyph of one UTF-16 unit (0 where the face has none); cached below 0x10000.
    uint16_t glyph(char16_t unit);
    // The glyph of a code point outside the basic plane.
    uint16_t glyph(char32_t codePoint);
    // Advance and the kerning after `left` before `right`, in thousandths of the em.
    double advance(uint16_t glyph) const;
    double kerning(uint16_t left, uint16_t right) const;

    // Marks a glyph as drawn, standing for `text` (one code point) in the copied text; with
    // no text (0) it is drawn inside a span that says its text, and has no entry of its own.
    void use(uint16_t glyph, char32_t text);
    // Whether the glyph can stand for `text` in the copied text: it stands for nothing yet, or
    // for that.
    bool canStandFor(uint16_t glyph, char32_t text) const;

    // The descriptor's values, in thousandths of the em.
    QByteArray postScriptName() const { return m_psName; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    const int16_t* bbox() const { return m_bbox; }

    // The font program holding only the used glyphs (under their own numbers, so the page
    // text needs no mapping), the W array of their widths, and the ToUnicode CMap, both by code.
    // A CFF program is the face's own, a CID-keyed one with the unused glyphs emptied.
    QByteArray subset() const;
    QByteArray widths() const;
    QByteArray toUnicode() const;

private:
    QByteArray table(const char* tag) const;
    void readCff();
    QByteArray cffSubset() const;

    QRawFont m_raw;
    bool m_embeddable = false;
    int m_unitsPerEm = 1000;
    int m_glyphCount = 0;
    std::vector<uint16_t> m_advance;   // per glyph, in font units
    std::vector<int32_t> m_byUnit;     // glyph per UTF-16 unit, -1 when not yet looked up
    std::vector<uint64_t> m_kernPairs; // (left << 32 | right << 16 | value), sorted
    std::vector<bool> m_kernsAfter;    // whether a glyph starts any kerning pair
    std::vector<char32_t> m_text;      // per glyph, the code point it stands for, 0 unused
    QByteArray m_cff;                  // the 'CFF ' table, empty for TrueType outlines
    std::vector<uint16_t> m_cid;       // per glyph, its CID in a CID-keyed CFF; empty otherwise
    uint32_t m_charStrings = 0;        // where the CFF's glyph programs' index starts
    QByteArray m_psName;
    double m_ascent = 0, m_descent = 0;
    int16_t m_bbox[4] = {0, 0, 0, 0};
};

} // namespace report
