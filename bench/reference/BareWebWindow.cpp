// The reference of the start-up bench: the least a Qt program that shows a web page
// does. One QWebEngineView of a local page, the same engine set-up the program makes
// before its application (no sandbox for root), and it quits, as the program's
// --quit-when-settled does, once the page has loaded and the window painted since.
//   BareWebWindow <page.html>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QUrl>
#include <QWebEngineView>
#include <cstdlib>

namespace {

// Quits once the window has painted after the page's load: its widgets paint while it
// handles its update request.
class TSettleWatch : public QObject {
 public:
  explicit TSettleWatch(QWebEngineView& view) : view_(view) {
    connect(&view, &QWebEngineView::loadFinished, this, [this](bool) {
      loaded_ = true;
      view_.update();
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (loaded_ && event->type() == QEvent::UpdateRequest)
      QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
  }

 private:
  QWebEngineView& view_;
  bool loaded_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  TSettleWatch watch(view);
  view.installEventFilter(&watch);
  view.resize(1024, 726);  // the main window's design size
  view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
  view.show();
  return app.exec();
}
