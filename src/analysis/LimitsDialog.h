#pragma once
#include "analysis/Limits.h"

#include <QDialog>
#include <QStringList>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Пределы": the lower and upper limit of one or more objects, typed with a point or a comma
// in the unit chosen here, to at most the decimals the grid shows. A bound left empty stays as
// it was for each object, converted into the chosen unit when it was kept in the other (the
// dialog says so beforehand); "Убрать пределы" clears both. A lower limit above the upper one is
// said and the dialog stays open. Limits of objects that have no results are listed below, to be
// cleared by ticking them.
namespace analysis {

class LimitsDialog : public QDialog {
    Q_OBJECT
public:
    // `names` and `current`: the objects and their limits now, in the same order.
    // `withoutResults`: objects that keep a limit but have no results, shown as the window
    // shows names.
    using Orphan = std::pair<QString, ObjectLimits>;
    LimitsDialog(const QStringList& names, std::vector<ObjectLimits> current, int32_t unit,
                 QWidget* parent = nullptr, std::vector<Orphan> withoutResults = {});

    QLineEdit* LowerEdit = nullptr;
    QLineEdit* UpperEdit = nullptr;
    QComboBox* UnitCombo = nullptr; // "кгс", "Н": the unit of what is typed
    QPushButton* ClearButton = nullptr;
    QPushButton* OkButton = nullptr;
    QLabel* ConversionNote = nullptr;  // shown when a kept limit will be converted
    QListWidget* OrphanList = nullptr; // objects without results; none when there are none

    // Once accepted: the indexes into `withoutResults` whose limits are to be cleared.
    std::vector<size_t> clearedWithoutResults() const;

    // Once accepted: each object's limits to set, in the order given.
    const std::vector<ObjectLimits>& limits() const { return m_next; }

    void accept() override;

private:
    void showCurrent();

    QStringList m_names;
    std::vector<ObjectLimits> m_current, m_next;
    std::vector<Orphan> m_orphans;
};

} // namespace analysis
