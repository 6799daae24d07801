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

// An object with a limit as its record reads it.
struct LimitedObject {
    const QByteArray& name;
    const analysis::ObjectLimits& limits;
    int32_t unit;
};

} // namespace

Value limitNumber(const std::optional<analysis::LimitValue>& limit, int32_t unit) {
    if (!limit)
        return {};
    if ((limit->unit == 1) == (unit == 1))
        return limit->value;
    return valueOf(analysis::shownLoad(unit, analysis::limitInKgf(*limit), 0));
}

namespace {

QStringList limitText(const std::optional<analysis::LimitValue>& limit, int32_t unit) {
    return {limit ? analysis::limitTextIn(*limit, unit) : QString()};
}

const RecordField<LimitedObject> kLimitFields[] = {
    {"object", [](const LimitedObject& o) -> Value { return store::objectNameText(o.name); },
     [](const LimitedObject& o) { return QStringList{store::objectNameText(o.name)}; }},
    {"lower", [](const LimitedObject& o) { return limitNumber(o.limits.lower, o.unit); },
     [](const LimitedObject& o) { return limitText(o.limits.lower, o.unit); }},
    {"upper", [](const LimitedObject& o) { return limitNumber(o.limits.upper, o.unit); },
     [](const LimitedObject& o) { return limitText(o.limits.upper, o.unit); }},
};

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
            RecordWriter<LimitedObject> out(args.format, kLimitFields);
            for (const auto& [name, limits] : store.allObjectLimits())
                if (args.objects.isEmpty() || store::objectNameText(name) == args.objects.front())
                    out.print({name, limits, args.unit});
            out.finish();
            return 0;
        },
        false);
}

int cmdVerdicts(const Arguments& args) {
    return printResults(args, true);
}

} // namespace zortool
