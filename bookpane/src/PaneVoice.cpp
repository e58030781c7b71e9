#include "PaneVoice.h"

#include <algorithm>
#include <cstring>

#include "Book.h"
#include "PaneBinding.h"
#include "foundation/AppGlobals.h"
#include "panevoice/PaneVoiceForm.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/ThreadCheck.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"
#include "voice/VoiceMessages.h"
#include "voice/SegFile.h"
#include "voice/XaudioPlayerThread.h"
#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "study/SongTake.h"
#include "study/StudyState.h"

namespace bookpane {

namespace {

// The last pane lets messages run this often, this long apart, before freeing the engine.
constexpr int kTeardownPumps = 200;
constexpr int kTeardownPumpMs = 20;

// The recording file of the pane's work folder; in the program's own folder it is
// the program's, and a new one there is made at the program's rate.
std::string RecordingFileOf(const TPaneState& state) { return state.DataFolder + "User/user.mivo"; }

vizu::TVoiceFormProfile ProfileFor(const TPaneState& state) {
  vizu::TVoiceFormProfile profile = vizu::TVoiceFormProfile::Pane();
  if (rtl::SamePath(state.WorkFolder, state.HostFolder)) profile.Recorder.NewFileRate = 22050;
  return profile;
}

}  // namespace

TPaneVoice::~TPaneVoice() = default;

void TPaneVoice::Join(TBook& pane) {
  ONLY_MAIN_THREAD();
  if (std::find(panes_.begin(), panes_.end(), &pane) == panes_.end()) panes_.push_back(&pane);
  if (form_) {
    BindDrill(pane);
    return;
  }
  rtl::ForceDirectories(pane.State().DataFolder + "User");
  form_ = std::make_unique<vizu::TForm3>(ProfileFor(pane.State()));
  vizu::InitVoiceEngine(RecordingFileOf(pane.State()), pane.PlayerBook, "");
  playFile_ = pane.PlayerBook;
  owner_ = &pane;
  auto notify = [this](rtl::TMsg& msg, bool&) { Notify(msg); };
  form_->Recorder->SetOnNotify(notify);
  form_->Player->SetOnNotify(notify);
  if (!form_->Recorder->IsOpen()) rtl::Log("KelMivoBook: the recording file " + RecordingFileOf(pane.State()) + " could not be opened");
  BindDrill(pane);
}

void TPaneVoice::BindDrill(TBook& pane) {
  ONLY_MAIN_THREAD();
  TDrill& drill = pane.Drill();
  TDrillVoice& v = drill.Voice;
  drill.PlayerWindow = form_ && form_->Player ? static_cast<uintptr_t>(form_->Player->Handle()) : 0;
  drill.RecorderWindow = form_ && form_->Recorder ? static_cast<uintptr_t>(form_->Recorder->Handle()) : 0;
  v.RecState = form_ && form_->Recorder ? &form_->Recorder->RecState : nullptr;
  TBook* p = &pane;
  v.PlayBookRange = [this, p](int32_t start, int32_t end) { PlayBookRange(*p, start, end); };
  v.PlayWavRangeSilent = [this, p](int32_t start, int32_t end) {
    if (!form_ || !TakeOver(*p)) return;
    vizu::PlayWavRangeSilent(start, end);
  };
  // A take's end must come back to the pane that armed it.
  v.StartRecordSegment = [this, p](int32_t segment, int32_t length) {
    if (!form_ || !TakeOver(*p)) return;
    vizu::StartRecordSegment(segment, length);
  };
  v.TakeHeldElsewhere = [this] { return form_ && vizu::TakeHeldElsewhere(); };
  v.PlayRecording = [this, p](int32_t segment) {
    if (!form_ || !TakeOver(*p)) return;
    vizu::PlayRecording(segment);
  };
  v.StopRecordingPlayback = [this] {
    if (form_) vizu::StopRecordingPlayback();
  };
  // Stopping stops the recorder's capture too: a take armed and waiting for the voice
  // would otherwise start on the next word and run the stopped drill on by itself.
  v.StopAllPlayback = [this, p] {
    if (!form_) return;
    // Another pane's take is stopped as that pane's, not dropped under it.
    if (owner_ != p) StopOwnersTake();
    vizu::StopAllPlayback();
    vizu::CancelRecording();
  };
  v.FinishRecording = [this, p] {
    if (form_ && owner_ == p && vizu::IsRecording()) vizu::FinishRecording();
  };
  v.GetPlayPosition = [this]() -> int32_t {
    if (!form_) return 0;
    vizu::GetPlayPosition();
    return vizu::VoiceState().PlayPosition;
  };
  v.SetPlayEnd = [this](int32_t end) {
    if (form_) vizu::SetPlayEnd(end);
  };
  v.SetPlayMute = [this](bool muted) {
    if (form_) vizu::SetPlayMute(muted);
  };
  v.RecordedLength = [this]() -> int32_t {
    if (!form_) return 0;
    vizu::UpdateRecordPosition();
    return vizu::VoiceState().RecordedLength;
  };
  v.RecordTargetLength = [this]() -> int32_t { return form_ ? vizu::VoiceState().RecordTargetLength : 0; };
  v.SetPlaySpeed = [this](int32_t speed) {
    if (form_ && form_->Player && speed >= vizu::psVerySlow && speed <= vizu::psVeryFast)
      form_->Player->SetPlaySpeed(static_cast<vizu::TAWPlaySpeedType>(speed));
  };
  v.ScoreSegmentLocally = [this](int32_t segment, int32_t start, int32_t end) { return ScoreSegmentLocally(segment, start, end); };
  v.IsRecordSegment = [this](int32_t n) { return form_ && vizu::IsRecordSegment(n); };
  v.AddRecordSegment = [this]() -> int32_t { return form_ ? vizu::AddRecordSegment() : 0; };
  v.SetNoiseMixLevel = [this](int32_t level) {
    if (form_ && form_->Player && level >= vizu::nv0 && level <= vizu::nv9)
      form_->Player->SetNoiseMixVol(static_cast<vizu::TAWNoiseVolType>(level));
  };
  v.RecordingExists = [this](int32_t n) { return form_ && vizu::RecordingExists(n); };
  v.SegmentSeconds = [this](int32_t n) { return form_ && vizu::RecordingExists(n) ? vizu::VoiceState().ScoreSegmentDuration : 0.0; };
  v.ClearSegment = [this](int32_t n) {
    if (form_ && form_->Recorder) form_->Recorder->ClearSegment(n);
  };
  v.GetSegment = [this](int32_t n, int32_t& start, int32_t& end) {
    vizu::TSegFile* index = form_ && form_->Recorder ? form_->Recorder->SegFile() : nullptr;
    return index && index->GetSegment(n, start, end);
  };
  v.SetSegment = [this](int32_t n, int32_t start, int32_t end) {
    if (form_ && form_->Recorder) form_->Recorder->SetSegment(n, start, end);
  };
  v.RecordImmediately = [this] {
    if (form_) vizu::VoiceState().ImmediateRecordStart = 1;
  };
  v.MixSongTake = [this, p](int32_t takeSegment, int32_t musicAtTake) {
    if (!form_ || !vizu::LessonIsOpen()) return;
    const auto& lesson = vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex);
    if (!TakeOver(*p)) return;
    vizu::MixSongTakeWithMusic(lesson, lesson.SentenceCount, takeSegment, musicAtTake);
  };
  v.RecorderChartStep = []() -> uint8_t { return static_cast<uint8_t>(std::clamp(vizu::VoiceState().RateFactor, 1, 2)); };
  v.RecorderPreRoll = [this]() -> std::vector<int16_t> {
    if (!form_ || !form_->Recorder) return {};
    const auto roll = form_->Recorder->CopyPreRoll();
    return {roll.begin(), roll.end()};
  };
  // The bell before the learner's turn, from the pane's work folder.
  v.RingBell = [p] {
    if (vizu::XaudioPlayerThread) vizu::XaudioPlayerThread->PlayRinging(p->State().WorkFolder);
  };
}

bool TPaneVoice::TakeOver(TBook& pane) {
  if (&pane == stopping_) return false;
  if (playFile_ != pane.PlayerBook || owner_ != &pane) ReopenVoiceFiles(pane, pane.PlayerBook);
  return true;
}

void TPaneVoice::StopOwnersTake() {
  if (!form_ || !form_->Recorder || !owner_ || !vizu::IsRecording()) return;
  TBook* owner = owner_;
  const bool open = std::find(panes_.begin(), panes_.end(), owner) != panes_.end();
  // What the devices raised so far belongs to the owner's take.
  if (open) Deliver();
  vizu::TAdvancedwavRec& recorder = *form_->Recorder;
  const bool recorded = recorder.RecState == 1;
  recorder.StoreSegmentSoFar();
  // Ended here: no end notice is owed, which would reach the next owner.
  vizu::CancelRecording();
  if (!open) return;
  stopping_ = owner;
  owner->Enter([&] { owner->TakeStopped(recorded); });
  stopping_ = nullptr;
}

namespace {

// A pane that leaves asks the engine nothing more, and the last one's leaving takes
// the devices and their end flag with it.
void UnbindDrill(TBook& pane) {
  pane.Drill().Voice = TDrillVoice{};
  pane.Drill().PlayerWindow = pane.Drill().RecorderWindow = 0;
}

}  // namespace

void TPaneVoice::Leave(TBook& pane) {
  ONLY_MAIN_THREAD();
  const auto it = std::find(panes_.begin(), panes_.end(), &pane);
  if (it == panes_.end()) return;
  panes_.erase(it);
  UnbindDrill(pane);
  if (!form_) return;
  if (!panes_.empty()) {
    if (owner_ != &pane) return;
    // The engine goes on for the open pane that was bound before this one.
    TBook* next = PaneBinding().Bound();
    if (!next || std::find(panes_.begin(), panes_.end(), next) == panes_.end()) next = panes_.back();
    next->Enter([&] { ReopenVoiceFiles(*next, next->PlayerBook); });
    return;
  }
  // The last pane: the recording file is compacted while the recorder still has it,
  // then the engine stops and goes.
  if (vizu::UserSettings().RecordingCount > 100)
    pane.WithMsgPanel(true, [] {
      vizu::StopAllPlayback();
      if (vizu::CompactRecordFile()) vizu::UserSettings().RecordingCount = 0;
    });
  vizu::StopAllPlayback();
  // The devices hand their last buffers back and what they raised is let run (it
  // reaches no pane now) before the engine goes.
  owner_ = nullptr;
  for (int n = 0; n < kTeardownPumps; ++n) {
    rtl::ProcessMessages();
    rtl::Services().Sleep(kTeardownPumpMs);
  }
  vizu::CloseVoiceFiles();
  form_.reset();
  playFile_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  notes_.clear();
}

void TPaneVoice::ReopenVoiceFiles(TBook& pane, const std::string& bookFile) {
  ONLY_MAIN_THREAD();
  if (!form_ || &pane == stopping_) return;
  if (owner_ != &pane) StopOwnersTake();
  if (form_->Player) form_->Player->RiffIdChecked = !pane.State().ItemContent.ItemPane;
  vizu::SetPlayFile(bookFile);
  playFile_ = bookFile;
  pane.PlayerBook = bookFile;
  owner_ = &pane;
}

void TPaneVoice::PlayBookRange(TBook& pane, int32_t start, int32_t end) {
  ONLY_MAIN_THREAD();
  if (!form_ || !TakeOver(pane)) return;
  vizu::PlayWavRange(start, end);
}

int32_t TPaneVoice::ScoreSegmentLocally(int32_t segment, int32_t start, int32_t end) {
  ONLY_MAIN_THREAD();
  if (!form_ || !form_->Player || !form_->Recorder) return panevoice::NoModel;
  return panevoice::ScoreSegmentLocally(*form_->Player, *form_->Recorder, segment, start, end);
}

// Any thread: the message and a copy of its block join the queue; no pane is read here.
void TPaneVoice::Notify(rtl::TMsg& msg) {
  TNote note;
  note.Msg = msg;
  if ((msg.message == vizu::MM_WOM_DONE || msg.message == vizu::MM_WIM_DATA) && msg.lParam) {
    const auto* h = reinterpret_cast<const audio::TWaveHdr*>(msg.lParam);
    const uint32_t bytes = msg.message == vizu::MM_WIM_DATA ? h->dwBytesRecorded : h->dwBufferLength;
    note.HasBlock = true;
    note.Header = *h;
    note.Header.lpNext = nullptr;
    note.Block.assign(h->lpData, h->lpData + bytes);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back(std::move(note));
  }
  rtl::CallAfter([this] { Deliver(); });
}

// Main thread: the queue in order, each note to the pane bound when it is taken.
void TPaneVoice::Deliver() {
  if (delivering_) return;
  delivering_ = true;
  for (;;) {
    TNote note;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (notes_.empty()) break;
      note = std::move(notes_.front());
      notes_.pop_front();
    }
    TBook* pane = owner_;
    if (!pane) continue;
    if (note.HasBlock) {
      note.Header.lpData = note.Block.data();
      note.Msg.lParam = reinterpret_cast<rtl::LPARAM>(&note.Header);
    }
    pane->Enter([&] {
      bool handled = false;
      pane->AppMessage(note.Msg, handled);
    });
  }
  delivering_ = false;
}

TPaneVoice& PaneVoice() {
  // Never destroyed: the last pane frees the engine, and nothing may close devices
  // while the process's statics go.
  static TPaneVoice* voice = new TPaneVoice;
  return *voice;
}

}  // namespace bookpane
