/*
 * Turns MP3 bytes into 16-bit PCM through libmpg123, and plays an MP3 file to a wave device or,
 * when the output name starts with "wav:", into a WAV file. A decoder takes bytes through Feed and
 * hands back whatever samples are ready, with one Finish after the last Feed. The player gives
 * each Play a thread of its own, where Run reads, decodes and delivers, and sends its events to
 * the main thread through rtl::CallAfter. Player and thread meet in one TShared per run; once Join
 * sets its stop flag, the run ends and its pending events are dropped.
 */
#include "audio/Mp3Decoder.h"

#include <mpg123.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/WavFile.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"

namespace audio {

namespace {

std::once_flag gInit;

}  // namespace

void TMp3Decoder::TFree::operator()(mpg123_handle* h) const {
  mpg123_close(h);
  mpg123_delete(h);
}

// With outRate 0 every rate the library lists is allowed, so the stream keeps its own; any other
// value leaves that rate as the only one. A failure leaves ok_ unset, and Feed and Finish then
// return nothing.
TMp3Decoder::TMp3Decoder(uint32_t outRate, bool mono) {
  std::call_once(gInit, [] { mpg123_init(); });
  mh_.reset(mpg123_new(nullptr, nullptr));
  if (!mh_) return;
  long flags = MPG123_GAPLESS | MPG123_QUIET;
  if (mono) flags |= MPG123_MONO_MIX;
  mpg123_param(mh_.get(), MPG123_FLAGS, flags, 0);
  // No limit on the search for the next frame, so a long stretch of other data between frames does
  // not end the decoding.
  mpg123_param(mh_.get(), MPG123_RESYNC_LIMIT, -1, 0);
  // A new handle accepts many formats. Clearing them first leaves only signed 16-bit output, which
  // Drain relies on when it builds format_.
  mpg123_format_none(mh_.get());
  const int channels = mono ? MPG123_MONO : MPG123_MONO | MPG123_STEREO;
  if (outRate) {
    mpg123_format(mh_.get(), static_cast<long>(outRate), channels, MPG123_ENC_SIGNED_16);
  } else {
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(mh_.get(), rates[i], channels, MPG123_ENC_SIGNED_16);
  }
  // Zero channels means no frame has been decoded yet; DecodeMp3File and Run both test for it.
  format_.nChannels = 0;
  ok_ = mpg123_open_feed(mh_.get()) == MPG123_OK;
}

TMp3Decoder::~TMp3Decoder() = default;

std::string TMp3Decoder::Feed(const void* data, size_t size) {
  if (!ok_) return std::string();
  mpg123_feed(mh_.get(), static_cast<const unsigned char*>(data), size);
  return Drain();
}

std::string TMp3Decoder::Finish() { return ok_ ? Drain() : std::string(); }

// Reads until mpg123 has nothing more to give. A new format is announced before its samples, so
// the loop goes on after it; a need for more input ends the loop, and the unfinished frame waits
// in the handle for the next Feed.
std::string TMp3Decoder::Drain() {
  std::string out;
  unsigned char buf[16384];
  for (;;) {
    size_t done = 0;
    int r = mpg123_read(mh_.get(), buf, sizeof buf, &done);
    out.append(reinterpret_cast<char*>(buf), done);
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(mh_.get(), &rate, &channels, &encoding);
      format_ = MakePcmFormat(static_cast<uint32_t>(rate), static_cast<uint16_t>(channels), 16);
      mpg123_frameinfo info;
      if (bitrate_ == 0 && mpg123_info(mh_.get(), &info) == MPG123_OK) bitrate_ = info.bitrate;
      continue;
    }
    if (r == MPG123_OK && done > 0) continue;
    break;
  }
  return out;
}

bool DecodeMp3File(const std::string& path, TWaveFormatEx& format, std::string& pcm) {
  std::string bytes;
  if (!rtl::ReadFileBytes(path, bytes)) return false;
  TMp3Decoder d;
  if (!d.Ok()) return false;
  pcm = d.Feed(bytes.data(), bytes.size());
  pcm += d.Finish();
  format = d.Format();
  return format.nChannels != 0;
}

// What one run of the player shares with its thread.
struct TMp3Player::TShared {
  std::mutex mutex;  // guards the device's queue against a stop
  std::condition_variable cv;
  std::atomic<bool> stop{false};
  std::atomic<int> queued{0};  // device buffers not yet given back
  std::thread thread;
  std::unique_ptr<TWaveOut> device;
};

TMp3Player::TMp3Player() = default;

TMp3Player::~TMp3Player() {
  *alive_ = false;
  Join();
}

bool TMp3Player::InputOpen(const std::string& path) {
  if (!rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead)) return false;
  input_ = path;
  return true;
}

void TMp3Player::InputClose() {
  Stop();
  input_.clear();
}

bool TMp3Player::OutputOpen(const std::string& name) {
  output_ = name;
  outputOpen_ = true;
  return true;
}

// Run reads output_ without a lock, so its thread is joined before the name is cleared. No
// kStateStopped is sent from here, only the acknowledgement, which arrives later through the main
// thread's queue.
void TMp3Player::OutputClose() {
  Join();
  if (!outputOpen_) return;
  outputOpen_ = false;
  output_.clear();
  rtl::CallAfter([this, alive = alive_] {
    if (*alive && OnAck) OnAck(kAckOutputClosed);
  });
}

bool TMp3Player::Play() {
  if (input_.empty() || !outputOpen_) return false;
  Join();
  outputError_ = 0;
  shared_ = std::make_shared<TShared>();
  if (OnState) OnState(kStatePlaying);
  shared_->thread = std::thread([this, s = shared_] { Run(s); });
  return true;
}

void TMp3Player::Stop() {
  if (!shared_) return;
  // A run that reached its end by itself stays joinable until someone joins it, so a Stop after
  // kStateEof still reports kStateStopped.
  bool wasRunning = shared_->thread.joinable();
  Join();
  if (wasRunning && OnState) OnState(kStateStopped);
}

void TMp3Player::Join() {
  if (!shared_) return;
  shared_->stop = true;
  {
    // Under the lock the thread queues no further buffer; the reset gives back
    // every queued one before the thread's buffers go.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->device) shared_->device->Reset();
  }
  shared_->cv.notify_all();
  if (shared_->thread.joinable()) shared_->thread.join();
  // Closed only after the join, since until then the thread may still be using the device.
  if (shared_->device) shared_->device->Close();
  shared_.reset();
}

void TMp3Player::Run(std::shared_ptr<TShared> s) {
  // Events go to the main thread, and only while this run and the player last.
  auto post = [this, s, alive = alive_](std::function<void(TMp3Player&)> fn) {
    rtl::CallAfter([this, s, alive, fn = std::move(fn)] {
      if (*alive && !s->stop) fn(*this);
    });
  };
  const bool toWav = output_.rfind("wav:", 0) == 0;
  auto in = rtl::TFileStream::TryOpen(input_, rtl::TFileMode::OpenRead);
  TMp3Decoder decoder;
  std::unique_ptr<rtl::TFileStream> wav;
  // A WAV file that misses a write is no copy of the stream: the run ends on it.
  int writeError = 0;
  auto writeWav = [&](const std::string& bytes) {
    // Cleared so that an old errno is not taken for this write's; a short write that sets none is
    // reported as EIO.
    errno = 0;
    if (writeError == 0 && wav->Write(bytes) != static_cast<int64_t>(bytes.size())) writeError = errno ? errno : EIO;
    return writeError == 0;
  };
  auto failedWrite = [&] {
    post([writeError](TMp3Player& p) {
      p.outputError_ = writeError;
      if (p.OnError) p.OnError("cannot write the output");
    });
  };
  if (toWav) {
    wav = rtl::TFileStream::TryOpen(output_.substr(4), rtl::TFileMode::Create);
    // Holds the header's place, as format and length are unknown until the stream has been
    // decoded; the real one is written over it at the end.
    if (wav && !writeWav(MakeWavHeader(MakePcmFormat(22050), 0))) return failedWrite();
  }
  if (!in || !decoder.Ok() || (toWav && !wav)) {
    post([](TMp3Player& p) {
      if (p.OnError) p.OnError("cannot open the input or the output");
    });
    return;
  }

  // Deques, because adding at the back and removing at the front leave the other elements in
  // place, and the device keeps pointers to the headers and their samples.
  std::deque<std::vector<char>> blocks;
  std::deque<TWaveHdr> headers;
  // Every way out of this run frees the buffers above, and a stop may be seen
  // here before Join has reset the device: take every queued buffer back first,
  // so the device thread never marks a freed header done.
  struct TReclaim {
    TShared& s;
    ~TReclaim() {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.device) s.device->Reset();
    }
  } reclaim{*s};
  uint64_t written = 0;
  auto deliver = [&](const std::string& pcm) -> bool {
    if (pcm.empty()) return true;
    if (toWav) {
      written += pcm.size();
      return writeWav(pcm);
    }
    std::unique_lock<std::mutex> lock(s->mutex);
    // Tested under the lock that Join takes for its reset: a block is either queued before the
    // reset and given back by it, or not queued at all.
    if (s->stop) return false;
    if (!s->device) {
      // Weak: the device belongs to the shared state, and a strong hold here
      // would keep both alive for ever.
      auto done = [weak = std::weak_ptr<TShared>(s)](uint32_t, TWaveHdr*) {
        if (auto held = weak.lock()) {
          --held->queued;
          held->cv.notify_all();
        }
      };
      if (WaveOutOpen(s->device, WAVE_MAPPER, decoder.Format(), done) != MMSYSERR_NOERROR) return false;
    }
    while (!s->stop && s->queued >= 4) s->cv.wait_for(lock, std::chrono::milliseconds(50));
    if (s->stop) return false;
    while (!headers.empty() && (headers.front().dwFlags & WHDR_DONE)) {
      UnprepareHeader(&headers.front());
      headers.pop_front();
      blocks.pop_front();
    }
    blocks.emplace_back(pcm.begin(), pcm.end());
    headers.emplace_back();
    TWaveHdr& h = headers.back();
    h.lpData = blocks.back().data();
    h.dwBufferLength = static_cast<uint32_t>(blocks.back().size());
    PrepareHeader(&h);
    // Counted before the write, since the device may give the buffer back before Write returns.
    ++s->queued;
    if (s->device->Write(&h) != MMSYSERR_NOERROR) {
      --s->queued;
      return false;
    }
    return true;
  };

  std::vector<char> piece(16384);
  std::string pending;
  bool ok = true;
  for (;;) {
    if (s->stop) return;
    int64_t n = in->Read(piece.data(), static_cast<int64_t>(piece.size()));
    if (n <= 0) break;
    // For 44100 Hz stereo, 176400 bytes a second make the threshold below 44100 bytes, so four
    // queued blocks hold about a second.
    pending += decoder.Feed(piece.data(), static_cast<size_t>(n));
    // Device blocks of about a quarter second.
    if (toWav || pending.size() >= decoder.Format().nAvgBytesPerSec / 4) {
      if (!(ok = deliver(pending))) break;
      pending.clear();
    }
  }
  if (ok) {
    pending += decoder.Finish();
    ok = deliver(pending);
  }
  if (s->stop) return;
  if (writeError != 0) return failedWrite();
  if (!ok || decoder.Format().nChannels == 0) {
    post([ok](TMp3Player& p) {
      if (p.OnError) p.OnError(ok ? "no MP3 audio in the input" : "cannot play");
    });
    return;
  }
  if (toWav) {
    // The header with the stream's own format and the size of what was written.
    wav->SetPosition(0);
    if (!writeWav(MakeWavHeader(decoder.Format(), static_cast<uint32_t>(written)))) return failedWrite();
    wav.reset();
  } else {
    // Waits until the device has given back every block; leaving earlier would let reclaim's reset
    // cut off the end of the sound.
    std::unique_lock<std::mutex> lock(s->mutex);
    while (!s->stop && s->queued > 0) s->cv.wait_for(lock, std::chrono::milliseconds(50));
    if (s->stop) return;
  }
  post([](TMp3Player& p) {
    if (p.OnState) p.OnState(kStateEof);
  });
}

}  // namespace audio
