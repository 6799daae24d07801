#include "Commands.h"

#include "platform/Error.h"
#include "record/Limits.h"
#include "record/LoadUnit.h"
#include "store/FieldTexts.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultCursor.h"
#include "store/ResultDataSet.h"

#include <set>

// zor-tool limits PROJECT [--object NAME] [--low X] [--high Y] [--clear] [--unit U]
// zor-tool verdicts PROJECT [--unit U]
namespace zortool {

namespace {

// An object with a limit as its record reads it.
struct LimitedObject {
    const QByteArray& name;
    const record::ObjectLimits& limits;
    int32_t unit;
};

} // namespace

Value limitNumber(const std::optional<record::LimitValue>& limit, int32_t unit) {
    if (!limit || !record::usableLimit(*limit))
        return {};
    if (record::sameUnit(limit->unit, unit))
        return limit->value;
    return valueOf(record::shownLoad(unit, record::limitInKgf(*limit), 0));
}

namespace {

QStringList limitText(const std::optional<record::LimitValue>& limit, int32_t unit) {
    return {limit && record::usableLimit(*limit) ? record::limitTextIn(*limit, unit) : QString()};
}

const RecordField<LimitedObject> kLimitFields[] = {
    {"object", [](const LimitedObject& o) -> Value { return store::objectNameText(o.name); },
     [](const LimitedObject& o) { return QStringList{store::objectNameText(o.name)}; }},
    {"lower", [](const LimitedObject& o) { return limitNumber(o.limits.lower, o.unit); },
     [](const LimitedObject& o) { return limitText(o.limits.lower, o.unit); }},
    {"upper", [](const LimitedObject& o) { return limitNumber(o.limits.upper, o.unit); },
     [](const LimitedObject& o) { return limitText(o.limits.upper, o.unit); }},
};

// The name bytes of every object that has results.
std::set<QByteArray> objectsWithResults(TMainDataModule& store) {
    std::set<QByteArray> names;
    const std::unique_ptr<store::ResultCursor> results = store.ReadResults();
    while (results->next())
        names.insert(store::ResultView(results->row()).nameBytes());
    return names;
}

// The objects shown as `name`: those with results and those with a limit only. Names that differ
// only in a control byte show alike, so there may be several.
std::set<QByteArray> objectsNamed(TMainDataModule& store, const std::set<QByteArray>& withResults,
                                  const QString& name) {
    std::set<QByteArray> found;
    for (const QByteArray& bytes : withResults)
        if (store::objectNameText(bytes) == name)
            found.insert(bytes);
    for (const auto& entry : store.allObjectLimits())
        if (store::objectNameText(entry.first) == name)
            found.insert(entry.first);
    return found;
}

int unknownObject(const QString& name) {
    printErr(QStringLiteral("Объекта \"%1\" нет в проекте").arg(name));
    return 1;
}

int setLimits(TMainDataModule& store, const Arguments& args) {
    const QString& name = args.objects.front();
    const std::set<QByteArray> named = objectsNamed(store, objectsWithResults(store), name);
    if (named.empty())
        return unknownObject(name);
    if (named.size() > 1) {
        printErr(QStringLiteral("Имя \"%1\" показывают %2 разных объекта (их имена различаются "
                                "непечатаемыми байтами): пределы не изменены, задайте их в окне "
                                "программы")
                     .arg(name)
                     .arg(named.size()));
        return 1;
    }
    const QByteArray& bytes = *named.begin();
    const auto entered = [&](const QString& typed) -> std::optional<record::LimitValue> {
        if (typed.isEmpty())
            return std::nullopt;
        return record::typedLimit(typed, args.unit);
    };
    const record::ObjectLimits limits =
        args.clear ? record::ObjectLimits()
                   : record::withEntered(store.objectLimits(bytes), entered(args.lowText),
                                         entered(args.highText));
    store.setObjectLimits(bytes, limits);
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
            const std::set<QByteArray> withResults = objectsWithResults(store);
            // A limit the file holds that no load can be compared with is read as absent and
            // said, never printed as "nan".
            if (const QString unusable = record::unusableLimitsText(store.unusableObjectLimits());
                !unusable.isEmpty())
                printErr(unusable);
            if (!args.objects.isEmpty() &&
                objectsNamed(store, withResults, args.objects.front()).empty())
                return unknownObject(args.objects.front());
            // With --object alone, that object's line (none when it has no limit).
            RecordWriter<LimitedObject> out(args.format, kLimitFields);
            for (const auto& [name, limits] : store.allObjectLimits()) {
                if (!args.objects.isEmpty() && store::objectNameText(name) != args.objects.front())
                    continue;
                out.print({name, limits, args.unit});
                // The listing's fields stay as they are; the note goes beside them.
                if (!withResults.count(name))
                    printErr(QStringLiteral("Объект \"%1\": нет результатов")
                                 .arg(store::objectNameText(name)));
            }
            out.finish();
            return 0;
        },
        false);
}

int cmdVerdicts(const Arguments& args) {
    return printResults(args, true);
}

} // namespace zortool
