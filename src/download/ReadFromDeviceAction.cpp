#include "ReadFromDevice.h"
#include "store/MainDataModuleUnit.h"

void ReadFromDeviceActionExecute(QWidget* owner, TMainDataModule& store, QWidget* grid) {
    // On a shared project the rows come from the server first, so "added" counts truly.
    store.RefreshFromServer();
    download::readFromDevice(owner, store, grid);
}
