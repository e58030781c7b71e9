// The session's streaming-server side: the FLV readers of the podium slots (stream
// mode) or of the recording (replay mode), and the feed the own user speaks into.
//
// Threads: the readers and the publisher are connection threads. Their room
// messages, ends and feed headers reach the session on the main thread; their media
// tags play on the reader's own thread; everything else they report (log lines, the
// replay clock, position and pause) is handed to the main thread here.
#include <cmath>

#include "classcore/RoomTrsClient.h"
#include "classlogic/Records.h"
#include "media/FFMFeedClient.h"
#include "media/FLVStreamClient.h"
#include "media/PlayerClass.h"
#include "rtl/Services.h"
#include "transportui/VideoDraw.h"

namespace vizu {

// The link is shared and outlives the session. Events is looked at when the queued call runs, not
// when it is queued, so a call still waiting when the session detaches is dropped.
void TIM_Mivo_Room_TRS_Client::OnMain(const std::shared_ptr<TLink>& Link,
                                      std::function<void(TIM_Mivo_Room_TRS_Client&)> Fn) {
  rtl::CallAfter([Link, Fn = std::move(Fn)] {
    if (Link->Events) Fn(*Link->Events);
  });
}

// Hooks a new reader, stores it and starts it last, so no callback can be missed. The media
// handlers hold the link's lock while they play; Detach needs that lock to clear Events, so it
// waits for a running tag and later tags find no session.
void TIM_Mivo_Room_TRS_Client::StartReader(int32_t Slot, bool Buffered) {
  auto* reader = new TIM_FLV_HTTP_Client(owner_, readerUrls_[Slot], Slot, Buffered, customHost_);
  const std::shared_ptr<TLink> link = link_;
  reader->Reader().OnAudioTag = [link](int32_t slot, const char* data, uint8_t format, int32_t count) {
    std::lock_guard<std::mutex> lock(link->Lock);
    TIM_Mivo_Room_TRS_Client* s = link->Events;
    if (!s) return;
    // The own voice coming back from the server is never played.
    if (!s->IsOwnSlot(slot)) s->PlayVoiceFrame(slot, format, data, count);
    // Runs for the own slot too: its pictures still have to move on although its voice is skipped.
    s->PlayStreamIdle(slot);
  };
  TFLVTagReader& tags = reader->Reader();
  // The reference to tags stays valid because this handler is a member of the very object it
  // refers to.
  tags.OnVideoTag = [link, &tags](int32_t slot, const char* data, uint8_t lead, int32_t count) {
    std::lock_guard<std::mutex> lock(link->Lock);
    if (link->Events) link->Events->PlayStreamPicture(slot, tags, lead, data, count);
  };
  tags.OnRawVideo = [link](int32_t slot, const char* data, uint8_t, int32_t count) {
    std::lock_guard<std::mutex> lock(link->Lock);
    if (link->Events) link->Events->PlayScreenFrame(slot, data, count);
  };
  reader->OnAudioIdle = [link](int32_t slot, const char*, uint8_t, int32_t) {
    std::lock_guard<std::mutex> lock(link->Lock);
    if (link->Events) link->Events->PlayStreamIdle(slot);
  };
  reader->OnRoomMessage = [link](int32_t slot, IM_Mivo_Message_Class& message, int32_t type) {
    if (link->Events) link->Events->DoStreamMessage(slot, message, type);
  };
  reader->OnLog = [link](const std::string& text) {
    OnMain(link, [text](TIM_Mivo_Room_TRS_Client& s) { s.ReportStreamLog(text); });
  };
  reader->OnError = [link, Slot](TIM_Mivo_Base_TCP_Client*) {
    if (link->Events) link->Events->Log("FLVOnReConnecting " + std::to_string(Slot));
  };
  // Goes through Owner, not Events, because Detach clears only Events and an ended reader must
  // still be taken out of readers_ after that.
  reader->OnDisconnected = [link, Slot](TIM_Mivo_Base_TCP_Client*) {
    if (link->Owner) link->Owner->ReaderEnded(Slot);
  };
  if (mode_ == TRoomMode::Replay) {
    reader->OnTime = [link](rtl::TDateTime moment) {
      OnMain(link, [moment](TIM_Mivo_Room_TRS_Client& s) {
        if (s.OnTime) s.OnTime(0, RoomClockMs(moment));
      });
    };
    reader->OnProgress = [link](int32_t perMille) {
      OnMain(link, [perMille](TIM_Mivo_Room_TRS_Client& s) { s.Notice(rnReplayPosition, perMille); });
    };
    reader->OnPause = [link](bool paused) {
      OnMain(link, [paused](TIM_Mivo_Room_TRS_Client& s) { s.Notice(rnReplayPause, paused ? 1 : 0); });
    };
  }
  {
    std::lock_guard<std::mutex> lock(relayLock_);
    readers_[Slot] = reader;
  }
  reader->Start();
}

void TIM_Mivo_Room_TRS_Client::ReaderEnded(int32_t Slot) {
  {
    // Cleared first, so StopReaders below passes over the reader that has just ended.
    std::lock_guard<std::mutex> lock(relayLock_);
    readers_[Slot] = nullptr;
  }
  // After Detach (or Close) an ending reader only leaves.
  if (!link_->Events) return;
  // Slot 1 carries the room, so its end closes the session. Detach comes before StopReaders so
  // that the other readers' ends return at the check above. OnClosed is copied because its handler
  // may free the session, and nothing of the session is touched after it.
  if (Slot == 1) {
    stopping_ = true;
    Detach();
    StopReaders();
    if (const auto closed = OnClosed) closed(this);
    return;
  }
  // The end of any other slot's stream is not the end of the room: that slot gets a new,
  // unbuffered reader.
  if (!stopping_) StartReader(Slot, false);
}

void TIM_Mivo_Room_TRS_Client::StopReaders() {
  // The pointers stay in place; ReaderEnded clears each one when its reader reports the end.
  for (TIM_FLV_HTTP_Client* reader : readers_)
    if (reader) reader->Stop();
}

void TIM_Mivo_Room_TRS_Client::DoStreamMessage(int32_t Slot, IM_Mivo_Message_Class& Message, int32_t Type) {
  Message.Source = static_cast<uint32_t>(Slot);
  // The room speaks through slot 1's stream; the others carry only their own
  // speakers' delay reports.
  if (Slot == 1 || Type == 3 || Message.GetValue("MAC") == "Active") DispatchCommand(Message, Slot);
}

// Called with the link's lock held, so the order is link lock, then mediaLock_. Taking them the
// other way round elsewhere could deadlock.
void TIM_Mivo_Room_TRS_Client::PlayStreamPicture(int32_t Slot, const TFLVTagReader& Tags, uint8_t Lead,
                                                 const char* Data, int32_t Count) {
  if (!ValidSlot(Slot)) return;
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  TVideoDraw& tile = SlotTile(Slot);
  if (slots_[Slot].RecVideo)
    tile.PutStreamFrame(reinterpret_cast<const uint8_t*>(Data), Count, Tags.VideoCodecId, Tags.Width, Tags.Height, Lead,
                        AudioDelay(Slot));
}

// Called after each audio tag and also when the audio is idle, so pictures keep moving while
// nobody speaks.
void TIM_Mivo_Room_TRS_Client::PlayStreamIdle(int32_t Slot) {
  if (!ValidSlot(Slot)) return;
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  if (tiles_[Slot]) tiles_[Slot]->PlayNextFrame(AudioDelay(Slot));
  // The shared desktop is paced behind slot 1's voice.
  if (Slot == 1 && screenTile_) screenTile_->PlayNextFrame(AudioDelay(1));
}

void TIM_Mivo_Room_TRS_Client::ReportStreamLog(const std::string& Text) {
  // Sends nothing without a base URL or during a recorded class; the log line below is written
  // either way.
  SendValueHttp("ConnectTimeOut", "ConnectTimeOut", Text);
  Log(Text);
}

// ---- speaking through the feed

void TIM_Mivo_Room_TRS_Client::TakeSpeak(int32_t Slot) {
  // Speaking needs stream mode and a feed address that was given for exactly this slot; otherwise
  // the call does nothing.
  if (mode_ != TRoomMode::Stream || Slot != feedSlot_ || feedUrl_.empty()) return;
  StopPublisher();
  Log("TakeSpeak " + std::to_string(Slot) + " FFM_Client " + customHost_);
  auto* publisher = new TIM_FFM_HTTP_Client(owner_, feedUrl_, customHost_, feedName_);
  const std::shared_ptr<TLink> link = link_;
  publisher->OnLog = [link](const std::string& text) {
    OnMain(link, [text](TIM_Mivo_Room_TRS_Client& s) { s.Log(text); });
  };
  // Comparing with publisher_ drops a late header from a publisher that has been replaced, and
  // DoFeedHeaderRead relies on publisher_ being the sender.
  publisher->OnHeaderRead = [link](TIM_FFM_HTTP_Client* sender) {
    if (link->Events && link->Events->publisher_ == sender) link->Events->DoFeedHeaderRead();
  };
  // Uses Owner so that a detached session still lets go of its publisher, but only an attached one
  // also asks for a speaker check.
  publisher->OnDisconnected = [link](TIM_Mivo_Base_TCP_Client* sender) {
    TIM_Mivo_Room_TRS_Client* s = link->Owner;
    if (!s || s->publisher_ != sender) return;
    if (link->Events) {
      s->DoPublisherClosed();
    } else {
      s->StopPublisher();
    }
  };
  {
    // Stored before Start, since the handlers above ignore a sender that is not publisher_.
    std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
    publisher_ = publisher;
  }
  publisher->Start();
  forceKeyFrame_ = true;
}

// Counts calls made while the own user holds the feed's slot without a publisher. Calls 1 to 20
// only count; the 21st resets the count and queues a new TakeSpeak. A running publisher or an
// invalid slot sets the count back to 0.
void TIM_Mivo_Room_TRS_Client::CheckSpeakRetry() {
  const int32_t slot = feedSlot_;
  if (publisher_ || !ValidSlot(slot)) {
    speakRetries_ = 0;
    return;
  }
  // While another holds the feed's slot the count waits.
  if (slots_[slot].User != ownId_) return;
  if (++speakRetries_ <= 20) return;
  speakRetries_ = 0;
  // Things may have changed by the time this runs: a publisher may exist, and TakeSpeak itself
  // refuses a slot that is no longer feedSlot_.
  OnMain(link_, [slot](TIM_Mivo_Room_TRS_Client& s) {
    if (!s.publisher_) s.TakeSpeak(slot);
  });
}

void TIM_Mivo_Room_TRS_Client::StopPublisher() {
  // The pointer is taken out under the lock and stopped after it is released. The disconnect that
  // follows no longer matches publisher_, so it is not mistaken for a lost feed.
  TIM_FFM_HTTP_Client* publisher;
  {
    std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
    publisher = publisher_;
    publisher_ = nullptr;
    streamsReady_ = false;
  }
  if (publisher) publisher->Stop();
}

void TIM_Mivo_Room_TRS_Client::ReleaseSpeak() {
  if (mode_ != TRoomMode::Stream) return;
  // Slot and address go first: with an empty address, a TakeSpeak still queued by the retry cannot
  // reopen the feed.
  feedSlot_ = 0;
  feedUrl_.clear();
  StopScreenShare();
  StopPublisher();
  Log("ReleaseSpeak ");
}

void TIM_Mivo_Room_TRS_Client::DoFeedHeaderRead() {
  // Rebuilds both lists from the header under the lock that also guards streamsReady_, so readers
  // of the flag under it never see half a list.
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  audioStreams_.clear();
  videoStreams_.clear();
  const std::vector<TFFMStreamInfo>& streams = publisher_->Header().Streams;
  for (size_t i = 0; i < streams.size(); ++i) {
    const TFFMStreamInfo& f = streams[i];
    // The index is the place in the header's full list, not in either list here. For kinds 0, 1,
    // 5, 1 the video gets 0 and the audio streams get 1 and 3; kind 5 is skipped but still
    // counted.
    const auto index = static_cast<int32_t>(i);
    if (f.Kind == 1) {
      audioStreams_.push_back({index, f.Audio, nullptr});
    } else if (f.Kind == 0) {
      TVideoStream video;
      video.Index = index;
      video.Info.CodecId = f.Video.CodecId;
      video.Info.OutWidth = f.Video.Width;
      video.Info.OutHeight = f.Video.Height;
      video.Info.KeyInterval = f.Video.Gop;
      video.Info.Quantizer = f.Video.Crf;
      video.Info.Fps = f.Video.FrameRate;
      video.Info.Preset = f.Video.Preset;
      video.FrameDurationUs = f.Video.FrameDuration;
      video.BitRate = f.Video.BitRate;
      videoStreams_.push_back(std::move(video));
    }
  }
  streamsReady_ = true;
}

void TIM_Mivo_Room_TRS_Client::DoPublisherClosed() {
  // Leaves publisher_ null, which is what lets CheckSpeakRetry begin counting towards a new feed.
  StopPublisher();
  SendCommand("Speaker_Check", 0, 0);
}

}  // namespace vizu
