#include "store/EngineEnvironment.h"
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The tests run with only the faces of ZOR_FONT_DIRS (folders split by ',') visible, as on an
// install that has only those: a fontconfig file of their own, set before the application
// looks for fonts.
int main(int argc, char** argv) {
    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("fonts.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return 1;
    conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
               "<cachedir>" +
               dir.path().toUtf8() + "/cache</cachedir>\n");
    for (const QByteArray& folder : QByteArray(ZOR_FONT_DIRS).split(','))
        conf.write("<dir>" + folder + "</dir>\n");
    conf.write("</fontconfig>\n");
    conf.close();
    qputenv("FONTCONFIG_FILE", conf.fileName().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    store::prepareEngineEnvironment();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
