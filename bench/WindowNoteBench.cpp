// The window thread's time for one note played from the computer keyboard or MIDI: the key
// action, the note's synthesis into the ring, and the repaint of what the note changes (its
// key, the last note, the pitch view's mark). On the offscreen platform unless QT_QPA_PLATFORM
// says otherwise, e.g. under X:
//     xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb ./window_note_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"

namespace {

using namespace std::chrono_literals;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The times this thread has slept and woken so far: each wake costs the thread as much as a
// good part of a note's work does.
double threadWakes() {
    std::ifstream status("/proc/thread-self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stod(line.substr(line.find(':') + 1));
        }
    }
    return 0.0;
}

// The window shown and its output started, as a player has it.
class PlayingWindow {
  public:
    PlayingWindow() : app_(argc_, argv_), controllers_(window_) {
        controllers_.startUp();
        window_.resize(1366, 700);
        window_.show();
        // On X the window paints only once it is mapped.
        const QDeadlineTimer mapped(5s);
        while (window_.windowHandle() != nullptr && !window_.windowHandle()->isExposed() &&
               !mapped.hasExpired()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        QApplication::processEvents();
        controllers_.glue().startAll(nullptr);
        QApplication::processEvents();
    }
    ~PlayingWindow() { controllers_.glue().stopOutputBeforeExit(); }

    void playNext() {
        controllers_.glue().playKey(key_ / 10 % 4 + 1, key_ % 10);
        ++key_;
    }

  private:
    static bool platformChosen() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("JUSTKEYS_AUDIO", "null", 1);
        return true;
    }

    bool chosen_ = platformChosen();
    int argc_ = 1;
    char name_[18] = "window_note_bench";
    char* argv_[2] = {name_, nullptr};
    QApplication app_;
    InstrumentWindow window_;
    InstrumentControllers controllers_;
    int key_ = 0;
};

PlayingWindow* shared = nullptr;  // one QApplication per process, made by the first benchmark

PlayingWindow& playingWindow() {
    if (shared == nullptr) {
        shared = new PlayingWindow;
    }
    return *shared;
}

// Notes back to back, each with the repaint of what it changed.
void BM_WindowNote(benchmark::State& state) {
    PlayingWindow& window = playingWindow();
    for (auto _ : state) {
        window.playNext();
        QApplication::processEvents();  // paints what the note changed
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowNote)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The window thread's CPU time over 10 ms, with a note at its start or none.
void runFor10ms(benchmark::State& state, bool note) {
    PlayingWindow& window = playingWindow();
    const double wakesBefore = threadWakes();
    for (auto _ : state) {
        QEventLoop untilNext;
        QTimer::singleShot(10ms, Qt::PreciseTimer, &untilNext, &QEventLoop::quit);
        const double start = threadSeconds();
        if (note) {
            window.playNext();
        }
        untilNext.exec();
        state.SetIterationTime(threadSeconds() - start);
    }
    state.counters["wakes"] =
        benchmark::Counter((threadWakes() - wakesBefore) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

// A note every 10 ms: its key's release, the timers and the repaints included, with the thread
// asleep in between.
void BM_WindowNoteAt100PerSecond(benchmark::State& state) {
    runFor10ms(state, true);
}

// The same 10 ms with no note, the output running: what the thread spends on its own, which
// the note's figure above less this one leaves to the note.
void BM_WindowIdle10ms(benchmark::State& state) {
    runFor10ms(state, false);
}

double least(const std::vector<double>& v) {
    return *std::ranges::min_element(v);
}
double most(const std::vector<double>& v) {
    return *std::ranges::max_element(v);
}

BENCHMARK(BM_WindowNoteAt100PerSecond)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(300)
    ->Repetitions(5)
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WindowIdle10ms)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(300)
    ->Repetitions(5)
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete shared;
    return 0;
}
