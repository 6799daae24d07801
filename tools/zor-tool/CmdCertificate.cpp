#include "Commands.h"

#include "analysis/CertificateData.h"
#include "report/Certificate.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultCursor.h"

#include <QDir>
#include <QFileInfo>

// zor-tool certificate PROJECT OUT.pdf --object NAME [--unit U] [--from DATE] [--to DATE]
namespace zortool {

namespace {
// Why no certificate file can be made under this name (empty: it can be tried): an empty name,
// a folder, a folder that is not there.
QString outputUnwritable(const QString& out) {
    if (out.isEmpty())
        return QStringLiteral("Имя файла не задано.");
    if (isStandardOutput(out))
        return {};
    const QFileInfo target(out);
    if (target.isDir())
        return QStringLiteral("Это папка.");
    if (!target.absoluteDir().exists())
        return QStringLiteral("Папки \"%1\" нет.")
            .arg(QDir::toNativeSeparators(target.absolutePath()));
    return {};
}
} // namespace

int cmdCertificate(const Arguments& args) {
    return withProject(
        args,
        [&](TMainDataModule& store) {
            const QString& out = args.required[1];
            refuseProjectAsOutput(
                args.required[0], out,
                QStringLiteral("Это файл проекта, из которого строится протокол."));
            // A number is taken for good: a name no file can be written to is refused first.
            if (const QString why = outputUnwritable(out); !why.isEmpty()) {
                printErr(QStringLiteral("Протокол не выдан: не удалось создать файл \"%1\". %2")
                             .arg(out, why));
                return 1;
            }
            const QString& name = args.objects.front();
            std::optional<QByteArray> bytes;
            std::vector<analysis::ObjectResult> results;
            const std::unique_ptr<store::ResultCursor> rows = store.ReadResults();
            while (rows->next()) {
                if (rows->text(store::OBJECT_NAME) != name)
                    continue;
                const store::ResultView view(rows->row());
                bytes = view.nameBytes();
                if (args.period.contains(view.date()))
                    results.push_back(analysis::objectResult(view, rows->text(store::MSR_COMMENT)));
            }
            if (!bytes) {
                printErr(QStringLiteral("Объекта \"%1\" нет в проекте").arg(name));
                return 1;
            }
            // The number is committed before the file is written: a failed write leaves a gap
            // in the numbering, never a number given twice.
            report::writeCertificatePdf(analysis::issueCertificate(store, args.required[0], *bytes,
                                                                   name, std::move(results),
                                                                   args.unit),
                                        out);
            return 0;
        },
        false);
}

} // namespace zortool
