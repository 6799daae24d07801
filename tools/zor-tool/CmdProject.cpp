#include "Commands.h"

#include "platform/Error.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultCursor.h"
#include "store/ServerAddress.h"

#include <QFileInfo>

namespace zortool {

int cmdCreate(const Arguments& args) {
    TMainDataModule store;
    const bool server = store::isServerName(args.required[0]);
    if (!prepareServerLogin(store, args.required[0]))
        return 1;
    const QString path = server ? args.required[0] : QFileInfo(args.required[0]).absoluteFilePath();
    if (!server && QFileInfo::exists(path)) {
        printErr(platform::projectCreateFailedText() +
                 QStringLiteral("\nФайл \"%1\" уже существует: "
                                "create не пишет поверх существующего файла.")
                     .arg(path));
        return 1;
    }
    if (!store.CreateProjectDatabase(path)) {
        printFailure(platform::projectCreateFailedText(), store.lastFailureKind(),
                     store.lastFailureReason());
        return 1;
    }
    return 0;
}

int cmdCheck(const Arguments& args) {
    return withProject(args, [](TMainDataModule&) { return 0; });
}

QString listLine(const store::ResultCursor& results) {
    const int columns[] = {store::MSR_DATE, store::MSR_TIME, store::MSR_NUMBER, store::OBJECT_NAME,
                           store::LOAD};
    QString line;
    for (int c : columns) {
        if (c != store::MSR_DATE)
            line += QLatin1Char('\t');
        line += results.text(c);
    }
    return line;
}

int cmdList(const Arguments& args) {
    return withProject(
        args,
        [](TMainDataModule& store) {
            const std::unique_ptr<store::ResultCursor> results = store.ReadResults();
            while (results->next())
                printOut(listLine(*results));
            return 0;
        },
        false);
}

} // namespace zortool
