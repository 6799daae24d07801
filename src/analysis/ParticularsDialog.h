#pragma once
#include <QDialog>
#include <QString>
#include <vector>

class QLineEdit;
class QSpinBox;
class TMainDataModule;
namespace store {
struct ParticularTexts;
}

// "Реквизиты протокола": the particulars every test certificate of the project states, and the
// number of the next one. OK hands them to the store as a pending change (kept by "Сохранить",
// undone by "Отменить изменения"); the number only when the operator changed it.
namespace analysis {

class ParticularsDialog : public QDialog {
    Q_OBJECT
public:
    ParticularsDialog(TMainDataModule& store, QWidget* parent = nullptr);

    QLineEdit* LabNameEdit = nullptr;
    QLineEdit* AccreditationEdit = nullptr;
    QLineEdit* CustomerEdit = nullptr;
    QLineEdit* MethodEdit = nullptr;
    QLineEdit* SerialEdit = nullptr;
    QLineEdit* VerificationEdit = nullptr;
    QLineEdit* ValidUntilEdit = nullptr; // a date as text: the lab writes it as its papers do
    QSpinBox* NextNumberSpin = nullptr;

    void accept() override;

private:
    struct Field {
        QLineEdit* edit;
        QString store::ParticularTexts::*member;
        QString shown; // the edit's text as the dialog opened
    };
    TMainDataModule& m_store;
    std::vector<Field> m_fields;
    int m_shownNumber = 1;
};

} // namespace analysis
