#include "ReadFromDevice.h"
#include "device/USB.h"
#include "store/MainDataModuleUnit.h"

namespace download {

void ReadFromDeviceActionExecute(QWidget* owner, TMainDataModule& store, QWidget* grid) {
    // On a shared project the rows come from the server first, so "added" counts truly; with
    // no instrument there is nothing to count.
    if (DeviceConnected())
        store.RefreshFromServer();
    readFromDevice(owner, device::programLink(), store, grid);
}

} // namespace download
