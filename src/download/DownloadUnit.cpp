/*
 * Shows download progress in a small modal tool dialog whose gauge the download worker drives
 * through posted notify events. Values 0 to 100 move the gauge; a larger value, the worker's
 * finished message, closes the dialog with the Cancel result, the same one the Cancel button
 * gives. Esc is swallowed so it cannot cancel. GaugeBar paints the bar itself so its percentage
 * stays legible over both the filled and the empty part.
 */
#include "DownloadUnit.h"

#include "DownloadThread.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {
// The percentage stays readable wherever the fill has reached: black on the white part, white
// on the navy part (the text is drawn twice, each time clipped to its part).
class GaugeBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect frame = rect();
        const QRect inside = frame.adjusted(1, 1, -1, -1);
        const int span = std::max(1, maximum() - minimum());
        // The fill scales the inner width by progress: width 258 at value 50 of 0..100 gives 129
        // pixels. The int64 product cannot overflow, and span is at least 1 for an empty range.
        const int fillWidth =
            static_cast<int>(int64_t(inside.width()) * (value() - minimum()) / span);
        const QRect fill(inside.left(), inside.top(), std::max(0, fillWidth), inside.height());
        // rest begins just right of the fill; at 0 percent the fill has no width and rest covers
        // the whole inside.
        const QRect rest(fill.right() + 1, inside.top(), inside.width() - fill.width(),
                         inside.height());
        p.fillRect(inside, Qt::white);
        p.fillRect(fill, QColor(0, 0, 128));
        p.setPen(Qt::gray);
        p.drawRect(frame.adjusted(0, 0, -1, -1));
        const QString percent = text();
        for (const auto& [part, ink] : {std::pair{rest, QColor(Qt::black)}, {fill, Qt::white}}) {
            p.setClipRect(part);
            p.setPen(ink);
            p.drawText(inside, Qt::AlignCenter, percent);
        }
    }
};
} // namespace

void centreOnDesktop(QWidget* dialog) {
    // The size is settled first so rect() gives the final size used for centring.
    dialog->adjustSize();
    QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the dialog keeps its position.
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    dialog->move(area.center() - dialog->rect().center());
}

TDownloadForm::TDownloadForm(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Чтение из прибора"));
    setModal(true);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    DownloadGauge = new GaugeBar(panel);
    DownloadGauge->setRange(0, 100);
    DownloadGauge->setValue(0);
    DownloadGauge->setTextVisible(true);
    DownloadGauge->setFormat(QStringLiteral("%p%"));
    DownloadGauge->setAlignment(Qt::AlignCenter);
    DownloadGauge->setMinimumWidth(260);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(DownloadGauge);

    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    // Not auto-default, so Enter does not press Cancel while it has focus.
    CancelButton->setAutoDefault(false);
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(kModalResultCancel); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(CancelButton, 0, Qt::AlignHCenter);
    // Fixed to the laid-out size before centring, so the dialog cannot be resized and is centred
    // at the size it keeps.
    setFixedSize(sizeHint());
    centreOnDesktop(this);
}

bool TDownloadForm::event(QEvent* event) {
    if (event->type() != DownloadNotifyEvent::eventType())
        return QDialog::event(event);
    const auto* notify = static_cast<DownloadNotifyEvent*>(event);
    // Notify events carrying another message number are swallowed without effect.
    if (notify->message() != kWmUser)
        return true;
    // 0..100 moves the gauge; kDownloadFinished (200) and any other larger value close the dialog.
    if (notify->wParam() <= 100)
        DownloadGauge->setValue(static_cast<int>(notify->wParam()));
    else
        done(kModalResultCancel); // the worker has finished: closing ends the loop as Cancel
    return true;
}

void TDownloadForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // Esc must not cancel a download
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDownloadForm::reject() {
    done(kModalResultCancel);
}
