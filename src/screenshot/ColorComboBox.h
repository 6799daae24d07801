#pragma once
#include <QComboBox>
#include <cstdint>

namespace screenshot {

// A drop-down of the 16 standard colour swatches. Colours are 0x00BBGGRR. Each item's text is
// the colour's name, which only a screen reader says: the box and its list show the swatches.
// `activated` reports a choice by the user; selecting from code emits nothing of ours.
class ColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ColorComboBox(QWidget* parent = nullptr);

    // Selects the swatch of that colour; a colour not offered leaves no swatch selected.
    void selectColor(uint32_t color);
    // The colour of the selected swatch, or `fallback` when none is selected.
    uint32_t selectedColor(uint32_t fallback) const;

    // The list as wide as the box, as the swatches need; Qt would widen it for the names.
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace screenshot
