#pragma once
#include <QString>
#include <cstdint>

class QWidget;
class TMainDataModule;

// The Report and Export commands of the main window: build the measurement report over the
// open project and show it in the modal preview; they return when the preview is closed.
namespace report {

struct MainReport;

void PrintReportActionExecute(QWidget* owner, TMainDataModule& store, int32_t loadUnit);
// `projectFile` names the open project; the preview's save dialog starts in its folder (where
// it would start anyway for an empty name or a project on a server).
void ExportActionExecute(QWidget* owner, TMainDataModule& store, int32_t loadUnit,
                         const QString& projectFile);

// The report component the commands run; its band settings stay as the last command set them.
MainReport& mainReport();

} // namespace report
