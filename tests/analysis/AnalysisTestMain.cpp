#include "store/EngineEnvironment.h"

#include <QLocale>
#include <gtest/gtest.h>
#ifdef ANALYSIS_WIDGETS
#include <QApplication>
using Application = QApplication;
#else
#include <QGuiApplication>
using Application = QGuiApplication; // the statistics and the chart need no widgets
#endif

// Texts with a full stop and a colon, as the hand-worked values are written.
int main(int argc, char** argv) {
    Application application(argc, argv);
    store::prepareEngineEnvironment();
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
