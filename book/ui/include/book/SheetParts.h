#pragma once
// What the exercise sheets of the program and the pane draw and take alike: a row
// of three captioned parts (a question's or a voice field's buttons) where the lesson
// has no picture for them, and the hidden tab stops behind an answer edit.
#include <QObject>
#include <functional>

namespace vcl {
class TCanvas;
}

namespace vizu {

// Three parts side by side from (x, y), each partWidth wide; lit ones stand out.
void DrawThreeParts(vcl::TCanvas& canvas, int x, int y, int partWidth, int height, const char* const (&captions)[3],
                    bool lit);

// A hidden tab stop: the learner's Tab into it calls back.
class TTabStopTrap : public QObject {
 public:
  TTabStopTrap(QObject* parent, std::function<void()> onEnter) : QObject(parent), onEnter_(std::move(onEnter)) {}
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::function<void()> onEnter_;
};

}  // namespace vizu
