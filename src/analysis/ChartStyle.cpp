/*
 * Supplies the colours charts are drawn with: a fixed black-on-white scheme for print, a scheme
 * mixed from the widget palette for the screen, and one colour per object picked from a fixed
 * twenty-entry palette by hashing the object's name bytes.
 */
#include "analysis/ChartStyle.h"

#include <QPalette>

namespace analysis {

ChartScheme printScheme() {
    return {Qt::white, QColor(0x20, 0x20, 0x20), QColor(0x80, 0x80, 0x80), QColor(0xe4, 0xe4, 0xe4),
            QColor(0xd0, 0x00, 0x00)};
}

ChartScheme screenScheme(const QPalette& palette) {
    const QColor ground = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // The grid a seventh of the way from the ground to the text, the frame halfway.
    const auto mix = [&](double f) {
        // Each channel moves from the ground towards the text by the fraction f; on a white ground
        // with black text, f = 0.5 gives mid grey.
        return QColor::fromRgbF(ground.redF() + (text.redF() - ground.redF()) * f,
                                ground.greenF() + (text.greenF() - ground.greenF()) * f,
                                ground.blueF() + (text.blueF() - ground.blueF()) * f);
    };
    // A ground with lightness below one half counts as dark and gets the lighter alarm red, which
    // stays visible on it.
    const bool dark = ground.lightnessF() < 0.5;
    return {ground, text, mix(0.5), mix(1.0 / 7),
            dark ? QColor(0xff, 0x60, 0x60) : QColor(0xd0, 0x00, 0x00)};
}

const std::vector<QRgb>& chartPalette() {
    static const std::vector<QRgb> colours = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd,
                                              0x8c564b, 0xe377c2, 0x17becf, 0xbcbd22, 0x4b5a0f,
                                              0xa5004b, 0xe1a55a, 0x96c387, 0xff8787, 0x00785a,
                                              0x1e87ff, 0x964b00, 0x960f87, 0xa5b4ff, 0x00c387};
    return colours;
}

uint32_t nameHash(const QByteArray& nameBytes) {
    // FNV-1a over the raw bytes. Wrap-around of the uint32_t multiply is defined, so the same
    // bytes give the same hash in every run.
    uint32_t h = 2166136261u;
    for (char c : nameBytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

QColor objectColour(const QByteArray& nameBytes) {
    const std::vector<QRgb>& p = chartPalette();
    // The hash modulo the palette size picks the entry, so equal names always share a colour.
    // Different names may share one too, which the markers and dashes then tell apart.
    return QColor(p[nameHash(nameBytes) % p.size()]);
}

} // namespace analysis
