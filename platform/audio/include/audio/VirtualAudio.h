#pragma once
// The virtual sound card: wave-out devices consume what they are given at the
// format's real rate into memory, wave-in devices produce input from a WAV file, a
// generator or silence. The program uses it on machines without sound hardware
// (VIZU_AUDIO=virtual; VIZU_AUDIO_INPUT names the microphone: a WAV file path,
// "loop:<path>" for a file repeated without end, "tone:<hz>" or "silence"; VIZU_AUDIO_DEVICES the number of numbered devices of
// each direction, 1 when unset). Device ids 0 .. count - 1 are the numbered devices,
// -1 (the mapper) stands for device 0; each wave-in device has a microphone of its
// own, each opened wave-out device its own played memory. VIZU_AUDIO_SPEED runs the
// clock-driven devices that many times faster than real time (1 when unset), for a
// walk through the real program that would otherwise wait out every sentence.
// VIZU_AUDIO_OUTPUT names the card's tape (below), for a walk that must know what the
// program played and when. A test installs its own for its scope
// (rtl::TInstallScope<TVirtualAudio>), which also makes the virtual backend the one
// devices open on, and switches it to stepped mode, where a device does nothing
// until the test steps it block by block, so no test waits for real time.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/Wave.h"
#include "rtl/Installed.h"

namespace audio {

// Produces `frames` frames of 16-bit samples (interleaved by channel) in `format`.
class TInputSource {
 public:
  virtual ~TInputSource() = default;
  virtual void Read(int16_t* samples, size_t frames, const TWaveFormatEx& format) = 0;
};

std::shared_ptr<TInputSource> MakeSilenceSource();
std::shared_ptr<TInputSource> MakeToneSource(double hz, int amplitude);
// Mono samples at `rate`, brought to the device's rate and channels as they are read;
// silence after the end unless `loop`.
std::shared_ptr<TInputSource> MakeSampleSource(std::vector<int16_t> samples, uint32_t rate, bool loop = false);
// A 16-bit PCM WAV file (channels averaged); nullptr when it cannot be read.
std::shared_ptr<TInputSource> MakeWavSource(const std::string& path, bool loop = false);
std::shared_ptr<TInputSource> MakeFunctionSource(
    std::function<void(int16_t* samples, size_t frames, const TWaveFormatEx& format)> fn);
// "silence", "tone:<hz>", "loop:<WAV path>" or a WAV file path; nullptr when it
// cannot be used.
std::shared_ptr<TInputSource> ParseInputSource(const std::string& text);

namespace detail {
struct TVirtualState;
class TCardTape;
}

// One opened virtual device, as a test sees it.
class TVirtualDevice {
 public:
  explicit TVirtualDevice(std::shared_ptr<detail::TVirtualState> state) : state_(std::move(state)) {}
  bool IsInput() const;
  // The id it was opened with (-1 for the mapper) and the numbered device that is.
  int DeviceId() const;
  int Number() const;
  TWaveFormatEx Format() const;
  bool Closed() const;
  bool Paused() const;
  size_t Queued() const;
  // Stepped devices: lets the device finish up to `blocks` queued buffers, one after
  // the other, and returns when their callbacks have returned; the count finished.
  int Step(int blocks = 1);
  // Output devices: every byte consumed so far (kept while KeepPlayed is on).
  std::string Played() const;
  void ClearPlayed();
  // What was consumed since the last take (or clear), handed over and forgotten: a
  // reader that follows a long run holds no more than it has yet to read.
  std::string TakePlayed();

 private:
  std::shared_ptr<detail::TVirtualState> state_;
};

// The virtual sound card's settings and devices. One is installed at a time
// (rtl::TInstalled); starts clock-driven, nothing kept, silence as input and
// loopback, levels at maximum, no devices opened.
class TVirtualAudio {
 public:
  TVirtualAudio();
  TVirtualAudio(const TVirtualAudio&) = delete;
  TVirtualAudio& operator=(const TVirtualAudio&) = delete;
  // The program's own, used while none is installed.
  static TVirtualAudio& Default();

  // Devices opened from now on wait for Step instead of following the clock.
  void SetStepped(bool on);
  bool Stepped();
  void SetKeepPlayed(bool on);
  bool KeepPlayed();
  // How many times faster than real time clock-driven devices opened from now on run.
  double Speed();
  void SetSpeed(double speed);

  // The card's tape: a 16-bit stereo WAV file at kTapeRate whose left channel is what
  // the clock-driven wave-out devices play (mixed) and whose right channel is what the
  // microphones give the program, each where it happened on one timeline; the file's
  // LIST chunk says in its ICRD when the timeline starts (UTC, to the microsecond), so
  // the tapes of several programs can be laid side by side. Written as the card runs,
  // no more than about half a second behind; whole once the card's devices have
  // closed. Devices opened from now on are taped; an empty path tapes nothing.
  static constexpr uint32_t kTapeRate = 16000;
  void SetTapeFile(const std::string& path);

  // How many numbered devices each direction has (at least 1, at most kMaxDevices).
  static constexpr int kMaxDevices = 128;
  int DeviceCount();
  void SetDeviceCount(int count);
  // "Virtual input" / "Virtual output" while there is one device, else numbered from
  // 1 ("Virtual input 2" is device 1); empty for an id the card does not have.
  std::string DeviceName(bool input, int deviceId);
  // The numbered device an id opens (the mapper: device 0); -1 when there is none.
  int DeviceNumber(int deviceId);

  // The microphone of every virtual wave-in device (read as the device runs); drops
  // the microphones given to single devices.
  void SetInputSource(std::shared_ptr<TInputSource> source);
  // The microphone of one numbered device (the mapper: device 0).
  void SetInputSource(int deviceId, std::shared_ptr<TInputSource> source);
  // What the computer plays, as the loopback capture sees it: a source and its mix format.
  void SetLoopbackSource(std::shared_ptr<TInputSource> source, uint32_t rate, uint16_t channels);

  // Devices opened on this one, oldest first.
  std::vector<TVirtualDevice> Devices();
  // The newest open (or, failing that, newest) output or input device; empty when none.
  std::shared_ptr<TVirtualDevice> LastOutput();
  std::shared_ptr<TVirtualDevice> LastInput();
  // The same among the devices opened on one numbered device.
  std::shared_ptr<TVirtualDevice> LastOutput(int number);
  std::shared_ptr<TVirtualDevice> LastInput(int number);

  // The virtual levels: one capture and one render level in dB, with a mute each.
  static constexpr float kMinDb = -48.0f;
  static constexpr float kMaxDb = 0.0f;
  static constexpr float kStepDb = 1.5f;
  float LevelDb(int flow);  // flow 0 render, 1 capture
  void SetLevelDb(int flow, float db);
  bool Muted(int flow);
  void SetMuted(int flow, bool muted);
  // Linear factor applied to the virtual microphone.
  float CaptureGain();

  // For the backend.
  void Register(std::shared_ptr<detail::TVirtualState> state);
  void ReadInput(int number, int16_t* samples, size_t frames, const TWaveFormatEx& format);
  void ReadInput(int16_t* samples, size_t frames, const TWaveFormatEx& format) { ReadInput(0, samples, frames, format); }
  void ReadLoopback(int16_t* samples, size_t frames);
  TWaveFormatEx LoopbackFormat();
  std::shared_ptr<detail::TCardTape> Tape();

 private:
  std::mutex mutex_;
  bool stepped_ = false;
  bool keepPlayed_ = false;
  double speed_ = 1.0;
  int deviceCount_ = 1;
  std::shared_ptr<TInputSource> input_;
  std::map<int, std::shared_ptr<TInputSource>> deviceInputs_;
  std::shared_ptr<TInputSource> loopback_;
  TWaveFormatEx loopbackFormat_;
  float levelDb_[2] = {0.0f, 0.0f};
  bool muted_[2] = {false, false};
  std::vector<std::shared_ptr<detail::TVirtualState>> devices_;
  std::shared_ptr<detail::TCardTape> tape_;
};

// The installed virtual sound card, else the program's own.
inline TVirtualAudio& VirtualAudio() { return rtl::TInstalled<TVirtualAudio>::Get(); }

}  // namespace audio
