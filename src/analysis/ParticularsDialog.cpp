/*
 * Shows the project's protocol particulars for editing and hands the operator's changes to the
 * store. The constructor builds one line edit per text member of the store's particulars, reaching
 * each member through a pointer-to-member, plus a spin box for the next protocol number. It
 * records each edit's text and the number as first shown. accept() relies on that record: it
 * writes only the texts that differ from it, and the number only when the operator changed it. The
 * dialog closes only if the store takes the change.
 */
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
#include <algorithm>
#include <climits>

namespace analysis {

ParticularsDialog::ParticularsDialog(TMainDataModule& store, QWidget* parent)
    : QDialog(parent), m_store(store) {
    setWindowTitle(QStringLiteral("Реквизиты протокола"));
    const store::ProtocolParticulars& p = store.protocolParticulars();
    auto* form = new QFormLayout;
    // The store's text limit is used three times: as each edit's maximum length, in its tooltip,
    // and in the note under the form.
    constexpr int limit = store::ParticularsTable::kMaxTextLength;
    const QString limitText = QStringLiteral("Не длиннее %1 знаков.").arg(limit);
    // Creates one edit and assigns it, through the `edit` reference, to the public pointer the
    // caller passes. It then records the edit with its member in m_fields, so accept() writes back
    // through the same member it read from.
    const auto line = [&](QLineEdit*& edit, const char* name, const QString& label,
                          QString store::ParticularTexts::*member) {
        const QString& value = p.*member;
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        // A text the file holds longer than the limit is shown whole, never cut: the operator
        // may only shorten it, and only an edited text is held to the limit.
        edit->setMaxLength(std::max<int>(limit, value.size()));
        edit->setText(value);
        edit->setMinimumWidth(360);
        edit->setToolTip(limitText);
        edit->setAccessibleDescription(limitText);
        form->addRow(label, edit);
        // For example, with a limit of 100 and a stored text of 130 characters, the edit allows
        // 130 characters and this warning row appears under it.
        if (value.size() > limit) {
            const QString over = QStringLiteral("В проекте записан текст длиннее %1 знаков: он "
                                                "сохраняется как есть; изменённый текст должен "
                                                "быть не длиннее %1 знаков.")
                                     .arg(limit);
            auto* warning = new QLabel(over, this);
            warning->setObjectName(QLatin1String(name) + QStringLiteral("Limit"));
            warning->setWordWrap(true);
            // The warning replaces the plain limit text as the accessible description, so a screen
            // reader states why the field is over the limit.
            edit->setAccessibleDescription(over);
            form->addRow(QString(), warning);
        }
        // The text is read back from the edit rather than taken from `value`, so the "shown" value
        // is exactly what accept() compares the edit against.
        m_fields.push_back({edit, member, edit->text()});
    };
    using T = store::ParticularTexts;
    line(LabNameEdit, "LabNameEdit", QStringLiteral("&Испытательная лаборатория:"), &T::labName);
    line(AccreditationEdit, "AccreditationEdit", QStringLiteral("&Аттестат аккредитации:"),
         &T::accreditation);
    line(CustomerEdit, "CustomerEdit", QStringLiteral("&Заказчик:"), &T::customer);
    line(MethodEdit, "MethodEdit", QStringLiteral("&Методика испытаний:"), &T::method);
    // This is set after line() because line() is what assigns MethodEdit.
    MethodEdit->setPlaceholderText(QStringLiteral("стандарт или методика, например ГОСТ …"));
    line(SerialEdit, "SerialEdit", QStringLiteral("Заводской &номер прибора:"),
         &T::instrumentSerial);
    line(VerificationEdit, "VerificationEdit", QStringLiteral("Свидетельство о &поверке №:"),
         &T::verificationNumber);
    line(ValidUntilEdit, "ValidUntilEdit", QStringLiteral("Поверка &действительна до:"),
         &T::verificationValidUntil);
    ValidUntilEdit->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
    NextNumberSpin = new QSpinBox(this);
    NextNumberSpin->setObjectName(QStringLiteral("NextNumberSpin"));
    // setValue clamps a stored number into this range. m_shownNumber is read back from the spin
    // box rather than from `p`, so a clamped number counts as unchanged in accept() and is not
    // written.
    NextNumberSpin->setRange(1, INT_MAX - 1);
    NextNumberSpin->setValue(p.nextNumber);
    m_shownNumber = NextNumberSpin->value();
    form->addRow(QStringLiteral("Номер &следующего протокола:"), NextNumberSpin);

    auto* note = new QLabel(QStringLiteral("Незаполненные реквизиты в протокол не выводятся. "
                                           "Изменения записываются в проект командой "
                                           "«Сохранить»."),
                            this);
    note->setWordWrap(true);
    auto* limitNote =
        new QLabel(QStringLiteral("Каждый реквизит — не длиннее %1 знаков.").arg(limit), this);
    limitNote->setObjectName(QStringLiteral("LimitNote"));
    limitNote->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes through the overridden accept(), never straight to QDialog::accept().
    connect(buttons, &QDialogButtonBox::accepted, this, &ParticularsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ParticularsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(limitNote);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

void ParticularsDialog::accept() {
    // An edited text loses the blanks typed around it; one left as shown stays as the store holds
    // it now (a certificate's read may have taken another workstation's text meanwhile).
    store::ParticularTexts texts = m_store.protocolParticulars();
    for (const Field& f : m_fields)
        if (f.edit->text() != f.shown)
            texts.*f.member = f.edit->text().trimmed();
    // `done` is what ui::guarded returns. When it is false the dialog stays open and keeps the
    // operator's edits.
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
