/*
 * A strip of five tool buttons that move through and delete the records of a bound dataset. Each
 * button's icon and hint come from a table indexed by its Button value. refresh enables buttons by
 * the current row's position; it runs on the dataset's reset, row and state signals and after
 * every click.
 */
#include "ui/RecordNavigator.h"

#include "store/CachedDataset.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace ui {
namespace {

struct ButtonSpec {
    const char* icon; // ours, in src/ui/icons; the navigator looks the same on every desktop
    const char* hint;
};

const ButtonSpec& spec(int b) {
    // Entries are taken by the same index b that fills m_buttons and becomes clicked(Button(b)),
    // so their order must follow the Button values.
    static const ButtonSpec specs[RecordNavigator::ButtonCount] = {
        {"go-first", "Первая запись"},     {"go-previous", "Предыдущая запись"},
        {"go-next", "Следующая запись"},   {"go-last", "Последняя запись"},
        {"list-remove", "Удалить запись"},
    };
    return specs[b];
}

} // namespace

RecordNavigator::RecordNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int b = 0; b < ButtonCount; ++b) {
        auto* button = new QToolButton(this);
        const auto& s = spec(b);
        button->setAutoRaise(true);
        button->setIcon(resourceIcon(QString::fromLatin1(s.icon)));
        button->setToolTip(QString::fromUtf8(s.hint));
        button->setStatusTip(QString::fromUtf8(s.hint));
        button->setAccessibleName(QString::fromUtf8(s.hint));
        button->setFixedSize(25, 22);
        // A click leaves the keyboard focus on whatever control held it.
        button->setFocusPolicy(Qt::NoFocus);
        // b is captured by value, so each button reports its own index.
        connect(button, &QToolButton::clicked, this, [this, b] { clicked(Button(b)); });
        layout->addWidget(button);
        m_buttons[b] = button;
    }
    refresh();
}

void RecordNavigator::bind(store::CachedDataset* dataset) {
    m_dataset = dataset;
    connect(dataset, &store::CachedDataset::dataReset, this, &RecordNavigator::refresh);
    connect(dataset, &store::CachedDataset::currentRowChanged, this, &RecordNavigator::refresh);
    connect(dataset, &store::CachedDataset::stateChanged, this, &RecordNavigator::refresh);
    refresh();
}

void RecordNavigator::clicked(Button b) {
    // Clicks are ignored without a dataset or while it is inactive.
    if (!m_dataset || !m_dataset->isActive())
        return;
    switch (b) {
    case First:
        m_dataset->first();
        break;
    case Prior:
        m_dataset->prior();
        break;
    case Next:
        m_dataset->next();
        break;
    case Last:
        m_dataset->last();
        break;
    case Delete:
        m_dataset->deleteCurrent();
        break;
    default:
        break;
    }
    // Refreshes at once, whether or not the dataset emits a signal for the move.
    refresh();
}

void RecordNavigator::refresh() {
    const bool active = m_dataset && m_dataset->isActive();
    const int count = active ? m_dataset->recordCount() : 0;
    const int row = active ? m_dataset->currentRow() : -1;
    // For example, with count 3 and row 0, First and Prior are off while Next, Last and Delete are
    // on; with row 2, Next and Last go off. With count 0 and row -1, every button is off.
    const bool hasRow = row >= 0 && row < count;
    m_buttons[First]->setEnabled(hasRow && row > 0);
    m_buttons[Prior]->setEnabled(hasRow && row > 0);
    m_buttons[Next]->setEnabled(hasRow && row < count - 1);
    m_buttons[Last]->setEnabled(hasRow && row < count - 1);
    m_buttons[Delete]->setEnabled(hasRow);
}

} // namespace ui
