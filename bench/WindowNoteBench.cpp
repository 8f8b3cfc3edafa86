// The window thread's time for one note played from the computer keyboard or MIDI: the key
// action, the note's synthesis into the ring, and the repaint of what the note changes (its
// key, the last note, the pitch view's mark), on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "platform/Log.h"

namespace {

void BM_WindowNote(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "null", 1);
    int argc = 1;
    char name[] = "window_note_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    InstrumentWindow window;
    InstrumentControllers controllers(window);
    controllers.startUp();
    window.resize(1366, 700);
    window.show();
    QApplication::processEvents();
    GlueAll& glue = controllers.glue();
    glue.startAll(nullptr);
    QApplication::processEvents();
    int key = 0;
    for (auto _ : state) {
        glue.playKey(key / 10 % 4 + 1, key % 10);
        ++key;
        QApplication::processEvents();  // paints what the note changed
    }
    glue.stopOutputBeforeExit();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowNote)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
