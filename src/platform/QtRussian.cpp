/*
 * Installs Qt's qtbase_ru translation from Qt's translations folder; the translator is owned by
 * the app and is never installed when it fails to load.
 */
#include "QtRussian.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

void installQtRussian(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

} // namespace platform
