/*
 * Carries out the project commands create, grant, check and list, each returning the process's
 * exit status. create sets any server login, refuses a local file that already exists, and then
 * builds the project through TMainDataModule. The other commands go through withProject, which
 * opens the project, runs a lambda and closes it. The listing reads results forward through a
 * ResultCursor and wraps each row in a ListedResult. A RecordWriter then prints it by the
 * kResultFields table, so tsv asks only for each field's texts and csv or json only for its typed
 * values.
 */
#include "Commands.h"

#include "analysis/Limits.h"
#include "platform/Error.h"
#include "record/LoadUnit.h"
#include "report/MeasurementReport.h"
#include "store/FieldTexts.h"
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
    // A server name stays as typed, because absoluteFilePath would turn HOST:PATH into a local
    // path. The existence check below is done only for local files.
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
                     store.lastFailureReason(), path);
        return 1;
    }
    return 0;
}

// A server project only: its owner (or the server's administrator) gives another user the rights
// the program needs.
int cmdGrant(const Arguments& args) {
    if (!store::isServerName(args.required[0])) {
        printErr(QStringLiteral("Права даются только на проект на сервере."));
        return 1;
    }
    // readResults is false: granting rights needs the open project but none of its results.
    return withProject(
        args,
        [&](TMainDataModule& store) {
            store.GrantServerRights(args.required[1], args.readOnly);
            return 0;
        },
        false);
}

int cmdCheck(const Arguments& args) {
    // Succeeds exactly when the open with its trial and the closing commit both succeed, since the
    // work does nothing.
    return withProject(args, [](TMainDataModule&) { return 0; });
}

namespace {

// A result of the listing as its record reads it: the cursor's row, and whether the tsv line
// carries the verdict (verdicts) or not (list).
struct ListedResult {
    // Both references are borrowed and are valid only during the one print call that builds this
    // record.
    const store::ResultCursor& cursor;
    TMainDataModule& store;
    int32_t unit;
    bool verdictInTsv;
    store::ResultView view() const { return store::ResultView(cursor.row()); }
    analysis::Verdict verdict() const {
        const store::ResultView v = view();
        return analysis::verdictOf(store.objectLimits(v.nameBytes()),
                                   {v.load(), v.deadBandRated(), v.excluded()});
    }
    // The unit the load is given in: `verdicts` gives an object with limits in its limits' unit,
    // where its verdicts are decided, so two lines that read alike never differ in verdict.
    int32_t loadUnit() const {
        // list always shows --unit.
        if (!verdictInTsv)
            return unit;
        const record::ObjectLimits& limits = store.objectLimits(view().nameBytes());
        // An object with a limit shows its load in the limits' unit, which may differ from --unit;
        // an object with no limit falls back to --unit.
        return limits.any() ? record::limitsUnit(limits) : unit;
    }
    QStringList texts(int field) const { return {cursor.text(field)}; }
    QStringList loadText() const {
        const int32_t in = loadUnit();
        const store::ResultView v = view();
        // When the units agree or there is no load, the grid's stored text is reused, so tsv stays
        // byte for byte what the grid shows.
        if (record::sameUnit(in, unit) || !v.load())
            return texts(store::LOAD);
        return {store::FormatLoad(in, *v.load(), v.deadBandRated())};
    }
};

const RecordField<ListedResult> kResultFields[] = {
    {"date",
     [](const ListedResult& r) -> Value {
         const store::ResultView v = r.view();
         // A missing time takes the clock part of the date value itself.
         return v.date() ? Value(isoDateTime(*v.date(), v.time().value_or(*v.date()))) : Value();
     },
     [](const ListedResult& r) {
         return QStringList{r.cursor.text(store::MSR_DATE), r.cursor.text(store::MSR_TIME)};
     }},
    {"number",
     [](const ListedResult& r) -> Value {
         bool ok = false;
         const qlonglong n = r.cursor.text(store::MSR_NUMBER).toLongLong(&ok);
         // A number field that does not parse becomes null rather than 0.
         return ok ? Value(int64_t(n)) : Value();
     },
     [](const ListedResult& r) { return r.texts(store::MSR_NUMBER); }},
    {"object", [](const ListedResult& r) -> Value { return r.cursor.text(store::OBJECT_NAME); },
     [](const ListedResult& r) { return r.texts(store::OBJECT_NAME); }},
    {"load",
     [](const ListedResult& r) -> Value {
         const store::ResultView v = r.view();
         return v.load() ? valueOf(analysis::shownLoad(r.loadUnit(), *v.load(), v.deadBandRated()))
                         : Value();
     },
     [](const ListedResult& r) { return r.loadText(); }},
    {"unit", [](const ListedResult& r) -> Value { return record::loadUnitText(r.loadUnit()); },
     nullptr},
    {"verdict",
     [](const ListedResult& r) -> Value {
         const analysis::Verdict verdict = r.verdict();
         // An object with no verdict gets null in csv and json rather than an empty text.
         return verdict == analysis::Verdict::None ? Value() : analysis::verdictText(verdict);
     },
     [](const ListedResult& r) {
         // For list the verdict adds no tsv cell at all, so the line keeps its old columns.
         return r.verdictInTsv ? QStringList{analysis::verdictText(r.verdict())} : QStringList();
     }},
    {"comment", [](const ListedResult& r) -> Value { return r.cursor.text(store::MSR_COMMENT); },
     nullptr},
    {"excluded", [](const ListedResult& r) -> Value { return r.view().excluded(); }, nullptr},
};

} // namespace

int printResults(const Arguments& args, bool verdictInTsv) {
    return withProject(
        args,
        [&](TMainDataModule& store) {
            RecordWriter<ListedResult> out(args.format, kResultFields);
            // The rows are read forward one at a time and are printed as they come, so the listing
            // is never held whole.
            const std::unique_ptr<store::ResultCursor> results = store.ReadResults();
            while (results->next())
                out.print({*results, store, args.unit, verdictInTsv});
            // Still needed with no rows: json gets "[]" and csv gets its header line.
            out.finish();
            return 0;
        },
        false);
}

int cmdList(const Arguments& args) {
    return printResults(args, false);
}

} // namespace zortool
