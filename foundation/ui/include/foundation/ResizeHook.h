#pragma once
// A call run whenever a widget changes size, for layouts that follow a panel by hand.
// The hook is the widget's child and goes with it.
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

namespace vizu {

class TResizeHook : public QObject {
 public:
  TResizeHook(QWidget* Watched, std::function<void()> Call) : QObject(Watched), call_(std::move(Call)) {
    Watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Resize) call_();
    return false;
  }

 private:
  std::function<void()> call_;
};

}  // namespace vizu
