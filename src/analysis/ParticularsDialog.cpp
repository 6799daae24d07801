#include "analysis/ParticularsDialog.h"

#include "store/MainDataModuleUnit.h"
#include "store/ProtocolParticulars.h"
#include "ui/GeneralErrorHandler.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

namespace analysis {

ParticularsDialog::ParticularsDialog(TMainDataModule& store, QWidget* parent)
    : QDialog(parent), m_store(store) {
    setWindowTitle(QStringLiteral("Реквизиты протокола"));
    const store::ProtocolParticulars& p = store.protocolParticulars();
    auto* form = new QFormLayout;
    const auto line = [&](QLineEdit*& edit, const char* name, const QString& label,
                          const QString& value) {
        edit = new QLineEdit(value, this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(store::ParticularsTable::kMaxTextLength);
        edit->setMinimumWidth(360);
        form->addRow(label, edit);
    };
    line(LabNameEdit, "LabNameEdit", QStringLiteral("&Испытательная лаборатория:"), p.labName);
    line(AccreditationEdit, "AccreditationEdit", QStringLiteral("&Аттестат аккредитации:"),
         p.accreditation);
    line(CustomerEdit, "CustomerEdit", QStringLiteral("&Заказчик:"), p.customer);
    line(MethodEdit, "MethodEdit", QStringLiteral("&Методика испытаний:"), p.method);
    MethodEdit->setPlaceholderText(QStringLiteral("стандарт или методика, например ГОСТ …"));
    line(SerialEdit, "SerialEdit", QStringLiteral("Заводской &номер прибора:"), p.instrumentSerial);
    line(VerificationEdit, "VerificationEdit", QStringLiteral("Свидетельство о &поверке №:"),
         p.verificationNumber);
    line(ValidUntilEdit, "ValidUntilEdit", QStringLiteral("Поверка &действительна до:"),
         p.verificationValidUntil);
    ValidUntilEdit->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
    NextNumberSpin = new QSpinBox(this);
    NextNumberSpin->setObjectName(QStringLiteral("NextNumberSpin"));
    NextNumberSpin->setRange(1, INT_MAX - 1);
    NextNumberSpin->setValue(p.nextNumber);
    m_shownNumber = NextNumberSpin->value();
    form->addRow(QStringLiteral("Номер &следующего протокола:"), NextNumberSpin);

    auto* note = new QLabel(QStringLiteral("Незаполненные реквизиты в протокол не выводятся. "
                                           "Изменения записываются в проект командой "
                                           "«Сохранить»."),
                            this);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ParticularsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ParticularsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

void ParticularsDialog::accept() {
    store::ParticularTexts texts;
    texts.labName = LabNameEdit->text().trimmed();
    texts.accreditation = AccreditationEdit->text().trimmed();
    texts.customer = CustomerEdit->text().trimmed();
    texts.method = MethodEdit->text().trimmed();
    texts.instrumentSerial = SerialEdit->text().trimmed();
    texts.verificationNumber = VerificationEdit->text().trimmed();
    texts.verificationValidUntil = ValidUntilEdit->text().trimmed();
    const bool done = ui::guarded(
        [&] {
            // Only a number the operator changed: one left as shown may have been taken since.
            // It goes first: a number refused (at or below one issued) leaves the texts unset too.
            if (NextNumberSpin->value() != m_shownNumber)
                m_store.setNextProtocolNumber(NextNumberSpin->value());
            m_store.setProtocolParticulars(texts);
        },
        this);
    if (done)
        QDialog::accept();
}

} // namespace analysis
