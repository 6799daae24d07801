#pragma once
#include "PagedReport.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;

// The modal preview of a report: zoom, paging and the tool buttons of the run's mode. Only the
// page shown is laid out; a save or a print lays the pages out again one at a time.
namespace report {

class PreviewPageView;

class ReportPreviewForm : public QDialog {
    Q_OBJECT
public:
    ReportPreviewForm(QWidget* owner, PagedReport& report, uint32_t buttons,
                      const QString& printerName = {});

    int currentPage() const;
    int pageCount() const { return m_report.pageCount(); }
    void showPage(int page);
    bool hasAction(const QString& objectName) const;

    enum class FileType { Csv, Pdf };
    // The folder the save dialog starts in: the open project's.
    void setSaveFolder(const QString& folder) { m_saveFolder = folder; }
    // A document that is only ever a PDF (the test certificate): the save offers that type
    // alone, under this dialog title.
    void setPdfOnly(const QString& saveTitle) { m_pdfOnlyTitle = saveTitle; }
    // The save button: asks for a name and a file type; the type decides what is written.
    void saveReport();
    // Writes the chosen name with the type's extension (replacing any other). A failure
    // throws zor::Error; the save button shows it, and the preview stays open.
    void saveTo(const QString& chosen, FileType type);
    // The print button: the print dialog, then the pages it asks for.
    void printReport();
    void printTo(QPrinter& printer);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildToolBar(uint32_t buttons);
    void applyZoom();
    void updatePageLabel();

    PagedReport& m_report;
    QString m_printerName;
    QString m_saveFolder;
    QString m_pdfOnlyTitle; // empty: CSV or PDF
    QScrollArea* m_scroll = nullptr;
    PreviewPageView* m_view = nullptr;
    QComboBox* m_zoom = nullptr;
    QLabel* m_pageLabel = nullptr;
};

} // namespace report
