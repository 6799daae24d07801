/*
 * A combo box of the standard colours, each item holding a swatch icon, the colour's name as its
 * text and the colour value as its data. The item delegate and paintEvent both strip the text, so
 * only the swatches are painted, while the names stay for a screen reader. selectColor and
 * selectedColor translate between a colour value and the item index through the item data.
 */
#include "screenshot/ColorComboBox.h"

#include "screenshot/Colors.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <array>

namespace screenshot {

namespace {
// The same size serves as the combo's icon size and as each swatch pixmap's size.
constexpr QSize kSwatch(56, 12);

// In the order of standardColors().
const std::array<const char*, 16> kColorNames = {
    "Чёрный",       "Бордовый",  "Зелёный",     "Оливковый", "Тёмно-синий", "Фиолетовый",
    "Сине-зелёный", "Серый",     "Серебристый", "Красный",   "Салатовый",   "Жёлтый",
    "Синий",        "Пурпурный", "Голубой",     "Белый"};

QIcon swatchIcon(uint32_t color) {
    QPixmap pixmap(kSwatch);
    pixmap.fill(toQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // Drawn at width-1 and height-1 so the one-pixel black border stays inside the pixmap.
    painter.drawRect(0, 0, kSwatch.width() - 1, kSwatch.height() - 1);
    return QIcon(pixmap);
}

// The list shows the swatches alone; the names are for a screen reader.
class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Clearing the text and the HasDisplay flag makes each list row paint its icon alone.
        option->text.clear();
        option->features &= ~QStyleOptionViewItem::HasDisplay;
    }
};
} // namespace

ColorComboBox::ColorComboBox(QWidget* parent) : QComboBox(parent) {
    setIconSize(kSwatch);
    setItemDelegate(new SwatchDelegate(this));
    // Item i pairs standardColors()[i] with kColorNames[i], so the two must stay in the same
    // order.
    for (size_t i = 0; i < standardColors().size(); ++i)
        addItem(swatchIcon(standardColors()[i]), QString::fromUtf8(kColorNames[i]),
                QVariant::fromValue(standardColors()[i]));
}

void ColorComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The closed box paints only the current item's icon.
    option.currentText.clear(); // the swatch alone
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ColorComboBox::showPopup() {
    QComboBox::showPopup();
    // The popup's top-level window is resized only when it is a window separate from the box's
    // own.
    QWidget* popup = view()->window();
    if (popup != window())
        popup->resize(std::max(width(), popup->minimumSizeHint().width()), popup->height());
}

void ColorComboBox::selectColor(uint32_t color) {
    // The blocker stops index-change signals, so selecting from code triggers no handlers;
    // findData returns -1 for a colour not offered.
    const QSignalBlocker block(this);
    setCurrentIndex(findData(QVariant::fromValue(color)));
}

uint32_t ColorComboBox::selectedColor(uint32_t fallback) const {
    // An index of -1 (no swatch selected) yields the fallback.
    return currentIndex() < 0 ? fallback : currentData().value<uint32_t>();
}

} // namespace screenshot
