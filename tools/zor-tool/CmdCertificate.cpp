#include "Commands.h"

#include "analysis/CertificateData.h"
#include "platform/AtomicFile.h"
#include "report/Certificate.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultCursor.h"

// zor-tool certificate PROJECT OUT.pdf --object NAME [--unit U] [--from DATE] [--to DATE]
namespace zortool {

int cmdCertificate(const Arguments& args) {
    return withProject(
        args,
        [&](TMainDataModule& store) {
            const QString& out = args.required[1];
            refuseProjectAsOutput(
                args.required[0], out,
                QStringLiteral("Это файл проекта, из которого строится протокол."));
            // Refused before a number is taken, which no later failure gives back.
            if (const QString problem = platform::outputProblem(out); !problem.isEmpty())
                platform::throwNotWritten(out, problem);
            const QString& name = args.objects.front();
            std::optional<QByteArray> bytes;
            std::vector<analysis::ObjectResult> results;
            const std::unique_ptr<store::ResultCursor> rows = store.ReadResults();
            while (rows->next()) {
                if (rows->text(store::OBJECT_NAME) != name)
                    continue;
                const store::ResultView view(rows->row());
                // An object is its exact bytes: names that only show alike are not merged into
                // one certificate judged by one of their limits.
                if (bytes && *bytes != view.nameBytes()) {
                    printErr(QStringLiteral("Имя \"%1\" показывают разные объекты (их имена "
                                            "различаются непечатаемыми байтами): протокол не "
                                            "выдан, выдайте его в окне программы")
                                 .arg(name));
                    return 1;
                }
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
