#pragma once
// What the benchmark programs share: the runs of each measurement and the figures made of them,
// a sample result and a project made of them.
//
// Every figure is the median of its runs (at least five), printed with the worst run beside
// it; a worst run more than three times the target is flagged, so that one slow run cannot
// hide behind a good median. Targets are upper bounds.
#include "platform/DateTime.h"
#include "store/MainDataModuleUnit.h"
#include "store/UpdateGuard.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

constexpr int kRuns = 5; // runs of every measurement a figure is made of

inline std::map<std::string, std::vector<double>>& runs() {
    static std::map<std::string, std::vector<double>> r; // seconds (or other units), in order
    return r;
}

inline void record(const std::string& name, double value) {
    runs()[name].push_back(value);
}

inline const std::vector<double>& runsOf(const std::string& name) {
    return runs()[name];
}

// The i-th run of `num` over the i-th run of `den`: runs made in step are compared pairwise.
inline std::vector<double> ratios(const std::string& num, const std::string& den) {
    const std::vector<double>& a = runsOf(num);
    const std::vector<double>& b = runsOf(den);
    std::vector<double> r;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return r;
}

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "figure: NAME MEDIAN (target TARGET) worst WORST of N runs", and a flag when the worst run is
// more than three times the target or fewer than kRuns runs were made.
inline void figure(const char* name, const std::vector<double>& values, double target) {
    if (values.empty()) {
        std::printf("figure: %s - (target %g) no run\n", name, target);
        return;
    }
    const double worst = *std::max_element(values.begin(), values.end());
    std::printf("figure: %s %.3f (target %g) worst %.3f of %zu runs%s%s\n", name, median(values),
                target, worst, values.size(),
                worst > 3 * target ? " [WORST RUN OVER 3x TARGET]" : "",
                values.size() < static_cast<size_t>(kRuns) ? " [FEWER THAN 5 RUNS]" : "");
}

inline void figure(const char* name, const std::string& series, double target) {
    figure(name, runsOf(series), target);
}

template <class F> double timed(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One result every 7 minutes from 2025 on, numbers wrapping like the instrument's.
inline TMsrResult sample(int i) {
    TMsrResult r;
    r.MsrDateTime = platform::encodeDateTime(45658 + i / 200, (i % 200) * 7 / 60 % 24,
                                             (i % 200) * 7 % 60, i % 60, 0);
    r.MsrNumber = static_cast<uint32_t>(i % 65536);
    r.Load = 10.0 + (i % 1000) * 0.37;
    r.RatedLoad = 500;
    r.ObjectName = QByteArray("Object ") + QByteArray::number(i % 50);
    return r;
}

// The first n samples added to an open project, pending.
inline void addSamples(TMainDataModule& store, int n) {
    const store::UpdateGuard bracket(store);
    for (int i = 0; i < n; ++i)
        store.AddResult(sample(i));
}

// The first n samples added and saved into an open project, the save timed under `name`.
inline void timedSave(const std::string& name, TMainDataModule& store, int n) {
    addSamples(store, n);
    record(name, timed([&] { store.SaveChanges(); }));
}

// A saved project of the first n samples.
inline bool makeProject(const QString& path, int n) {
    TMainDataModule store;
    if (!store.CreateProjectDatabase(path) || !store.OpenProjectDatabase(path))
        return false;
    addSamples(store, n);
    store.SortResults();
    store.SaveChanges();
    store.CloseProjectDatabase();
    return true;
}

} // namespace bench
