#pragma once
#include "analysis/LoadChart.h"
#include "analysis/StatisticsModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace store {
class ResultDataSet;
}
class TMainDataModule;

// The page "Анализ": the statistics table over the shown results in the period "С" - "По",
// the chart of the objects selected in it (none selected: every object; the histogram and the
// control chart of one), the table's copy (Ctrl+C) and export, the limits of the objects
// chosen ("Пределы..."), the chart's save and copy buttons. It recomputes once per turn of the
// event loop after the results change, and while hidden only when it is shown again.
namespace analysis {

class ChartView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setData(ChartData data);
    const ChartData& data() const { return m_data; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ChartData m_data;
};

class AnalysisPage : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisPage(QWidget* parent = nullptr);
    // Follows this dataset from now on (the store exists after the main window's controls), and
    // the limits and particulars `store` holds, where it is given: the limit columns, lines and
    // dialog, and the certificate commands, enabled only with its project.
    void bind(store::ResultDataSet* results, TMainDataModule* store = nullptr);
    // The window's "Сохранить", which "Протокол..." runs when the operator agrees to save first.
    void setSave(std::function<void()> save) { m_save = std::move(save); }

    QTableView* StatisticsGrid = nullptr; // the objects, sorted by a click on the header
    QTableView* AllRowGrid = nullptr;     // "Все", pinned below them
    ChartView* LoadChartView = nullptr;
    QDateEdit* FromDateEdit = nullptr; // "С"; blank: no bound
    QDateEdit* ToDateEdit = nullptr;   // "По"
    // Why the boxes' period is not applied (a day the calendar lacks, a start after the end);
    // hidden while they hold a sound one.
    QLabel* PeriodProblemLabel = nullptr;
    QComboBox* ChartKindCombo = nullptr; // "График", "Гистограмма", "Контрольная карта"
    QCheckBox* LinesCheckBox = nullptr; // "Соединять линиями"
    QPushButton* ExportTableButton = nullptr;
    // "Пределы...": the limits of the objects chosen in the table (not "Все"); pending until
    // the project is saved.
    QPushButton* LimitsButton = nullptr;
    // "Протокол...": the certificate of each selected object (not "Все"), in the page's unit
    // and period; "Реквизиты протокола...": the particulars it states.
    QPushButton* CertificateButton = nullptr;
    QPushButton* ParticularsButton = nullptr;
    // "как на экране", "A4 альбомный, 300 dpi", or a size typed as ШИРИНАxВЫСОТА.
    QComboBox* ChartSizeCombo = nullptr;
    QPushButton* SaveChartButton = nullptr;
    QPushButton* CopyChartButton = nullptr;

    // The open project (empty: none), named in the charts' titles; its folder, or for a
    // project on a server the projects folder, is where the file dialogs start.
    void setProject(const QString& name, const QString& projectsFolder);
    // The period the table, the chart and the certificates use: the boxes' last sound one.
    Period period() const;
    // The selected rows (every row when none is) with the header, tab-separated, as Ctrl+C
    // puts them on the clipboard.
    QString tableText() const;
    // The same rows as the exported CSV file holds them: Windows-1251, ";", CR LF.
    QByteArray tableCsv() const;

    const StatisticsModel& model() const { return m_model; }
    // Recomputes now what a change has scheduled (tests and the first showing).
    void refresh();
    bool refreshPending() const;
    // Objects whose series the chart shows; empty means every object.
    QSet<QString> chartedObjects() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_save;
    QList<QStringList> tableRows() const; // header first
    QList<int> selectedSourceRows() const;
    // The objects selected in the table, in the order shown; "Все" is none of them.
    std::vector<const ObjectStatistics*> selectedObjects() const;
    void alignAllRow();
    void copyTable();
    void exportTable();
    void editLimits();
    void updateLimitsButton();
    ChartData chart(bool titled) const; // titled: with the context, for a file or the clipboard
    void resultsChanged();
    void updateChart();
    void saveChart();
    void copyChart();
    void issueCertificates();
    void editParticulars();
    void updateCertificateButtons();
    void applyPeriod();

    QPointer<store::ResultDataSet> m_results;
    QPointer<TMainDataModule> m_store;
    StatisticsModel m_model;
    StatisticsRows* m_rows = nullptr;
    StatisticsRows* m_allRow = nullptr;
    QString m_project, m_folder;
    Period m_period;
    QTimer* m_timer = nullptr;
    bool m_stale = true;
};

} // namespace analysis
