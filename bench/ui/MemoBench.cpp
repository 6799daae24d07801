// Showing a long comment in the memo: the text set and one layout and paint pass, for one long
// word and for ordinary words of the same length. Prints "figure: NAME VALUE (target TARGET)".
#include "common/BenchSupport.h"
#include "store/EngineEnvironment.h"

#include "store/ResultDataSet.h"
#include "ui/DataMemo.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace bench;

namespace {

// A one-row dataset holding `text` as its comment, shown in a memo of the window's size.
double show(const QByteArray& text) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.fdb"));
    makeProject(path, 1);
    TMainDataModule store;
    store.OpenProjectDatabase(path);
    store.dsetZOR()->first();
    store.dsetZOR()->edit();
    store.dsetZOR()->setFieldValue(store::MSR_COMMENT, text);
    store.dsetZOR()->post();
    ui::DataMemo memo;
    memo.resize(700, 120);
    memo.show();
    QApplication::processEvents();
    return timed([&] {
        memo.bind(store.dsetZOR(), store::MSR_COMMENT);
        memo.repaint();
        QApplication::processEvents();
    });
}

QByteArray words(int bytes) {
    return QByteArray("comment ").repeated(bytes / 8);
}

void BM_Memo(benchmark::State& state) {
    const int bytes = int(state.range(0));
    for (auto _ : state) {
        record("word_" + std::to_string(bytes), show(QByteArray(bytes, 'x')));
        record("words_" + std::to_string(bytes), show(words(bytes)));
    }
}

BENCHMARK(BM_Memo)->Arg(320 << 10)->Arg(1 << 20)->Iterations(1)->Repetitions(kRuns)->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    store::prepareEngineEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    figure("memo_long_word_320k_s", "word_327680", 1);
    figure("memo_long_word_1m_s", "word_1048576", 2);
    figure("memo_long_word_vs_words_1m_ratio", ratios("word_1048576", "words_1048576"), 2);
    return 0;
}
