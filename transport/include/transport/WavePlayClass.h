#pragma once
// The classroom's shared voice player: one wave-out device in the voice format that
// the voices of the room are mixed into. Until a voice is queued it plays silence.
// Open, Close and Reopen run on the main thread; blocks come back on the device's
// thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/Wave.h"

namespace vizu {

class TWavePlayClass {
 public:
  TWavePlayClass();
  ~TWavePlayClass();
  TWavePlayClass(const TWavePlayClass&) = delete;
  TWavePlayClass& operator=(const TWavePlayClass&) = delete;

  // Opens DeviceID and starts both blocks; nothing when already open.
  void Open();
  void Close();
  // Opens on WaveOutDeviceID when that changed or the device is not open.
  void Reopen();
  bool IsOpen() const { return device_ != nullptr; }

  int32_t DeviceID = -1;

  static constexpr int kBlockBytes = 4096;

 private:
  void StartBuffers();
  void BufferDone(audio::TWaveHdr* header);

  std::unique_ptr<audio::TWaveOut> device_;
  std::atomic<audio::TWaveOut*> activeDevice_{nullptr};
  std::atomic<uint8_t> Closing{0};
  std::array<audio::TWaveHdr, 2> Headers{};
  std::array<std::array<char, kBlockBytes>, 2> buffers_{};
};

// The shared player; nullptr until OpenWavePlayer creates it.
extern TWavePlayClass* SharedWavePlayer;
// Creates the shared player on first use and opens it on the chosen wave-out device
// when that changed or it is not open.
void OpenWavePlayer();
// Closes the shared player's device, when there is a player.
void CloseWavePlayer();

}  // namespace vizu
