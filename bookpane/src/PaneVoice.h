#pragma once
// The voice engine of this library's panes: one voice form, made by the first pane
// that activates and freed when the last one leaves, reporting to one pane at a
// time, the one that bound it last (the one whose lesson plays). The player and the
// recorder call from their devices' threads; there the engine only copies the
// message and its block and queues it, and the main thread hands the queue in order
// to the pane bound then. A pane that closes hands the engine to the open pane
// activated before it.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/Wave.h"
#include "rtl/Services.h"

namespace vizu {
class TForm3;
}

namespace bookpane {

class TBook;

class TPaneVoice {
 public:
  TPaneVoice() = default;
  ~TPaneVoice();
  TPaneVoice(const TPaneVoice&) = delete;
  TPaneVoice& operator=(const TPaneVoice&) = delete;

  // At activation: the engine is there (the first pane opens it on its work
  // folder's recording file) and the pane is among its clients.
  void Join(TBook& pane);
  // At close: the pane leaves. The engine goes on for the pane bound before; the
  // last pane's leaving compacts the recording file when it has had many takes,
  // and only then frees the engine.
  void Leave(TBook& pane);
  // Points the player at the pane's book audio and its notifications at the pane.
  void ReopenVoiceFiles(TBook& pane, const std::string& bookFile);
  // Plays Start..End of the pane's book audio, taking the player over first when it
  // holds another file or reports to another pane.
  void PlayBookRange(TBook& pane, int32_t start, int32_t end);

  // The local score of take Segment against the book audio Start..End (45..100),
  // or below 0 when there is none (panevoice::ScoreSegmentLocally).
  int32_t ScoreSegmentLocally(int32_t segment, int32_t start, int32_t end);

  // The pane's drills ask the engine through their voice slots and take the
  // notifications of its player and recorder windows; each slot reaches the engine
  // as it is when called, taking it over for the pane first where the pane's
  // notifications must come back to it.
  void BindDrill(TBook& pane);

  vizu::TForm3* Form() const { return form_.get(); }
  TBook* Owner() const { return owner_; }
  // The book audio the engine's player was last pointed at.
  const std::string& PlayFile() const { return playFile_; }

 private:
  struct TNote {
    rtl::TMsg Msg;
    bool HasBlock = false;
    audio::TWaveHdr Header{};
    std::vector<char> Block;
  };
  void Notify(rtl::TMsg& msg);
  // The engine reports to this pane and plays its book audio; false for the pane
  // whose take is being stopped, which takes nothing back meanwhile.
  bool TakeOver(TBook& pane);
  // The owner's take, armed or under way, ends before the engine goes to another
  // pane: kept as far as it went, and the owner told it stopped.
  void StopOwnersTake();
  void Deliver();

  std::unique_ptr<vizu::TForm3> form_;
  std::vector<TBook*> panes_;
  TBook* owner_ = nullptr;
  TBook* stopping_ = nullptr;  // the pane told its take stopped, while it is told
  std::string playFile_;
  std::mutex mutex_;
  std::deque<TNote> notes_;
  bool delivering_ = false;  // main thread: a handler's own message loop does not deliver again
};

// The one engine of the panes of this library.
TPaneVoice& PaneVoice();

}  // namespace bookpane
