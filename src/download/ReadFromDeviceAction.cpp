#include "ReadFromDevice.h"
#include "device/USB.h"
#include "platform/Product.h"
#include "store/MainDataModuleUnit.h"
#include "ui/MessageSeam.h"

namespace download {

void ReadFromDeviceActionExecute(QWidget* owner, TMainDataModule& store, QWidget* grid) {
    // On a shared project the rows come from the server first, so "added" counts truly; with
    // no instrument there is nothing to count.
    if (DeviceConnected())
        store.RefreshFromServer();
    readFromDevice(owner, device::programLink(), store, grid);
    // The server was out of reach: what was read stays pending for the next save.
    if (store.serverConnectionLost() && store.ProjectModified())
        ui::messages().ask(owner, platform::appTitle(),
                           QStringLiteral("Связь с сервером проекта потеряна. Считанные результаты "
                                          "остаются в проекте; при следующем сохранении программа "
                                          "подключится к серверу снова и запишет их."),
                           QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
}

} // namespace download
