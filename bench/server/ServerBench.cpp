// Saving 10,000 results into a project on a loopback server against the same into a local file.
// Prints "figure: NAME VALUE (target TARGET)" lines after the benchmark table.
#include "common/BenchSupport.h"
#include "server/FirebirdServer.h"
#include "store/EngineEnvironment.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Points at `main`'s server and temporary folder; set before the benchmarks run and valid only
// while `main` is running.
FirebirdServer* g_server = nullptr;
QTemporaryDir* g_dir = nullptr;
// One counter for both benchmarks, so every iteration saves into a file name no earlier iteration
// used (`local1.fdb`, `local2.fdb`, then `server3.fdb` ...).
int g_files = 0;

// Creates and opens a new project, then times only the save: creating, opening and closing lie
// outside `bench::timedSave`.
void save10k(const std::string& name, const QString& project) {
    TMainDataModule store;
    store.setServerLogin(FirebirdServer::kUser, FirebirdServer::kPassword);
    if (!store.CreateProjectDatabase(project) || !store.OpenProjectDatabase(project)) {
        // On failure the iteration records nothing under `name`.
        std::fprintf(stderr, "%s\n", qPrintable(store.lastFailureReason()));
        return;
    }
    bench::timedSave(name, store, 10000);
    store.CloseProjectDatabase();
}

void BM_LocalSave10k(benchmark::State& state) {
    for (auto _ : state)
        save10k("local", g_dir->filePath(QStringLiteral("local%1.fdb").arg(++g_files)));
}

void BM_ServerSave10k(benchmark::State& state) {
    for (auto _ : state)
        save10k("server", g_server->projectName(QStringLiteral("server%1.fdb").arg(++g_files)));
}

// Each repetition runs its loop body once, so each save is timed `bench::kRuns` times on a new
// file.
BENCHMARK(BM_LocalSave10k)->Iterations(1)->Repetitions(bench::kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerSave10k)
    ->Iterations(1)
    ->Repetitions(bench::kRuns)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    store::prepareEngineEnvironment();
    FirebirdServer server;
    QTemporaryDir dir;
    // Without a running server the server benchmark has no project to save into, so the program
    // stops before running any benchmark.
    if (!server.start()) {
        std::fprintf(stderr, "no test server: %s\n", qPrintable(server.problem()));
        return 1;
    }
    g_server = &server;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Compares the "server" recordings with the "local" ones against a target of 2.
    bench::figure("server_save_10k_vs_local_save_10k_ratio", bench::ratios("server", "local"), 2);
    return 0;
}
