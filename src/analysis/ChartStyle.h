#pragma once
#include <QByteArray>
#include <QColor>
#include <cstdint>
#include <vector>

class QPalette;

// How the charts look: the colours of the ground, the text and the frame (black on white in
// files, on the clipboard and on paper; the desktop's palette on screen), the objects'
// colours, and the marker shapes and dashes that tell apart objects sharing a colour.
namespace analysis {

struct ChartScheme {
    QColor background, text, frame, grid;
    QColor alarm; // marks the points of a control chart beyond its limits
};

ChartScheme printScheme();                         // black on white
ChartScheme screenScheme(const QPalette& palette); // the widget's palette

enum class Marker { Circle, Square, TriangleUp, Diamond, TriangleDown, Ring };
enum class Dash { Solid, Dashed, Dotted, DashDot };
constexpr int kMarkerShapes = 5; // the filled ones, Circle to TriangleDown
constexpr int kDashes = 4;

// Twenty colours, every pair at least ΔE 27 apart (CIE76, D65) and none within ΔE 28 of the
// print scheme's ground, text or frame; with L* from 35 to 75 they stay clear of a dark ground
// (#2b2b2b, ΔE 33 at the least) as well.
const std::vector<QRgb>& chartPalette();
// An object's colour follows from its name's bytes alone (a fixed FNV-1a hash, the same in
// every run), so it keeps its colour whatever other objects the project holds.
uint32_t nameHash(const QByteArray& nameBytes);
QColor objectColour(const QByteArray& nameBytes);

} // namespace analysis
