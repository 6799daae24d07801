/*
 * A modal dialog that shows one page of a PagedReport at a time in a scroll area and offers zoom,
 * paging, save, print and close from a tool bar whose optional parts follow the `buttons` flags.
 * Paging goes through showPage, which clamps the index, moves the PreviewPageView and refreshes
 * the page label. applyZoom recomputes the view's scale whenever the zoom choice, the dialog size
 * or its visibility changes. Saving and printing both walk the report with forEachPage, handing
 * each page to a file writer or to renderPage on a printer.
 */
#include "ReportPreviewForm.h"

#include "CsvExport.h"
#include "MeasurementReport.h"
#include "PageRenderer.h"
#include "PdfWriter.h"
#include "PreviewPageView.h"
#include "ReportLog.h"
#include "ui/GeneralErrorHandler.h"
#include "ui/MessageSeam.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

namespace report {

namespace {

// The first two values match the zoom box's first two items; any later index falls to the
// fixed-percentage branch of applyZoom.
enum ZoomChoice { ZoomPageWidth, ZoomWholePage, ZoomFixed };

// A tool bar's buttons take no focus of their own; these are in the Tab order, with the name a
// screen reader says (the page buttons show only arrows).
QAction* toolAction(QToolBar* bar, const char* name, const QString& text, const QString& tip,
                    const QString& spoken = {}) {
    // widgetForAction gives the tool button Qt made for the action, so its focus and spoken name
    // can be set.
    QAction* a = bar->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(tip);
    QWidget* button = bar->widgetForAction(a);
    button->setFocusPolicy(Qt::TabFocus);
    // Without a spoken name the ampersands are stripped, so "&Печать" is said as "Печать".
    button->setAccessibleName(spoken.isEmpty() ? QString(text).remove(QLatin1Char('&')) : spoken);
    return a;
}

// A command button with its mnemonic on the button and a shortcut for the whole preview.
QAction* commandAction(QToolBar* bar, const char* name, const QString& text, const QString& tip,
                       const QKeySequence& shortcut) {
    // The action's own text has no ampersand; only the icon text shown on the button carries the
    // underlined letter.
    QAction* a = toolAction(bar, name, QString(text).remove(QLatin1Char('&')), tip);
    a->setIconText(text); // the button's text, underlined letter included
    a->setShortcut(shortcut);
    // WindowShortcut lets the key work wherever the focus is in the preview, not only on the tool
    // bar.
    a->setShortcutContext(Qt::WindowShortcut);
    return a;
}

} // namespace

ReportPreviewForm::ReportPreviewForm(QWidget* owner, PagedReport& report, uint32_t buttons,
                                     const QString& printerName)
    : QDialog(owner), m_report(report), m_printerName(printerName) {
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This also creates m_pageLabel, which the showPage(0) below needs; the bar must be added
    // before the scroll area so it sits above it.
    buildToolBar(buttons); // first, so that Tab walks the tool bar before the page
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAccessibleName(QStringLiteral("Страница отчёта"));
    // setWidget hands the view to the scroll area, which then owns it.
    m_view = new PreviewPageView(m_report);
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);
    m_scroll->setFocus(); // the arrow keys scroll the page from the start
    // With no pages showPage returns at once, leaving the page label empty.
    showPage(0);
}

void ReportPreviewForm::buildToolBar(uint32_t buttons) {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    // layout() is the QVBoxLayout the constructor made, so this must run after it.
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
    if (buttons & pbZoom) {
        m_zoom = new QComboBox(bar);
        m_zoom->setObjectName(QStringLiteral("ZoomBox"));
        // The two fitted choices carry data 0; their scale comes from the viewport size, not from
        // the data.
        m_zoom->addItem(QStringLiteral("По ширине страницы"), 0);
        m_zoom->addItem(QStringLiteral("Страница целиком"), 0);
        for (int pct : {50, 75, 100, 150, 200})
            m_zoom->addItem(QStringLiteral("%1%").arg(pct), pct);
        // Connected after the items are added: adding the first item changes the current index,
        // and applyZoom would then run before m_scroll exists.
        connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] { applyZoom(); });
        bar->addWidget(m_zoom);
        bar->addSeparator();
        // A combo box is named by its value on this desktop; a screen reader takes the name
        // from its label.
        auto* zoomLabel = new QLabel(QStringLiteral("Масштаб"), bar);
        // The buddy link names the box for a screen reader; the label itself is never shown.
        zoomLabel->setBuddy(m_zoom);
        zoomLabel->hide();
    }
    // The tip doubles as the spoken name, since the button text is only arrows.
    const auto pageAction = [bar](const char* name, const QString& arrows, const QString& tip) {
        return toolAction(bar, name, arrows, tip, tip);
    };
    connect(pageAction("FirstPageAction", QStringLiteral("|◀"), QStringLiteral("Первая страница")),
            &QAction::triggered, this, [this] { showPage(0); });
    connect(
        pageAction("PriorPageAction", QStringLiteral("◀"), QStringLiteral("Предыдущая страница")),
        &QAction::triggered, this, [this] { showPage(currentPage() - 1); });
    m_pageLabel = new QLabel(bar);
    bar->addWidget(m_pageLabel);
    connect(pageAction("NextPageAction", QStringLiteral("▶"), QStringLiteral("Следующая страница")),
            &QAction::triggered, this, [this] { showPage(currentPage() + 1); });
    connect(
        pageAction("LastPageAction", QStringLiteral("▶|"), QStringLiteral("Последняя страница")),
        &QAction::triggered, this, [this] { showPage(pageCount() - 1); });
    // These keys page the preview while the focus is in the scroll area, which otherwise keeps
    // PageUp/PageDown for scrolling.
    new QShortcut(QKeySequence(Qt::Key_PageDown), this, [this] { showPage(currentPage() + 1); });
    new QShortcut(QKeySequence(Qt::Key_PageUp), this, [this] { showPage(currentPage() - 1); });
    bar->addSeparator();
    if (buttons & pbSave)
        connect(commandAction(bar, "SaveAction", QStringLiteral("&Сохранить"),
                              QStringLiteral("Сохранить отчёт в файл"), QKeySequence::Save),
                &QAction::triggered, this, &ReportPreviewForm::saveReport);
    if (buttons & pbPrint)
        connect(commandAction(bar, "PrintAction", QStringLiteral("&Печать"),
                              QStringLiteral("Напечатать отчёт"), QKeySequence::Print),
                &QAction::triggered, this, &ReportPreviewForm::printReport);
    // Close has no shortcut; the empty key sequence leaves it to its mnemonic.
    if (buttons & pbExit)
        connect(commandAction(bar, "ExitAction", QStringLiteral("&Закрыть"),
                              QStringLiteral("Закрыть просмотр"), {}),
                &QAction::triggered, this, &QDialog::accept);
}

// Finds an action by object name, e.g. "SaveAction" exists only when pbSave was passed.
bool ReportPreviewForm::hasAction(const QString& objectName) const {
    return findChild<QAction*>(objectName) != nullptr;
}

int ReportPreviewForm::currentPage() const {
    return m_view->page();
}

// The page is clamped into range, so 7 with 5 pages shows index 4; the view scrolls back to the
// top of the new page.
void ReportPreviewForm::showPage(int page) {
    if (pageCount() == 0)
        return;
    m_view->setPage(std::clamp(page, 0, pageCount() - 1));
    m_scroll->verticalScrollBar()->setValue(0);
    updatePageLabel();
}

void ReportPreviewForm::updatePageLabel() {
    // For index 2 of 5 pages the text is "Страница 3 из 5"; the label pads it with spaces, the
    // view takes it unpadded as its spoken name.
    const QString text =
        QStringLiteral("Страница %1 из %2").arg(currentPage() + 1).arg(pageCount());
    m_pageLabel->setText(QLatin1Char(' ') + text + QLatin1Char(' '));
    m_view->setAccessibleName(text);
}

void ReportPreviewForm::applyZoom() {
    // Without a zoom box the page is always fitted to the width.
    const int choice = m_zoom ? m_zoom->currentIndex() : ZoomPageWidth;
    const QSize area = m_scroll->viewport()->size();
    const int scrollBar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    double s;
    if (choice == ZoomPageWidth)
        s = (area.width() - (m_scroll->verticalScrollBar()->isVisible() ? 0 : scrollBar) - 8) /
            m_report.pageWidth();
    else if (choice == ZoomWholePage)
        s = std::min((area.width() - 8) / m_report.pageWidth(),
                     (area.height() - 8) / m_report.pageHeight());
    else
        s = m_zoom->currentData().toInt() / 100.0 * pixelsPerUnit(*this);
    // The scale never drops below 0.1, even in a tiny window.
    m_view->setScale(std::max(0.1, s));
}

// With the Russian layout a desktop may report Ctrl+S and Ctrl+P by the Cyrillic letters on
// those keys; no control of the preview takes them.
void ReportPreviewForm::keyPressEvent(QKeyEvent* e) {
    // Only Ctrl alone counts; the two key codes are the Cyrillic letters the comment above names.
    if (e->modifiers() == Qt::ControlModifier) {
        const char* action = e->key() == 0x042B   ? "SaveAction"  // Ы
                             : e->key() == 0x0417 ? "PrintAction" // З
                                                  : nullptr;
        // A command whose button was not built is not found, and the key goes on to QDialog.
        if (QAction* a = action ? findChild<QAction*>(QLatin1String(action)) : nullptr) {
            a->trigger();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

// The fitted zoom choices depend on the viewport, so any resize recomputes the scale.
void ReportPreviewForm::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    applyZoom();
}

void ReportPreviewForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The viewport has its real size only once shown, hence a second recompute here.
    applyZoom();
}

void ReportPreviewForm::saveReport() {
    const QString csvType = QStringLiteral("Файл CSV (*.csv)");
    const QString pdfType = QStringLiteral("Документ PDF (*.pdf)");
    // A non-empty title from setPdfOnly limits the dialog to PDF.
    const bool pdfOnly = !m_pdfOnlyTitle.isEmpty();
    QString type = pdfOnly ? pdfType : csvType; // preselected
    ui::FileDialogOptions o;
    o.title = pdfOnly ? m_pdfOnlyTitle : QStringLiteral("Сохранить отчёт");
    o.directory = m_saveFolder;
    o.filter = pdfOnly ? pdfType : csvType + QLatin1String(";;") + pdfType;
    // The file dialog writes the filter the user picked back into `type`, which then decides the
    // format.
    o.selectedFilter = &type;
    o.confirmOverwrite = false; // an existing file is replaced without a question
    const QString chosen = ui::messages().saveFileName(this, o);
    if (!chosen.isEmpty()) // a file that cannot be written is shown, and the preview stays
        ui::guarded([&] { saveTo(chosen, type == pdfType ? FileType::Pdf : FileType::Csv); }, this);
}

void ReportPreviewForm::saveTo(const QString& chosen, FileType type) {
    // Generic over the writer type; each page is laid out in turn and added, and commit runs only
    // when every page was added without a throw.
    const auto write = [this](auto&& writer) {
        m_report.forEachPage(0, pageCount(), [&](const PreparedReport& p) { writer.addPages(p); });
        writer.commit();
    };
    if (type == FileType::Pdf)
        write(PdfFileWriter(withExtension(chosen, QStringLiteral(".pdf"))));
    else
        write(CsvFileWriter(csvFileName(chosen)));
}

void ReportPreviewForm::printReport() {
    QPrinter printer(QPrinter::HighResolution);
    // A remembered printer is used only when the system knows it; otherwise the default printer
    // stays.
    if (!m_printerName.isEmpty() && !QPrinterInfo::printerInfo(m_printerName).isNull())
        printer.setPrinterName(m_printerName);
    QPrintDialog dialog(&printer, this);
    // The dialog offers pages 1 to pageCount, counted from 1.
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

void ReportPreviewForm::printTo(QPrinter& printer) {
    // Full-page mode and the report's paper layout keep the page at the same place as on screen.
    printer.setFullPage(true); // positions are measured from the paper's edges
    printer.setPageLayout(paperLayout());
    // A fromPage of 0 means no range was asked for. A range 2 to 4 gives from = 1 and to = 4, an
    // exclusive end, so indices 1, 2 and 3 are printed.
    const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int to = printer.toPage() > 0 ? std::min(printer.toPage(), pageCount()) : pageCount();
    QPainter painter;
    // If the printer cannot be opened, the error is shown and nothing is printed.
    if (!painter.begin(&printer)) {
        ui::showError(this, QStringLiteral("Не удалось начать печать."));
        return;
    }
    const LogTimer t;
    // The scale comes from the printer's own resolution, not the screen's.
    const double s = pixelsPerUnit(printer);
    bool first = true;
    m_report.forEachPage(from, to, [&](const PreparedReport& page) {
        // exchange returns the old flag, so newPage comes before every page but the first.
        if (!std::exchange(first, false))
            printer.newPage();
        renderPage(painter, page, 0, s);
    });
    painter.end();
    // The log gives the range counted from 1, e.g. "2 to 4".
    qCDebug(lcReport) << "printed pages" << from + 1 << "to" << to << "on" << printer.printerName()
                      << "in" << t.ms() << "ms";
}

} // namespace report
