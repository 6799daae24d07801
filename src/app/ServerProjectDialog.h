#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;
class QSpinBox;

// Where a project on a server is: the server, its port, the path on the server, and the login.
// The password lives only in this dialog and in the store's memory.
struct ServerProjectChoice {
    QString host;
    int port = 3050;
    QString path;
    QString user;
    QByteArray password;
    QString projectName() const; // "host/port:path"
};

class ServerProjectDialog : public QDialog {
    Q_OBJECT
public:
    // create: the path names a new file (".fdb" is added to a name without one).
    ServerProjectDialog(QWidget* parent, bool create, const ServerProjectChoice& start);
    ~ServerProjectDialog() override;
    ServerProjectChoice choice() const;

    QLineEdit* HostEdit = nullptr;
    QSpinBox* PortEdit = nullptr;
    QLineEdit* PathEdit = nullptr;
    QLineEdit* UserEdit = nullptr;
    QLineEdit* PasswordEdit = nullptr;

    // Only a complete address leaves the dialog.
    void accept() override;

private:
    bool m_create;
};
