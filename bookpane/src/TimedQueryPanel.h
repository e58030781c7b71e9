#pragma once
// The timed query on the pane's operation page: the lesson's scripted steps (play a
// stretch, wait, record the answer to a recording field for a set time) run by
// Timer15 every 200 ms with the step's hint and seconds left above the page; when
// the last step is done, or the learner cancels, the page test is finished and its
// result shown.
#include <QPointer>
#include <cstdint>
#include <string>

#include "rtl/Services.h"

class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TVekButton;
}

namespace bookpane {

class TBook;

class TTimedQueryPanel {
 public:
  static constexpr int kInterval = 200;

  // parent: the operation page's panel.
  TTimedQueryPanel(TBook& book, QWidget* parent);
  ~TTimedQueryPanel();
  TTimedQueryPanel(const TTimedQueryPanel&) = delete;
  TTimedQueryPanel& operator=(const TTimedQueryPanel&) = delete;

  int64_t TimedQueryElapsed = 0;  // ms within the step

  // The button shows for a lesson that has a query.
  void LessonEntered();
  void VekButton_TimeQueryClick();
  void Timer15Timer();
  void PaintBox_TimeQuery_HintPaint();
  // The pane's message hub: the play step's range has finished playing.
  void PlayStepEnded();
  // The hint's place on the sheet as it is laid out now.
  void PlaceHint();

  bool Timer15Enabled() const { return timer15_ != 0; }
  // What the hint line shows: the step's hint; empty when it shows nothing (GBK).
  std::string HintText() const;
  vizu::TVekButton* VekButton_TimeQuery() const;
  vcl::TPaintBox* PaintBox_TimeQuery_Hint() const;

 private:
  void StartTimer15();
  void StopTimer15();
  void NextStep();
  void Finish();
  // Sets up a record step; False when the step names no recording field.
  bool StartRecordStep(int32_t sentence, int32_t duration);

  TBook& book_;
  QPointer<vizu::TVekButton> button_;
  QPointer<vcl::TPaintBox> hint_;
  rtl::TimerId timer15_ = 0;
  bool recording_ = false;
};

}  // namespace bookpane
