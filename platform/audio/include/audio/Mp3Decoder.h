#pragma once
// MP3 decoding on libmpg123: a decoder fed in pieces, whole-file helpers, and the
// MP3 player engine that plays a file on a wave-out device or writes its audio as
// a WAV file, reporting its states on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/Wave.h"

struct mpg123_handle_struct;

namespace audio {

class TMp3Decoder {
 public:
  // outRate 0 keeps the stream's rate; mono mixes the channels to one. Bytes that
  // are no MP3 frames (a container around the stream) are skipped. Encoder delay
  // and padding that the stream's Info frame announces are cut off.
  explicit TMp3Decoder(uint32_t outRate = 0, bool mono = false);
  ~TMp3Decoder();
  TMp3Decoder(const TMp3Decoder&) = delete;
  TMp3Decoder& operator=(const TMp3Decoder&) = delete;

  bool Ok() const { return ok_; }
  // 16-bit PCM, interleaved, decoded from what has been fed so far.
  std::string Feed(const void* data, size_t size);
  std::string Finish();
  // The PCM format, once the first frame is decoded (nChannels 0 before).
  const TWaveFormatEx& Format() const { return format_; }
  // The bit rate of the first frame in kbit/s (0 before).
  int BitrateKbps() const { return bitrate_; }

 private:
  std::string Drain();
  struct TFree {
    void operator()(::mpg123_handle_struct* h) const;
  };
  std::unique_ptr<::mpg123_handle_struct, TFree> mh_;
  bool ok_ = false;
  TWaveFormatEx format_{};
  int bitrate_ = 0;
};

// The whole file's audio; false when the file cannot be read or holds no frame.
bool DecodeMp3File(const std::string& path, TWaveFormatEx& format, std::string& pcm);

// Plays an MP3 file, or writes its audio as a WAV file (44-byte header, the
// stream's own rate and channels, 16 bits). Calls and events on the main thread.
class TMp3Player {
 public:
  static constexpr int kStateStopped = 0;
  static constexpr int kStatePlaying = 1;
  static constexpr int kStateEof = 3;          // the input has been played or written to its end
  static constexpr int kAckOutputClosed = 17;  // OutputClose has closed the output

  TMp3Player();
  ~TMp3Player();
  TMp3Player(const TMp3Player&) = delete;
  TMp3Player& operator=(const TMp3Player&) = delete;

  std::function<void(int state)> OnState;
  std::function<void(int ack)> OnAck;
  std::function<void(const std::string& message)> OnError;

  bool InputOpen(const std::string& path);
  void InputClose();
  // "wav:" + path writes a WAV file; any other name plays on the default device.
  bool OutputOpen(const std::string& name);
  void OutputClose();
  // Decodes on a thread of its own; kStatePlaying now, kStateEof at the end, or
  // OnError when the input holds no MP3 audio or the WAV file does not take a write.
  bool Play();
  void Stop();
  // The errno of the WAV file's write that failed (ENOSPC: the disk is full), as the
  // OnError it caused finds it; 0 for an error of another kind.
  int OutputErrorCode() const { return outputError_; }

 private:
  struct TShared;
  void Run(std::shared_ptr<TShared> shared);
  int outputError_ = 0;
  void Join();
  std::string input_;
  std::string output_;
  bool outputOpen_ = false;
  std::shared_ptr<TShared> shared_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace audio
