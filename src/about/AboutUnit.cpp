/*
 * Builds the program's "about" dialog, fills it from the version block of a given file, and opens
 * the mail and web links when their labels are clicked. Labels sit at fixed positions and show
 * their own object names until `LoadVersionInfo` replaces them with found values. `EMailLink` and
 * `WebLink` stay empty unless their keys are found, and `openLink` ignores empty links, so a click
 * then does nothing. `showAbout` builds the dialog, loads the block and runs it modally; each time
 * it is shown, the dialog centres itself on its screen.
 */
#include "about/AboutUnit.h"

#include "about/LinkLabel.h"
#include "about/VersionResource.h"
#include "ui/FormFont.h"
#include "ui/MessageSeam.h"

#include <QFrame>
#include <QPushButton>
#include <QScreen>

namespace about {

namespace {

void openLink(const QString& link) {
    if (!link.isEmpty())
        ui::messages().openLink(link);
}

} // namespace

// A tool window whose only window hint is a title bar.
TAboutForm::TAboutForm(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("О программе"));
    setFont(ui::formFont(this));
    // Fixed size, because every child below is placed at absolute coordinates.
    setFixedSize(274, 197);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(0, 0, 273, 161);

    ProductNameLabel = addLabel("ProductNameLabel", 16, 16);
    CommentsLabel = addLabel("CommentsLabel", 16, 32, 249, 25);
    FileVersionLabel = addLabel("FileVersionLabel", 16, 64);
    YearLabel = addLabel("YearLabel", 104, 64);
    CompanyNameLabel = addLabel("CompanyNameLabel", 16, 88);
    CompanyPhoneLabel = addLabel("CompanyPhoneLabel", 16, 104, 249, 25);
    CompanyEMailLabel = addLink("CompanyEMailLabel", 16, 136);
    CompanyWebLabel = addLink("CompanyWebLabel", 144, 136);
    // A long version runs under the year, which stays on top on its own background.
    YearLabel->setAutoFillBackground(true);
    YearLabel->raise();

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setGeometry(100, 168, 75, 25);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(CompanyEMailLabel, &LinkLabel::clicked, this, [this] { CompanyEMailLabelClick(); });
    connect(CompanyWebLabel, &LinkLabel::clicked, this, [this] { CompanyWebLabelClick(); });
}

// With a width, the label wraps inside a fixed box of that size. Without one, it is sized to its
// text now, and again by `LoadVersionInfo`.
QLabel* TAboutForm::addLabel(const char* name, int left, int top, int width, int height) {
    auto* label = new QLabel(QString::fromLatin1(name), this);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    if (width > 0) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFixedSize(width, height); // what does not fit is cut off
    } else {
        label->adjustSize();
    }
    return label;
}

LinkLabel* TAboutForm::addLink(const char* name, int left, int top) {
    auto* label = new LinkLabel(this);
    label->setText(QString::fromLatin1(name));
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

// Without a version block every label keeps its placeholder text. Each key found replaces one
// label's text, and `value` is overwritten by each lookup before it is shown.
void TAboutForm::LoadVersionInfo(const QString& fileName) {
    const std::optional<VersionBlock> block = readVersionBlock(fileName);
    if (!block)
        return;
    QString value;
    const auto found = [&](const char* key) {
        return GetVersionValue(*block, QString::fromLatin1(key), value);
    };
    const auto show = [](QLabel* label, const QString& text) {
        label->setText(text);
        // Wrapping labels keep their fixed box, so only single-line labels are resized to their
        // new text.
        if (!label->wordWrap())
            label->adjustSize();
    };
    if (found("ProductName"))
        show(ProductNameLabel, value);
    if (found("Comments"))
        show(CommentsLabel, value);
    if (found("FileVersion"))
        show(FileVersionLabel, QStringLiteral("Версия ") + value + ',');
    if (found("Year"))
        show(YearLabel, value);
    if (found("CompanyName"))
        show(CompanyNameLabel, value);
    if (found("CompanyPhone"))
        show(CompanyPhoneLabel, QStringLiteral("тел. ") + value);
    if (found("CompanyEMail")) {
        show(CompanyEMailLabel, QStringLiteral("e-mail: ") + value);
        // The link is set only when the key is found, so the e-mail label does nothing until then.
        EMailLink = QStringLiteral("mailto:") + value;
    }
    if (found("CompanyWeb")) {
        // The label shows the full address that a click opens.
        WebLink = QStringLiteral("http://") + value;
        show(CompanyWebLabel, WebLink);
    }
}

void TAboutForm::CompanyEMailLabelClick() {
    openLink(EMailLink);
}

void TAboutForm::CompanyWebLabelClick() {
    openLink(WebLink);
}

// Centres on the available area of the dialog's own screen after the base handling has run; with
// no screen it stays where it is.
void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
}

// The dialog lives on the stack, so `exec` blocks until it is closed and the dialog is then
// destroyed.
void showAbout(QWidget* owner, const QString& executablePath) {
    TAboutForm form(owner);
    form.LoadVersionInfo(executablePath);
    form.exec();
}

} // namespace about
