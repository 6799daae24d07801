#include "Commands.h"

#include "analysis/Limits.h"
#include "platform/Error.h"
#include "store/FieldTexts.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultCursor.h"
#include "store/ResultDataSet.h"

// zor-tool limits PROJECT [--object NAME] [--low X] [--high Y] [--clear] [--unit U]
// zor-tool verdicts PROJECT [--unit U]
namespace zortool {

namespace {

// An object's line: its name, the lower and the upper limit in `unit` (empty where none).
QString limitsLine(const QByteArray& name, const analysis::ObjectLimits& limits, int32_t unit) {
    const auto text = [&](const std::optional<analysis::LimitValue>& limit) {
        return limit ? analysis::limitTextIn(*limit, unit) : QString();
    };
    return store::objectNameText(name) + '\t' + text(limits.lower) + '\t' + text(limits.upper);
}

// The name bytes of the object shown as `name` (matched as every output shows it), or none.
std::optional<QByteArray> objectNamed(TMainDataModule& store, const QString& name) {
    const std::unique_ptr<store::ResultCursor> results = store.ReadResults();
    while (results->next())
        if (results->text(store::OBJECT_NAME) == name)
            return store::ResultView(results->row()).nameBytes();
    return std::nullopt;
}

int setLimits(TMainDataModule& store, const Arguments& args) {
    const QString& name = args.objects.front();
    const std::optional<QByteArray> bytes = objectNamed(store, name);
    if (!bytes) {
        printErr(QStringLiteral("Объекта \"%1\" нет в проекте").arg(name));
        return 1;
    }
    const auto entered = [&](const std::optional<double>& value) {
        return value ? std::optional<analysis::LimitValue>({*value, args.unit == 1 ? 1 : 0})
                     : std::nullopt;
    };
    const analysis::ObjectLimits limits =
        args.clear ? analysis::ObjectLimits()
                   : analysis::withEntered(store.objectLimits(*bytes), entered(args.low),
                                           entered(args.high));
    store.setObjectLimits(*bytes, limits);
    store.SaveChanges();
    return 0;
}

} // namespace

int cmdLimits(const Arguments& args) {
    const bool setting = args.low || args.high || args.clear;
    if (args.clear && (args.low || args.high)) {
        return wrongUse(
            QStringLiteral("--clear убирает оба предела: --low и --high с ним не задают."));
    }
    if (setting && args.objects.isEmpty()) {
        return wrongUse(QStringLiteral("Чьи пределы задать: нужен --object ОБЪЕКТ."));
    }
    return withProject(
        args,
        [&](TMainDataModule& store) {
            if (setting)
                return setLimits(store, args);
            // With --object alone, that object's line (none when it has no limit).
            for (const auto& [name, limits] : store.allObjectLimits())
                if (args.objects.isEmpty() || store::objectNameText(name) == args.objects.front())
                    printOut(limitsLine(name, limits, args.unit));
            return 0;
        },
        false);
}

int cmdVerdicts(const Arguments& args) {
    return withProject(
        args,
        [](TMainDataModule& store) {
            const std::unique_ptr<store::ResultCursor> results = store.ReadResults();
            while (results->next()) {
                const store::ResultView view(results->row());
                const analysis::Verdict verdict =
                    analysis::verdictOf(store.objectLimits(view.nameBytes()),
                                        {view.load(), view.deadBandRated(), false});
                printOut(listLine(*results) + '\t' + analysis::verdictText(verdict));
            }
            return 0;
        },
        false);
}

} // namespace zortool
