// Start-up to first paint: the main window made, shown and painted once, beside a
// bare Qt window of the same size. Both on the platform Qt picks (offscreen when no
// display is set). Run: ShellStartBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "foundation/AppGlobals.h"
#include "mainwindow/Form1.h"
#include "rtl/Paths.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

// Notes the first paint of the watched window.
class TFirstPaint : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
};

// Shows the window that make() builds and runs the loop until it has painted.
template <typename Make>
void ShowUntilPainted(benchmark::State& state, Make make) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TFirstPaint watch;
    std::unique_ptr<QWidget> window = make();
    window->installEventFilter(&watch);
    window->show();
    while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    window.reset();
    QApplication::processEvents();
  }
}

void BareQtWindow(benchmark::State& state) {
  ShowUntilPainted(state, [] {
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    window->resize(TForm1::kDesignWidth, TForm1::kDesignHeight);
    return window;
  });
}
BENCHMARK(BareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

void MainWindow(benchmark::State& state) {
  ShowUntilPainted(state, [] {
    auto form = std::make_unique<TForm1>();
    // The first activation wires the voice engine: a start-up of its own, not measured here.
    form->FirstActivation = 0;
    return form;
  });
}
BENCHMARK(MainWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  vcl::Application().Initialize(argc, argv);
  // The pictures of the program folder the build made.
  ProgramState().AppRootPath = rtl::ExecutableFolder();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vcl::Application().Finalize();
  return 0;
}
