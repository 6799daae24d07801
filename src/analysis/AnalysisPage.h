#pragma once
#include "analysis/LoadChart.h"
#include "analysis/StatisticsModel.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QTableView;
class QTimer;

namespace store {
class ResultDataSet;
}

// The page "Анализ": the statistics table over the shown results, the load chart of the
// objects selected in it (none selected: every object), and the chart's save and copy
// buttons. It recomputes once per turn of the event loop after the results change, and
// while hidden only when it is shown again.
namespace analysis {

class ChartView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setData(ChartData data);
    const ChartData& data() const { return m_data; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChartData m_data;
};

class AnalysisPage : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisPage(QWidget* parent = nullptr);
    // Follows this dataset from now on (the store exists after the main window's controls).
    void bind(store::ResultDataSet* results);

    QTableView* StatisticsGrid = nullptr;
    ChartView* LoadChartView = nullptr;
    QPushButton* SaveChartButton = nullptr;
    QPushButton* CopyChartButton = nullptr;

    const StatisticsModel& model() const { return m_model; }
    // Recomputes now what a change has scheduled (tests and the first showing).
    void refresh();
    bool refreshPending() const;
    // Objects whose series the chart shows; empty means every object.
    QSet<QString> chartedObjects() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void resultsChanged();
    void updateChart();
    void saveChart();
    void copyChart();

    QPointer<store::ResultDataSet> m_results;
    StatisticsModel m_model;
    QTimer* m_timer = nullptr;
    bool m_stale = true;
};

} // namespace analysis
