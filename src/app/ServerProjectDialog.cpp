/*
 * Collects the server, port, path on the server, user and password for a project on a server. The
 * constructor fills the fields from a starting choice and focuses the host, then the path, then
 * the password, picking the first one the start leaves empty. choice() reads the fields back
 * trimmed, and accept() keeps the dialog open until the address, user and password are all given.
 * projectName() turns a choice into the connection string the store parses.
 */
#include "app/ServerProjectDialog.h"

#include "store/ServerAddress.h"
#include "ui/FormFont.h"
#include "ui/MessageSeam.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Only host, port and path go into the string; user and password never do.
QString ServerProjectChoice::projectName() const {
    store::ServerAddress a;
    a.host = host;
    a.port = port;
    a.path = path;
    return a.connectionString();
}

ServerProjectDialog::ServerProjectDialog(QWidget* parent, bool create,
                                         const ServerProjectChoice& start)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_create(create) {
    setFont(ui::formFont(this));
    setWindowTitle(create ? QStringLiteral("Создать проект на сервере")
                          : QStringLiteral("Открыть проект на сервере"));
    HostEdit = new QLineEdit(start.host);
    PortEdit = new QSpinBox;
    // The same bounds LoadServerSettings holds the stored port to.
    PortEdit->setRange(1, 65535);
    PortEdit->setValue(start.port);
    PathEdit = new QLineEdit(start.path);
    PathEdit->setPlaceholderText(QStringLiteral("/var/lib/zor/projects/проект.fdb"));
    UserEdit = new QLineEdit(start.user);
    PasswordEdit = new QLineEdit;
    PasswordEdit->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Сервер:"), HostEdit);
    form->addRow(QStringLiteral("Порт:"), PortEdit);
    form->addRow(QStringLiteral("Путь на сервере:"), PathEdit);
    form->addRow(QStringLiteral("Пользователь:"), UserEdit);
    form->addRow(QStringLiteral("Пароль:"), PasswordEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ServerProjectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(380);
    (start.host.isEmpty() ? HostEdit : start.path.isEmpty() ? PathEdit : PasswordEdit)->setFocus();
}

ServerProjectDialog::~ServerProjectDialog() = default;

ServerProjectChoice ServerProjectDialog::choice() const {
    ServerProjectChoice c;
    c.host = HostEdit->text().trimmed();
    c.port = PortEdit->value();
    c.path = PathEdit->text().trimmed();
    // Only when creating: "/srv/p" becomes "/srv/p.fdb", "/srv/P.FDB" stays since case is ignored,
    // and an empty path stays empty so accept() reports it.
    if (m_create && !c.path.isEmpty() &&
        !c.path.endsWith(QLatin1String(".fdb"), Qt::CaseInsensitive))
        c.path += QStringLiteral(".fdb");
    c.user = UserEdit->text().trimmed();
    // Kept as UTF-8 bytes, the form setServerLogin takes.
    c.password = PasswordEdit->text().toUtf8();
    return c;
}

// Only a complete address leaves the dialog; what is missing is said, the dialog stays.
void ServerProjectDialog::accept() {
    const ServerProjectChoice c = choice();
    QString missing;
    // The whole connection string is checked, so a missing host or path fails here; the message
    // names the host when it is empty, else the path.
    if (!store::isServerName(c.projectName()))
        missing = c.host.isEmpty() ? QStringLiteral("Укажите сервер.")
                                   : QStringLiteral("Укажите полный путь к файлу проекта на "
                                                    "сервере, например /var/lib/zor/p.fdb.");
    else if (c.user.isEmpty())
        missing = QStringLiteral("Укажите пользователя сервера.");
    else if (c.password.isEmpty())
        missing = QStringLiteral("Укажите пароль.");
    if (!missing.isEmpty()) {
        ui::showError(this, missing);
        return;
    }
    // Reached only when nothing is missing; askServerProject reads the choice only after this
    // Accepted result.
    QDialog::accept();
}
