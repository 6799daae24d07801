#pragma once
#include <QSize>
#include <QString>
#include <optional>

// The size a chart is saved at: its layout in pixels and the scale the picture is drawn at.
namespace analysis {

// A4 landscape at 300 dots per inch: laid out at 1169 x 827 (100 per inch), drawn three times.
constexpr QSize kA4LandscapeSize{1169, 827};
constexpr double kA4LandscapeScale = 3;

// "WxH" (also "WXH") within 200x150 and 8000x8000, what a picture file and its memory can
// sensibly hold; none otherwise.
std::optional<QSize> parseChartSize(const QString& text);
// Why a text is not a size: "Неверный размер "…": нужно ШИРИНАxВЫСОТА от 200x150 до ...".
QString badChartSizeText(const QString& text);

} // namespace analysis
