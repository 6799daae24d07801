// Project store speed and memory against the bare client library on the same rows.
// Prints "figure: NAME VALUE (target TARGET)" lines after the benchmark table.
#include "common/BenchSupport.h"
#include "common/BulkProject.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "store/EngineEnvironment.h"
#include "store/MainDataModuleUnit.h"
#include "store/ProjectConnection.h"
#include "store/ResultDataSet.h"
#include "store/TableSql.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <firebird/Interface.h>
#include <ibase.h>
#include <malloc.h>
#include <map>
#include <string>

using namespace bench;

namespace {

// Lives for the whole program, so each project made by `project(n)` is reused by every benchmark
// and repetition that asks for that size.
QTemporaryDir g_dir;
// A project file holding n results, made once per size.
QString project(int n) {
    const QString p = g_dir.filePath(QStringLiteral("p%1.fdb").arg(n));
    if (!QFile::exists(p))
        makeProject(p, n);
    return p;
}

// ---- the bare client: attach, one select, fetch every row --------------------------------------

using namespace Firebird;

// One attachment through the client library and one transaction over it: the constructor attaches
// and starts the transaction, and the destructor commits and detaches. Any failing call throws
// through `st`.
struct Bare {
    IMaster* master = fb_get_master_interface();
    // Members initialize in declaration order, so `raw` exists before `st` wraps it and `master`
    // exists before both.
    IStatus* raw = master->getStatus();
    ThrowStatusWrapper st{raw};
    IAttachment* att = nullptr;
    ITransaction* tra = nullptr;

    explicit Bare(const QString& path) {
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, 0, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_password, "quillbark");
        dpb->insertString(&st, isc_dpb_lc_ctype, "ASCII");
        IProvider* prov = master->getDispatcher();
        // The parameter buffer is read during the attach, so it is disposed only after it.
        att = prov->attachDatabase(&st, QFile::encodeName(path).constData(),
                                   dpb->getBufferLength(&st), dpb->getBuffer(&st));
        prov->release();
        dpb->dispose();
        tra = att->startTransaction(&st, 0, nullptr);
    }
    ~Bare() {
        tra->commit(&st);
        att->detach(&st);
        raw->dispose();
    }
    // Reuses one output buffer of the message's length for every row and counts rows until
    // `fetchNext` stops returning `RESULT_OK`. The row values are never read.
    int fetchAll(const char* sql) {
        IStatement* stmt = att->prepare(&st, tra, 0, sql, SQL_DIALECT_V6, 0);
        IMessageMetadata* meta = stmt->getOutputMetadata(&st);
        std::vector<unsigned char> buf(meta->getMessageLength(&st));
        IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
        int rows = 0;
        while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK)
            ++rows;
        rs->close(&st);
        meta->release();
        stmt->free(&st);
        return rows;
    }
    // Inserts `count` sample results with keys starting at 1,000,000 + `from`, e.g. (0, 10000)
    // gives keys 1,000,000 to 1,009,999. The statement is prepared once and run once per row, and
    // all rows are committed together.
    void insertAll(int from, int count) {
        const char* sql = "INSERT INTO MSR_RESULT_TABLE (MSR_RESULT_TABLE_PK, MSR_DATE, MSR_TIME, "
                          "MSR_NUMBER, OBJECT_NAME, LOAD, RATED_LOAD, MSR_COMMENT) VALUES "
                          "(?, ?, ?, ?, ?, ?, ?, ?)";
        IStatement* stmt = att->prepare(&st, tra, 0, sql, SQL_DIALECT_V6, 0);
        IMessageMetadata* meta = stmt->getInputMetadata(&st);
        std::vector<unsigned char> buf(meta->getMessageLength(&st), 0);
        auto at = [&](unsigned i) { return buf.data() + meta->getOffset(&st, i); };
        auto nul = [&](unsigned i) {
            return reinterpret_cast<short*>(buf.data() + meta->getNullOffset(&st, i));
        };
        // Null flags do not change between rows, so they are set once: 0 for the seven values
        // filled below and -1 for the eighth, `MSR_COMMENT`, which is inserted as NULL.
        for (unsigned i = 0; i < 8; ++i)
            *nul(i) = i == 7 ? -1 : 0;
        for (int i = from; i < from + count; ++i) {
            const TMsrResult r = sample(i);
            const platform::FbTimestamp ts = platform::toFbTimestamp(r.MsrDateTime);
            const int32_t pk = 1000000 + i, number = static_cast<int32_t>(r.MsrNumber);
            const float load = static_cast<float>(r.Load);
            ISC_TIMESTAMP t{ts.date, ts.time};
            std::memcpy(at(0), &pk, 4);
            // `MSR_DATE` and `MSR_TIME` both get the same timestamp.
            std::memcpy(at(1), &t, sizeof t);
            std::memcpy(at(2), &t, sizeof t);
            std::memcpy(at(3), &number, 4);
            // Pads the 32-byte name field with spaces, then copies the name over its start.
            std::memset(at(4), ' ', 32);
            std::memcpy(at(4), r.ObjectName.constData(), r.ObjectName.size());
            std::memcpy(at(5), &load, 4);
            std::memcpy(at(6), &r.RatedLoad, 4);
            stmt->execute(&st, tra, meta, buf.data(), nullptr, nullptr);
        }
        // Commits the rows but keeps the transaction open, since the destructor commits it again.
        tra->commitRetaining(&st);
        meta->release();
        stmt->free(&st);
    }
};

const char* const kSelect = "SELECT * FROM MSR_RESULT_TABLE ORDER BY MSR_DATE, MSR_NUMBER DESC";

// ---- benchmarks -------------------------------------------------------------------------------

void BM_BareFetch100k(benchmark::State& state) {
    const QString p = project(100000);
    for (auto _ : state)
        record("bare_fetch", timed([&] {
                   // `Bare` is built and destroyed inside the timed part, so the time includes
                   // attaching, starting and committing the transaction, and detaching.
                   Bare bare(p);
                   benchmark::DoNotOptimize(bare.fetchAll(kSelect));
               }));
}

void BM_OpenProject100k(benchmark::State& state) {
    const QString p = project(100000);
    for (auto _ : state) {
        // The store is made outside the timed part and closed after it, so only the open and the
        // read of the first row's `LOAD` are timed.
        TMainDataModule store;
        record("open", timed([&] {
                   store.OpenProjectDatabase(p);
                   benchmark::DoNotOptimize(store.dsetZOR()->text(0, store::LOAD));
               }));
        store.CloseProjectDatabase();
    }
}

// 100,000 results of objects named in Cyrillic ("Стропа СТ-0" ...), filled by the engine: with
// their exact names in the added table, or the same results without the added table.
QString cyrillicProject(bool exactNames) {
    const QString p =
        g_dir.filePath(exactNames ? QStringLiteral("exact.fdb") : QStringLiteral("latin.fdb"));
    if (!QFile::exists(p))
        makeBulkProject(p, 100000,
                        {platform::toCp1251(QStringLiteral("Стропа СТ-")), 50, exactNames});
    return p;
}

// Opens of the two files in turn, so that a busy moment weighs on both alike; the names read are
// checked, so that the figure cannot pass on exact names left unread. Beside them, the engine's
// own fetch of the open's select (its join of the added table) from each file: the floor.
void BM_OpenExactNames100k(benchmark::State& state) {
    const QString names[] = {cyrillicProject(false), cyrillicProject(true)};
    const QString expected[] = {QStringLiteral("Stropa ST-1"), QStringLiteral("Стропа СТ-1")};
    for (auto _ : state)
        for (int exact = 0; exact < 2; ++exact) {
            TMainDataModule store;
            record(exact ? "open_exact_names" : "open_latin_names", timed([&] {
                       store.OpenProjectDatabase(names[exact]);
                       benchmark::DoNotOptimize(store.dsetZOR()->text(0, store::LOAD));
                   }));
            // Checked outside the timed part: row 1 must hold the Latin name in the file without
            // the added table and the Cyrillic one in the other.
            if (store.dsetZOR()->text(1, store::OBJECT_NAME) != expected[exact])
                state.SkipWithError("the names read are not the ones written");
            store.CloseProjectDatabase();
            // The exact names' table only: the file has no other added table.
            std::vector<bool> joined(store::ResultDataSet::tableSql().added.size(), false);
            joined[0] = exact == 1;
            // Column names are qualified with the table because the select can join the added
            // table.
            const QByteArray select =
                store::ResultDataSet::tableSql().selectOf(joined) +
                " ORDER BY MSR_RESULT_TABLE.MSR_DATE, MSR_RESULT_TABLE.MSR_NUMBER DESC";
            record(exact ? "bare_exact_names" : "bare_latin_names", timed([&] {
                       Bare bare(names[exact]);
                       benchmark::DoNotOptimize(bare.fetchAll(select.constData()));
                   }));
        }
}

// Removes any earlier file and has the store create an empty project there. Each run then starts
// empty, which matters because `insertAll(0, 10000)` writes the same keys every time.
QString freshCopy(const QString& name) {
    const QString p = g_dir.filePath(name);
    QFile::remove(p);
    TMainDataModule store;
    store.CreateProjectDatabase(p);
    return p;
}

void BM_BareInsert10k(benchmark::State& state) {
    for (auto _ : state) {
        const QString p = freshCopy(QStringLiteral("bare.fdb"));
        Bare bare(p);
        // Only the inserts and their commit are timed; creating the file and attaching are not.
        record("bare_insert", timed([&] { bare.insertAll(0, 10000); }));
    }
}

void BM_Save10k(benchmark::State& state) {
    for (auto _ : state) {
        const QString p = freshCopy(QStringLiteral("save.fdb"));
        TMainDataModule store;
        store.OpenProjectDatabase(p);
        // Also a project made empty by `freshCopy`, so it matches `bare_insert` row for row in
        // count.
        timedSave("save", store, 10000);
        store.CloseProjectDatabase();
    }
}

// 10,000 downloaded results, half of them already in the project, merged and sorted.
void merge(const std::string& name, int projectSize) {
    const QString p = project(projectSize);
    TMainDataModule store;
    store.OpenProjectDatabase(p);
    std::vector<TMsrResult> download;
    for (int i = 0; i < 10000; ++i)
        download.push_back(sample(i % 2 ? projectSize + i : i)); // odd ones are new
    record(name, timed([&] {
               // The guard spans all 10,000 adds and the sort, and it ends inside the timed part.
               const store::UpdateGuard bracket(store);
               for (const TMsrResult& r : download)
                   store.AddResult(r);
               store.SortResults();
           }));
    // Discards the merged results, so the shared project keeps its `projectSize` results for the
    // next repetition.
    store.CancelChanges();
    store.CloseProjectDatabase();
}

void BM_Merge10kInto10k(benchmark::State& state) {
    for (auto _ : state)
        merge("merge_10k", 10000);
}

void BM_Merge10kInto100k(benchmark::State& state) {
    for (auto _ : state)
        merge("merge_100k", 100000);
}

void BM_Memory100k(benchmark::State& state) {
    const QString p = project(100000);
    for (auto _ : state) {
        malloc_trim(0);
        // `uordblks` counts bytes handed out by malloc and not yet freed. The rise over one open,
        // divided by 100,000, is the heap per result: for example, 25,000,000 bytes gives 250.
        const size_t before = mallinfo2().uordblks;
        TMainDataModule store;
        store.OpenProjectDatabase(p);
        const size_t after = mallinfo2().uordblks;
        record("bytes_per_result", static_cast<double>(after - before) / 100000.0);
        store.CloseProjectDatabase();
    }
}

// Every benchmark runs its body once per repetition, `kRuns` times, with times shown in
// milliseconds.
BENCHMARK(BM_BareFetch100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenExactNames100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInsert10k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save10k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merge10kInto10k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merge10kInto100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Runs before any benchmark opens a project.
    store::prepareEngineEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    figure("open_100k_vs_bare_fetch_ratio", ratios("open", "bare_fetch"), 1.5);
    figure("open_100k_exact_names_vs_without_ratio", ratios("open_exact_names", "open_latin_names"),
           1.5);
    // Printed without a target; it shows how much of the added table's cost the engine's fetch
    // itself has.
    std::printf("the engine's own fetch of the same selects: with the added table %.3f times "
                "without (median)\n",
                median(ratios("bare_exact_names", "bare_latin_names")));
    figure("save_10k_vs_bare_insert_ratio", ratios("save", "bare_insert"), 1.5);
    figure("merge_into_100k_vs_into_10k_ratio", ratios("merge_100k", "merge_10k"), 1.5);
    // Memory per result, with a target of 300 bytes.
    figure("bytes_per_result", "bytes_per_result", 300);
    return 0;
}
