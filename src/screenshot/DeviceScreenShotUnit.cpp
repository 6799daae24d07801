/*
 * A fixed-size tool dialog that reads a device's screen through the ScreenReader it is given,
 * decodes the bytes into the pixel matrix and paints them with the chosen ink and background
 * colours. Every change goes through DrawPicture, which repaints the image and then writes it to
 * m_fileName when set and copies it to the clipboard. So a colour change saves the file and fills
 * the clipboard again too. The two colour boxes report only the user's own choices; the setters
 * select a colour from code without calling the handlers back.
 */
#include "screenshot/DeviceScreenShotUnit.h"

#include "platform/SharedTexts.h"
#include "screenshot/ColorComboBox.h"
#include "ui/FormFont.h"
#include "ui/GeneralErrorHandler.h"
#include "ui/MessageSeam.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <array>

namespace screenshot {

namespace {
// Fixed layout in pixels.
constexpr int kMargin = 8;
constexpr int kPanelWidth = 300;
constexpr int kPanelHeight = 92;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kChooserLeft = 184;
constexpr int kChooserWidth = 108;
} // namespace

TDeviceScreenShotForm::TDeviceScreenShotForm(QWidget* owner, ScreenReader reader)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_reader(std::move(reader)) {
    setObjectName(QStringLiteral("DeviceScreenShotForm"));
    setWindowTitle(QStringLiteral("Картинка с экрана прибора"));
    setFont(ui::formFont(this));
    buildLayout();
    // With these constants the dialog is 2×8+300 = 316 pixels wide and 3×8+92+25 = 141 high.
    setFixedSize(2 * kMargin + kPanelWidth, 3 * kMargin + kPanelHeight + kButtonHeight);
}

void TDeviceScreenShotForm::buildLayout() {
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panel->setGeometry(kMargin, kMargin, kPanelWidth, kPanelHeight);

    m_image = new QLabel(panel);
    m_image->setObjectName(QStringLiteral("DeviceScreenShotImage"));
    // The image is centred vertically within the panel.
    m_image->setGeometry(kMargin, (kPanelHeight - kMatrixHeight) / 2, kMatrixWidth, kMatrixHeight);

    auto* inkLabel = new QLabel(QStringLiteral("Перо"), panel);
    inkLabel->setGeometry(152, 12, 30, 16);
    m_inkCombo = new ColorComboBox(panel);
    m_inkCombo->setObjectName(QStringLiteral("InkColorComboBox"));
    m_inkCombo->setGeometry(kChooserLeft, 8, kChooserWidth, 22);

    auto* backgroundLabel = new QLabel(QStringLiteral("Фон"), panel);
    backgroundLabel->setGeometry(152, 38, 30, 16);
    m_backgroundCombo = new ColorComboBox(panel);
    m_backgroundCombo->setObjectName(QStringLiteral("BackgroundColorComboBox"));
    m_backgroundCombo->setGeometry(kChooserLeft, 34, kChooserWidth, 22);
    // A screen reader names each box by its label (this desktop names a box by its value).
    inkLabel->setBuddy(m_inkCombo);
    backgroundLabel->setBuddy(m_backgroundCombo);

    // Like every push button of a dialog, it takes Enter while it has the focus; elsewhere
    // Enter goes to the Close button.
    auto* getPicture = new QPushButton(QStringLiteral("Прочитать картинку"), panel);
    getPicture->setObjectName(QStringLiteral("GetPictureButton"));
    // The button reaches from the labels' left edge at 152 to the choosers' right edge,
    // 184+108-152 = 140 pixels wide.
    getPicture->setGeometry(152, 60, kChooserLeft + kChooserWidth - 152, kButtonHeight);

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    // As the default button, Close takes Enter wherever the focus is not on another push button.
    close->setDefault(true);
    close->setGeometry(kMargin + kPanelWidth - kButtonWidth, 2 * kMargin + kPanelHeight,
                       kButtonWidth, kButtonHeight);

    // selectColor blocks signals, so these initial selections run no handler.
    m_inkCombo->selectColor(m_inkColor);
    m_backgroundCombo->selectColor(m_backgroundColor);
    // A picture file that cannot be written is shown here, and the dialog stays.
    auto shown = [this](void (TDeviceScreenShotForm::*handler)()) {
        return [this, handler] { ui::guarded([&] { (this->*handler)(); }, this); };
    };
    connect(getPicture, &QPushButton::clicked, this,
            shown(&TDeviceScreenShotForm::GetPictureButtonClick));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // activated fires only for a user choice, so setInkColor's own selection does not call back
    // into this handler.
    connect(m_inkCombo, &QComboBox::activated, this,
            shown(&TDeviceScreenShotForm::InkColorComboBoxChange));
    connect(m_backgroundCombo, &QComboBox::activated, this,
            shown(&TDeviceScreenShotForm::BackgroundColorComboBoxChange));
}

void TDeviceScreenShotForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred in the available area of the dialog's screen once it is shown.
    if (const QScreen* desktop = screen()) // centred on the desktop, not on the owner
        move(desktop->availableGeometry().center() - rect().center());
}

// The combo follows the new colour and the picture is redrawn, which also saves it and copies it
// again.
void TDeviceScreenShotForm::setInkColor(uint32_t color) {
    m_inkColor = color;
    m_inkCombo->selectColor(color);
    DrawPicture();
}

void TDeviceScreenShotForm::setBackgroundColor(uint32_t color) {
    m_backgroundColor = color;
    m_backgroundCombo->selectColor(color);
    DrawPicture();
}

void TDeviceScreenShotForm::DrawPicture() {
    m_bitmap = paintPicture(m_pixelMatrix, m_inkColor, m_backgroundColor);
    m_image->setPixmap(QPixmap::fromImage(m_bitmap));
    // A file that cannot be written raises here, before the clipboard.
    if (!m_fileName.isEmpty())
        saveBitmap(m_bitmap, m_fileName);
    QApplication::clipboard()->setImage(m_bitmap);
}

void TDeviceScreenShotForm::GetPictureButtonClick() {
    // The buffer starts zeroed, so a failed read leaves zeros.
    std::array<uint8_t, kScreenBytes> screen{};
    QApplication::setOverrideCursor(Qt::WaitCursor); // a read may take a few seconds
    const device::Status status = m_reader(screen.data());
    // The cursor is restored before any message box appears.
    QApplication::restoreOverrideCursor();
    if (status != 0) {
        // On a failed read the picture is cleared and redrawn, so the image, the file and the
        // clipboard hold the cleared picture before the link error is shown.
        ClearPicture();
        DrawPicture();
        ui::messages().error(this, QString(), platform::deviceLinkFailedText());
        return;
    }
    m_pixelMatrix.decode(screen.data());
    DrawPicture();
}

void TDeviceScreenShotForm::InkColorComboBoxChange() {
    // The current colour serves as the fallback, so it stays unchanged when no swatch is selected.
    m_inkColor = m_inkCombo->selectedColor(m_inkColor);
    DrawPicture();
}

void TDeviceScreenShotForm::BackgroundColorComboBoxChange() {
    m_backgroundColor = m_backgroundCombo->selectedColor(m_backgroundColor);
    DrawPicture();
}

} // namespace screenshot
