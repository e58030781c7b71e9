#pragma once
// A widget that keeps beside or under another one follows it through this watch.
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vizu {

// Calls back whenever one of the events named reaches the watched widget: by default
// whenever it is shown or hidden within its parent, moved or restacked. Owned by the
// watched widget.
class TWidgetWatch : public QObject {
 public:
  TWidgetWatch(QWidget* watched, std::function<void()> changed,
               std::initializer_list<QEvent::Type> events = {QEvent::ShowToParent, QEvent::HideToParent, QEvent::Move,
                                                             QEvent::ZOrderChange})
      : QObject(watched), changed_(std::move(changed)), events_(events) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (std::find(events_.begin(), events_.end(), event->type()) != events_.end()) changed_();
    return false;
  }

 private:
  std::function<void()> changed_;
  std::vector<QEvent::Type> events_;
};

}  // namespace vizu
