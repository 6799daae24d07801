#pragma once
#include "ReportTemplate.h"
#include "ReportUnits.h"

#include <QDateTime>
#include <QString>
#include <vector>

// A built report: pages of placed bands (for their rules) and of text lines, in report units.
namespace report {

// One line of a cell's text. A text that does not fit its cell never leaves it: its lines
// beyond the cell are hidden and a line wider or taller than the cell is drawn clipped to it;
// the CSV still takes the whole text, joining a cell's lines with a blank.
struct PreparedText {
    float x = 0, y = 0;                // top left of the line's box (the cell's usable area)
    float width = 0, height = 0;       // usable width of the cell, height of one line
    float cellTop = 0, cellBottom = 0; // the cell's vertical extent on the page
    uint8_t font = 0;                  // index into PreparedReport::fonts
    CellAlign align = CellAlign::Left;
    bool continued = false; // a further line of the same cell's text
    bool clipped = false;   // drawn clipped to its cell
    bool hidden = false;    // lies below what its cell can show: not drawn
    QString text;

    // The cell's left and right edges: the usable area widened by the inner gaps.
    float cellLeft() const { return x - float(kGapX); }
    float cellRight() const { return x + width + float(kGapX); }
    // How far right of x a line `textWidth` wide starts, both in the same unit as
    // `usableWidth` (the cell's width in it): a text too wide shows its beginning.
    double alignedShift(double usableWidth, double textWidth) const {
        const double free = usableWidth - textWidth;
        if (align == CellAlign::Left || free <= 0)
            return 0;
        return align == CellAlign::Right ? free : free / 2;
    }
};

struct PlacedBand {
    int band = 0; // index into PreparedReport::bands
    float top = 0;
};

struct PreparedPage {
    std::vector<PlacedBand> bands;
    std::vector<PreparedText> texts;
};

struct PreparedReport {
    double pageWidth = kPageWidth;
    double pageHeight = kPageHeight;
    std::vector<Band> bands; // the template's bands as they were for this run
    std::vector<FontSpec> fonts;
    std::vector<PreparedPage> pages;
    QDateTime started;
    QString title; // the document's title in a PDF file; the program's name when empty
};

} // namespace report
