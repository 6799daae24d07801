#pragma once
#include "analysis/Limits.h"

#include <QDialog>
#include <QStringList>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

// "Пределы": the lower and upper limit of one or more objects, typed with a point or a comma
// in the unit chosen here. A bound left empty stays as it was for each object; "Убрать
// пределы" clears both. A lower limit above the upper one is said and the dialog stays open.
namespace analysis {

class LimitsDialog : public QDialog {
    Q_OBJECT
public:
    // `names` and `current`: the objects and their limits now, in the same order.
    LimitsDialog(const QStringList& names, std::vector<ObjectLimits> current, int32_t unit,
                 QWidget* parent = nullptr);

    QLineEdit* LowerEdit = nullptr;
    QLineEdit* UpperEdit = nullptr;
    QComboBox* UnitCombo = nullptr; // "кгс", "Н": the unit of what is typed
    QPushButton* ClearButton = nullptr;
    QPushButton* OkButton = nullptr;

    // Once accepted: each object's limits to set, in the order given.
    const std::vector<ObjectLimits>& limits() const { return m_next; }

    void accept() override;

private:
    void showCurrent();

    QStringList m_names;
    std::vector<ObjectLimits> m_current, m_next;
};

} // namespace analysis
