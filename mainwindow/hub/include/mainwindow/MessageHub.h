#pragma once
// The message hub: the voice engine's messages turned into each study mode's play and
// record cycle. The player and the recorder call it from their devices' threads for
// every played or captured block and for a take's start; it hands the rest to the main
// thread, where each mode's round moves on.
//
// Owns: the slots the devices' blocks wait in for the main thread, the handlers of
// every play and record end, the repetition of a chosen sentence, the part of the
// second track under a sentence, and the operation pane's page recordings.
// Needs: the study page through IStudyPage; the modes it moves on (the lesson's
// panels, continuous play and follow-reading, the whole-text runs, the page lesson,
// the homework) by their parts; of the window through IHubWindow what its operation
// bar, score overlay and recording panel own; the classroom's mix, the lesson, the
// study state and the voice engine through their owners.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rtl {
struct TMsg;
}  // namespace rtl

namespace vizu {

class IStudyPage;
class TLessonPanels;
class TReadingModes;
class TWholeTextModes;
class TPageLesson;
class THomeworkPanel;

// What the hub needs of the window beyond the study page.
class IHubWindow {
 public:
  virtual ~IHubWindow() = default;
  // The recording threshold dialog's prompt (GBK): its trial take's steps.
  virtual void LabelPrompt(const std::string& text) = 0;
  // The score overlay, while a follow-reading take waits for its score.
  virtual void ShowScorePanel() = 0;
  // The operation bar as the page's play state asks (the list page's), or as the
  // current mode's bar after its run changed.
  virtual void UpdateOpButtonsList() = 0;
  virtual void RefreshOperationBar() = 0;
  virtual void ClearItemSelections(int flag) = 0;
  virtual void AddDebugLine(const std::string& line) = 0;
  // The recording panel over the page is up: what the player plays is charted as the learner's.
  virtual bool RecordPanelShown() const = 0;
  // The operation page drawn again with the play position.
  virtual void RepaintOperationPage() = 0;
};

// The modes the hub moves on, made before it and gone after it.
struct THubParts {
  TLessonPanels& Lesson;
  TReadingModes& Reading;
  TWholeTextModes& WholeText;
  TPageLesson& PageLesson;
  THomeworkPanel& Homework;
};

class TMessageHub {
 public:
  TMessageHub(IStudyPage& page, IHubWindow& window, const THubParts& parts);
  ~TMessageHub();
  TMessageHub(const TMessageHub&) = delete;
  TMessageHub& operator=(const TMessageHub&) = delete;

  int32_t PageRecordCount = 0;  // the operation pane's page recordings; with two companions
  int32_t PageRecordFrom = 0;
  int32_t PageRecordTo = 0;

  // Device messages do their audio work on the device's thread and hand the rest to
  // the main thread; the others run on the main thread.
  void AppMessage(rtl::TMsg& Msg, bool& Handled);
  void RepeatSentenceStep();
  // The part of the lesson's second track under the current sentence.
  void PlayMusicCue();
  // The device messages that may wait for the main thread; further blocks are dropped
  // (their charts miss them) until it has taken some, a take's start is not.
  static constexpr size_t kHubSlots = 32;
  // A block header claiming more than this is not believed (the devices send 4096).
  static constexpr uint32_t kHubBlockBytes = 16 * 1024;

 private:
  struct THubBlock;
  class THubFeed;
  IStudyPage& page_;
  IHubWindow& window_;
  THubParts parts_;
  std::shared_ptr<THubFeed> hubFeed_;  // made with the hub: the devices' threads never allocate

  void HubDeviceHalf(const rtl::TMsg& Msg, bool fromRecorder);
  void HubDrain();
  void HubBlock(const THubBlock& block);
  void HubPlayedBlock(const THubBlock& block);
  void HubCapturedBlock(const THubBlock& block);
  void HubRecordStart(const THubBlock& block);
  void HubPlayDone();
  bool HubPlayDoneMode1or12(bool page);
  bool HubRepeat(bool page);
  bool HubPlayDoneMode2();
  bool HubPlayDoneMode6();
  void HubPlayDoneMode7();
  void HubPlayDoneMode8();
  bool HubPlayDoneMode13();
  void HubRecordDone();
  void HubRecordSilence();
  void HubTakeHeldElsewhere();
  void HubRoleContinue();
};

}  // namespace vizu
