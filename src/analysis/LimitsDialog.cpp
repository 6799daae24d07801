/*
 * A dialog that edits the lower and upper limits of one or more objects at once. The two line
 * edits hold the typed bounds and the combo holds their unit. showCurrent refreshes the
 * placeholders and the conversion note whenever the unit changes. accept parses the typed bounds
 * and applies them to every object through withEntered, keeping the new limits in m_next only when
 * all objects take them. The clear button fills m_next with empty limits instead. Callers read
 * limits() and clearedWithoutResults() once the dialog is accepted.
 */
#include "analysis/LimitsDialog.h"

#include "analysis/LoadChart.h"
#include "platform/Error.h"
#include "record/LoadUnit.h"
#include "ui/GeneralErrorHandler.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace analysis {

namespace {

QString boundsText(const ObjectLimits& limits) {
    // A bound that is absent or not usable shows as a dash: "от 5 кгс до —".
    const auto text = [](const std::optional<LimitValue>& l) {
        return l && usableLimit(*l)
                   ? limitNumberText(l->value) + QLatin1Char(' ') + record::loadUnitText(l->unit)
                   : QStringLiteral("—");
    };
    return QStringLiteral("от %1 до %2").arg(text(limits.lower), text(limits.upper));
}

} // namespace

LimitsDialog::LimitsDialog(const QStringList& names, std::vector<ObjectLimits> current,
                           int32_t unit, QWidget* parent, std::vector<Orphan> withoutResults)
    : QDialog(parent), m_names(names), m_current(std::move(current)),
      m_orphans(std::move(withoutResults)) {
    setWindowTitle(QStringLiteral("Пределы"));
    auto* layout = new QVBoxLayout(this);
    // With several objects, at most the first five names are listed, followed by ", …" when there
    // are more; the count in brackets is always the full one.
    auto* objects = new QLabel(
        names.size() == 1 ? QStringLiteral("Объект: %1").arg(legendName(names.front()))
                          : QStringLiteral("Объекты (%1): %2")
                                .arg(names.size())
                                .arg(QStringList(names.mid(0, 5)).join(QStringLiteral(", ")) +
                                     (names.size() > 5 ? QStringLiteral(", …") : QString())),
        this);
    objects->setWordWrap(true);
    // Plain text, so an object's name is never read as markup.
    objects->setTextFormat(Qt::PlainText);
    layout->addWidget(objects);

    auto* form = new QFormLayout;
    LowerEdit = new QLineEdit(this);
    LowerEdit->setObjectName(QStringLiteral("LowerEdit"));
    UpperEdit = new QLineEdit(this);
    UpperEdit->setObjectName(QStringLiteral("UpperEdit"));
    UnitCombo = new QComboBox(this);
    UnitCombo->addItems(
        {record::loadUnitText(record::kKgf), record::loadUnitText(record::kNewtons)});
    // The combo's index is later read as the unit code itself by showCurrent and accept, so unit 1
    // must sit at index 1.
    UnitCombo->setCurrentIndex(unit == 1 ? 1 : 0);
    form->addRow(QStringLiteral("&Нижний предел:"), LowerEdit);
    form->addRow(QStringLiteral("&Верхний предел:"), UpperEdit);
    form->addRow(QStringLiteral("&Единицы:"), UnitCombo);
    layout->addLayout(form);
    auto* hint = new QLabel(QStringLiteral("Число с точкой или запятой. Пустое поле оставляет "
                                           "предел прежним."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    ConversionNote = new QLabel(this);
    ConversionNote->setObjectName(QStringLiteral("ConversionNote"));
    ConversionNote->setWordWrap(true);
    ConversionNote->setTextFormat(Qt::PlainText);
    layout->addWidget(ConversionNote);

    // The orphan list exists only when there are objects without results. Otherwise OrphanList
    // stays null, and clearedWithoutResults checks for that.
    if (!m_orphans.empty()) {
        auto* orphansLabel =
            new QLabel(QStringLiteral("Пределы &объектов без результатов (отмеченные будут "
                                      "убраны):"),
                       this);
        orphansLabel->setWordWrap(true);
        OrphanList = new QListWidget(this);
        OrphanList->setObjectName(QStringLiteral("OrphanList"));
        OrphanList->setAccessibleName(QStringLiteral("Пределы объектов без результатов"));
        for (const auto& [name, limits] : m_orphans) {
            auto* item = new QListWidgetItem(QStringLiteral("%1: %2 (нет результатов)")
                                                 .arg(legendName(name), boundsText(limits)),
                                             OrphanList);
            // Each item starts unticked, so nothing is cleared unless the user ticks it. Rows
            // follow the order of `withoutResults`.
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        orphansLabel->setBuddy(OrphanList);
        layout->addWidget(orphansLabel);
        layout->addWidget(OrphanList);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    OkButton->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    ClearButton = buttons->addButton(QStringLiteral("Убрать пределы"), QDialogButtonBox::ResetRole);
    ClearButton->setToolTip(QStringLiteral("Убрать нижний и верхний пределы"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &LimitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LimitsDialog::reject);
    // Calls QDialog::accept directly, skipping this class's accept, so whatever is typed in the
    // boxes is neither parsed nor checked. Every object gets empty limits.
    connect(ClearButton, &QPushButton::clicked, this, [this] {
        m_next.assign(m_current.size(), ObjectLimits());
        QDialog::accept();
    });
    // A change of unit refreshes the placeholders and the note; the constructor's call fills them
    // the first time.
    connect(UnitCombo, &QComboBox::currentIndexChanged, this, &LimitsDialog::showCurrent);
    showCurrent();
}

std::vector<size_t> LimitsDialog::clearedWithoutResults() const {
    std::vector<size_t> cleared;
    // The index of each ticked row, which is also its index in `withoutResults`. The result is
    // empty when there is no list.
    for (int i = 0; OrphanList && i < OrphanList->count(); ++i)
        if (OrphanList->item(i)->checkState() == Qt::Checked)
            cleared.push_back(static_cast<size_t>(i));
    return cleared;
}

// The limits now, as the grey text of the empty boxes: one object's in the chosen unit; and
// whether a limit kept in the other unit will be converted.
void LimitsDialog::showCurrent() {
    // The index is the unit code, as set up in the constructor.
    const int32_t unit = UnitCombo->currentIndex();
    QStringList converted;
    // Collects one "value unit → value unit" text for each usable bound, of any object, that is
    // kept in the other unit than the chosen one.
    for (size_t i = 0; i < m_current.size(); ++i)
        for (const std::optional<LimitValue>& bound : {m_current[i].lower, m_current[i].upper})
            if (bound && usableLimit(*bound) && !record::sameUnit(bound->unit, unit))
                converted << QStringLiteral("%1 %2 → %3 %4")
                                 .arg(limitNumberText(bound->value),
                                      record::loadUnitText(bound->unit),
                                      limitNumberText(limitInUnit(*bound, unit).value),
                                      record::loadUnitText(unit));
    ConversionNote->setVisible(!converted.isEmpty());
    ConversionNote->setText(
        converted.isEmpty()
            ? QString()
            : QStringLiteral("У объекта одни единицы пределов: предел, оставленный пустым, будет "
                             "пересчитан в %1 с точностью, с которой показывается усилие (%2).")
                  .arg(record::loadUnitText(unit),
                       (m_current.size() == 1 ? converted : converted.mid(0, 2))
                               .join(QStringLiteral("; ")) +
                           (m_current.size() > 1 && converted.size() > 2 ? QStringLiteral("; …")
                                                                         : QString())));
    for (const auto& [edit, bound] :
         {std::pair{LowerEdit, &ObjectLimits::lower}, std::pair{UpperEdit, &ObjectLimits::upper}}) {
        // Several objects may hold different limits, so no single current value is shown. One
        // object shows its bound in the chosen unit, or "не задан".
        if (m_current.size() != 1)
            edit->setPlaceholderText(QStringLiteral("не менять"));
        else if (const std::optional<LimitValue>& limit = m_current.front().*bound)
            edit->setPlaceholderText(QStringLiteral("сейчас %1").arg(limitTextIn(*limit, unit)));
        else
            edit->setPlaceholderText(QStringLiteral("не задан"));
    }
}

void LimitsDialog::accept() {
    const int32_t unit = UnitCombo->currentIndex();
    // The dialog closes only when guarded reports that the lambda ran through. A thrown error
    // keeps the dialog open with the limits as they were.
    const bool entered = ui::guarded(
        [&] {
            const auto typed = [&](const QLineEdit* edit) -> std::optional<LimitValue> {
                if (edit->text().trimmed().isEmpty())
                    return std::nullopt;
                // An empty box gives no bound, so withEntered keeps that object's limit; anything
                // else must parse in the chosen unit or throw.
                return typedLimit(edit->text(), unit);
            };
            const std::optional<LimitValue> lower = typed(LowerEdit), upper = typed(UpperEdit);
            std::vector<ObjectLimits> next;
            for (size_t i = 0; i < m_current.size(); ++i) {
                try {
                    // The same typed bounds are applied to each object. A bound may fit one
                    // object's kept limit and clash with another's.
                    next.push_back(withEntered(m_current[i], lower, upper));
                } catch (const zor::Error& e) {
                    // With several objects, the one whose other limit is in the way is named.
                    if (m_current.size() == 1)
                        throw;
                    // The first letter is lowered so the message reads on after the name: "Нижний
                    // предел больше верхнего" becomes "Объект "A": нижний предел больше верхнего".
                    QString why = e.text();
                    why[0] = why[0].toLower();
                    throw zor::Error(
                        QStringLiteral("Объект \"%1\": %2").arg(legendName(m_names.value(i)), why));
                }
            }
            // Assigned only after every object has taken the bounds, so a failure partway leaves
            // m_next untouched.
            m_next = std::move(next);
        },
        this);
    if (entered)
        QDialog::accept();
}

} // namespace analysis
