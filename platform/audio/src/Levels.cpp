/*
 * Offers volume, mute and mixer controls, and a stream of what is being played, over either the
 * virtual card or the ALSA mixers. CreateDeviceEnumerator picks the side from the backend in use
 * and from what the machine has; the enumerator then makes endpoints, mixers and loopback streams
 * on request. The virtual objects keep little more than a direction and act on the shared
 * VirtualAudio(), so they all see one level. The ALSA objects and their control lambdas share
 * ownership of an open mixer handle, because the element pointers they use live inside it.
 */
#include "audio/Levels.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/SoundServer.h"
#include "audio/VirtualAudio.h"

namespace audio {

// ---- the virtual device's levels ----

namespace {

// Keeps only the direction: level and mute live in VirtualAudio(), so a change made here shows at
// once in other endpoints of the same flow and in the mixer controls that TVirtualEnumerator
// builds.
class TVirtualEndpoint : public TAudioEndpoint {
 public:
  explicit TVirtualEndpoint(TDataFlow flow) : flow_(flow) {}
  std::string Id() override { return flow_ == eCapture ? "{virtual-capture}" : "{virtual-render}"; }
  bool SetMute(bool mute) override {
    VirtualAudio().SetMuted(flow_, mute);
    return true;
  }
  bool GetVolumeRange(float& minDb, float& maxDb, float& stepDb) override {
    minDb = TVirtualAudio::kMinDb;
    maxDb = TVirtualAudio::kMaxDb;
    stepDb = TVirtualAudio::kStepDb;
    return true;
  }
  bool GetMasterLevel(float& db) override {
    db = VirtualAudio().LevelDb(flow_);
    return true;
  }
  bool SetMasterLevel(float db) override {
    VirtualAudio().SetLevelDb(flow_, db);
    return true;
  }

 private:
  TDataFlow flow_;
};

// Paces the virtual card's loopback by the clock. last_ is the time up to which sound has been
// read; NextPacketFrames compares it with now, and Read moves it on.
class TVirtualLoopback : public TLoopbackStream {
 public:
  TVirtualLoopback() : format_(VirtualAudio().LoopbackFormat()), last_(std::chrono::steady_clock::now()) {}
  TWaveFormatEx MixFormat() override { return format_; }
  // Answers either one 10 ms packet or 0, not the whole backlog: at 44100 Hz a packet is 441
  // frames, and after 30 ms without a read the caller gets 441 on three rounds of asking and
  // reading. A rate that does not divide evenly is cut down, so 22050 Hz gives 220.
  int NextPacketFrames() override {
    int packet = static_cast<int>(format_.nSamplesPerSec / 100);  // 10 ms
    // A stepped card does not follow real time, so a packet is always on offer and the caller sets
    // the pace.
    if (VirtualAudio().Stepped()) return packet;
    auto now = std::chrono::steady_clock::now();
    double due = std::chrono::duration<double>(now - last_).count() * format_.nSamplesPerSec;
    return due >= packet ? packet : 0;
  }
  int Read(int16_t* frames, int maxFrames) override {
    if (maxFrames <= 0) return 0;
    VirtualAudio().ReadLoopback(frames, static_cast<size_t>(maxFrames));
    // Moves on by the length of the frames read, not to the present: a reader that comes 3 ms late
    // finds its next packet due 3 ms sooner, and the average rate holds. Reading more than was due
    // puts last_ ahead of now, and NextPacketFrames then answers 0 until the clock catches up.
    last_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(maxFrames) / format_.nSamplesPerSec));
    auto now = std::chrono::steady_clock::now();
    // Without this, a reader back from a 2 s pause would find some 200 packets due at once.
    if (now - last_ > std::chrono::milliseconds(500)) last_ = now;  // after a long pause, start afresh
    return maxFrames;
  }

 private:
  TWaveFormatEx format_;
  std::chrono::steady_clock::time_point last_;
};

// What the machine plays, read from the sound server: in the voice's capture format
// (the server converts).
TWaveFormatEx DesktopSoundFormat() { return MakePcmFormat(22050, 1); }

class TVirtualEnumerator : public TDeviceEnumerator {
 public:
  std::vector<std::unique_ptr<TAudioEndpoint>> ActiveEndpoints(TDataFlow flow) override {
    std::vector<std::unique_ptr<TAudioEndpoint>> out;
    out.push_back(std::make_unique<TVirtualEndpoint>(flow));
    return out;
  }
  // The card stands in for the voice's devices, not for the computer: where the
  // session has a sound server, what the computer plays is on its default output's
  // monitor, whichever devices the voice uses. A test's own card keeps its loopback.
  // Asked without starting a server: a card-only machine gets the card's loopback.
  std::unique_ptr<TLoopbackStream> OpenLoopback() override {
    if (!rtl::TInstalled<TVirtualAudio>::Current() && !SoundServerMonitorName().empty())
      if (auto server = OpenSoundServerLoopback(DesktopSoundFormat())) return server;
    // Also reached when the server named a monitor but its stream did not open, so the caller
    // still gets a loopback.
    return std::make_unique<TVirtualLoopback>();
  }
  int MixerCount(TDataFlow) override { return 1; }
  // The lambdas capture only the flow and ask VirtualAudio() at each call, so the controls do not
  // depend on this enumerator staying alive.
  std::unique_ptr<TAudioMixer> OpenMixer(TDataFlow flow, int index) override {
    if (index != 0) return nullptr;
    // One volume control over the same level (0..65535 spread evenly over the dB
    // range) and one mute switch.
    TMixerControl volume;
    volume.Minimum = 0;
    volume.Maximum = 65535;
    volume.GetValue = [flow](uint32_t& v) {
      float db = VirtualAudio().LevelDb(flow);
      // Maps kMinDb to 0 and kMaxDb to 65535, rounding to the nearest: a level halfway between
      // them gives 32767.5, which becomes 32768. The level has to lie within that range for the
      // unsigned result to make sense.
      v = static_cast<uint32_t>(std::lround((db - TVirtualAudio::kMinDb) / (TVirtualAudio::kMaxDb - TVirtualAudio::kMinDb) * 65535.0));
      return true;
    };
    volume.SetValue = [flow](uint32_t v) {
      float db = TVirtualAudio::kMinDb + (TVirtualAudio::kMaxDb - TVirtualAudio::kMinDb) * static_cast<float>(v) / 65535.0f;
      VirtualAudio().SetLevelDb(flow, db);
      return true;
    };
    TMixerControl mute;
    mute.Minimum = 0;
    mute.Maximum = 1;
    mute.GetValue = [flow](uint32_t& v) {
      v = VirtualAudio().Muted(flow) ? 1 : 0;
      return true;
    };
    mute.SetValue = [flow](uint32_t v) {
      VirtualAudio().SetMuted(flow, v != 0);
      return true;
    };
    auto mixer = std::make_unique<TAudioMixer>();
    mixer->Name = flow == eCapture ? "Virtual input" : "Virtual output";
    TMixerLine line;
    line.Name = flow == eCapture ? "Recording" : "Master";
    // The controls sit on the destination line itself; TAlsaEnumerator puts them on the source
    // lines below its destination.
    line.Controls = {volume, mute};
    mixer->Destinations.push_back(std::move(line));
    return mixer;
  }
};

// ---- ALSA ----

struct TAlsaMixer {
  // Owned: closed with the last shared_ptr to this object. Null means that nothing was opened.
  snd_mixer_t* handle = nullptr;
  ~TAlsaMixer() {
    if (handle) snd_mixer_close(handle);
  }
};

// The order matters: a card is attached to the open mixer, the simple element class is registered,
// and only loading then fills in the elements that callers walk. If a step after the opening
// fails, dropping m closes the handle.
std::shared_ptr<TAlsaMixer> OpenAlsaMixer(int card) {
  auto m = std::make_shared<TAlsaMixer>();
  std::string name = "hw:" + std::to_string(card);
  if (snd_mixer_open(&m->handle, 0) < 0) {
    m->handle = nullptr;
    return nullptr;
  }
  if (snd_mixer_attach(m->handle, name.c_str()) < 0 || snd_mixer_selem_register(m->handle, nullptr, nullptr) < 0 ||
      snd_mixer_load(m->handle) < 0)
    return nullptr;
  return m;
}

// snd_card_next takes -1 to begin and sets -1 after the last card. Card numbers may have gaps:
// cards 0 and 2 give {0, 2}, so a position in this list is not a card number.
std::vector<int> AlsaCards() {
  std::vector<int> cards;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) cards.push_back(card);
  return cards;
}

bool HasVolume(snd_mixer_elem_t* e, TDataFlow flow) {
  return flow == eCapture ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e);
}

bool HasSwitch(snd_mixer_elem_t* e, TDataFlow flow) {
  return flow == eCapture ? snd_mixer_selem_has_capture_switch(e) : snd_mixer_selem_has_playback_switch(e);
}

// The element that stands for the endpoint's master level.
snd_mixer_elem_t* MasterElement(snd_mixer_t* h, TDataFlow flow) {
  // The name is the outer loop, so "Master" wins even where "PCM" comes earlier in the mixer. If
  // neither name has a volume for this flow, the first element that has one is taken, and null is
  // returned if there is none.
  const char* preferred[] = {flow == eCapture ? "Capture" : "Master", flow == eCapture ? "Mic" : "PCM"};
  for (const char* want : preferred)
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(h); e; e = snd_mixer_elem_next(e))
      if (HasVolume(e, flow) && std::string(snd_mixer_selem_get_name(e)) == want) return e;
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(h); e; e = snd_mixer_elem_next(e))
    if (HasVolume(e, flow)) return e;
  return nullptr;
}

// Holds the mixer together with the element, since elem_ points into it and would dangle once the
// handle closed.
class TAlsaEndpoint : public TAudioEndpoint {
 public:
  TAlsaEndpoint(std::shared_ptr<TAlsaMixer> mixer, snd_mixer_elem_t* elem, TDataFlow flow, std::string id)
      : mixer_(std::move(mixer)), elem_(elem), flow_(flow), id_(std::move(id)) {}
  std::string Id() override { return id_; }
  bool SetMute(bool mute) override {
    if (!HasSwitch(elem_, flow_)) return true;
    // ALSA's switch is on when sound passes, the reverse of mute.
    int on = mute ? 0 : 1;
    return (flow_ == eCapture ? snd_mixer_selem_set_capture_switch_all(elem_, on)
                              : snd_mixer_selem_set_playback_switch_all(elem_, on)) == 0;
  }
  // ALSA counts in hundredths of a dB. The step is the average over the raw positions: -6400 to 0
  // with raw values 0 to 64 gives -64 dB, 0 dB and a step of 1 dB. An empty dB range is refused; a
  // raw range without steps gives a step of 0.
  bool GetVolumeRange(float& minDb, float& maxDb, float& stepDb) override {
    long lo = 0, hi = 0, rawLo = 0, rawHi = 0;
    int r = flow_ == eCapture ? snd_mixer_selem_get_capture_dB_range(elem_, &lo, &hi)
                              : snd_mixer_selem_get_playback_dB_range(elem_, &lo, &hi);
    int r2 = flow_ == eCapture ? snd_mixer_selem_get_capture_volume_range(elem_, &rawLo, &rawHi)
                               : snd_mixer_selem_get_playback_volume_range(elem_, &rawLo, &rawHi);
    if (r < 0 || r2 < 0 || hi <= lo) return false;
    minDb = static_cast<float>(lo) / 100.0f;
    maxDb = static_cast<float>(hi) / 100.0f;
    stepDb = rawHi > rawLo ? (maxDb - minDb) / static_cast<float>(rawHi - rawLo) : 0.0f;
    return true;
  }
  bool GetMasterLevel(float& db) override {
    long v = 0;
    // The front left channel, which is also ALSA's mono channel, stands for all of them.
    // SetMasterLevel writes every channel, so setting a level evens out any balance.
    int r = flow_ == eCapture ? snd_mixer_selem_get_capture_dB(elem_, SND_MIXER_SCHN_FRONT_LEFT, &v)
                              : snd_mixer_selem_get_playback_dB(elem_, SND_MIXER_SCHN_FRONT_LEFT, &v);
    if (r < 0) return false;
    db = static_cast<float>(v) / 100.0f;
    return true;
  }
  bool SetMasterLevel(float db) override {
    // Rounded, because a float product may fall just short of the whole number, and a plain cast
    // would then lose a hundredth of a dB.
    long v = std::lround(db * 100.0f);
    return (flow_ == eCapture ? snd_mixer_selem_set_capture_dB_all(elem_, v, 0)
                              : snd_mixer_selem_set_playback_dB_all(elem_, v, 0)) == 0;
  }

 private:
  std::shared_ptr<TAlsaMixer> mixer_;
  snd_mixer_elem_t* elem_;
  TDataFlow flow_;
  std::string id_;
};

class TAlsaEnumerator : public TDeviceEnumerator {
 public:
  explicit TAlsaEnumerator(std::vector<int> cards) : cards_(std::move(cards)) {}

  // A card whose mixer does not open, or that has no volume for this flow, is left out. The list
  // can thus be shorter than MixerCount, and a position in it is not an index for OpenMixer.
  std::vector<std::unique_ptr<TAudioEndpoint>> ActiveEndpoints(TDataFlow flow) override {
    std::vector<std::unique_ptr<TAudioEndpoint>> out;
    for (int card : cards_) {
      auto mixer = OpenAlsaMixer(card);
      if (!mixer) continue;
      snd_mixer_elem_t* e = MasterElement(mixer->handle, flow);
      if (!e) continue;
      char* name = nullptr;
      std::string id = "{alsa-";
      id += std::to_string(card);
      // ALSA allocates the name and leaves the caller to free it. Card 1 named "USB Audio" becomes
      // "{alsa-1-USB Audio}", and without a name "{alsa-1}".
      if (snd_card_get_name(card, &name) == 0 && name) {
        id += '-';
        id += name;
        free(name);
      }
      id += "}";
      out.push_back(std::make_unique<TAlsaEndpoint>(mixer, e, flow, id));
    }
    return out;
  }

  // Desktop sound is not offered by the ALSA mixer: the sound server has it.
  std::unique_ptr<TLoopbackStream> OpenLoopback() override { return nullptr; }

  // Counts the cards found at creation, whatever the flow; OpenMixer can still return null for one
  // of them if its mixer does not open.
  int MixerCount(TDataFlow) override { return static_cast<int>(cards_.size()); }

  std::unique_ptr<TAudioMixer> OpenMixer(TDataFlow flow, int index) override {
    if (index < 0 || index >= static_cast<int>(cards_.size())) return nullptr;
    auto mixer = OpenAlsaMixer(cards_[index]);
    if (!mixer) return nullptr;
    auto out = std::make_unique<TAudioMixer>();
    out->Name = "hw:" + std::to_string(cards_[index]);
    TMixerLine destination;
    destination.Name = flow == eCapture ? "Capture" : "Playback";
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer->handle); e; e = snd_mixer_elem_next(e)) {
      if (!HasVolume(e, flow) && !HasSwitch(e, flow)) continue;
      TMixerLine line;
      line.Name = snd_mixer_selem_get_name(e);
      if (HasVolume(e, flow)) {
        long lo = 0, hi = 0;
        if ((flow == eCapture ? snd_mixer_selem_get_capture_volume_range(e, &lo, &hi)
                              : snd_mixer_selem_get_playback_volume_range(e, &lo, &hi)) == 0 && hi > lo) {
          TMixerControl c;
          c.Minimum = 0;
          // The control counts from 0 while the raw range may start elsewhere: raw -10 to 54
          // becomes 0 to 64, and both lambdas shift by lo.
          c.Maximum = static_cast<uint32_t>(hi - lo);
          // The captured shared_ptr keeps the handle open, and e valid, for as long as a copy of
          // the control exists.
          c.GetValue = [mixer, e, flow, lo](uint32_t& v) {
            long raw = 0;
            int r = flow == eCapture ? snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &raw)
                                     : snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &raw);
            // A failed read leaves raw at 0, which can lie below lo; the clamp keeps the
            // difference from wrapping to a huge unsigned number.
            v = static_cast<uint32_t>(std::max(raw - lo, 0L));
            return r == 0;
          };
          c.SetValue = [mixer, e, flow, lo](uint32_t v) {
            long raw = lo + static_cast<long>(v);
            return (flow == eCapture ? snd_mixer_selem_set_capture_volume_all(e, raw)
                                     : snd_mixer_selem_set_playback_volume_all(e, raw)) == 0;
          };
          line.Controls.push_back(std::move(c));
        }
      }
      if (HasSwitch(e, flow)) {
        // ALSA's switch is "on"; the control is "muted", as a mute control counts.
        TMixerControl c;
        c.Minimum = 0;
        c.Maximum = 1;
        c.GetValue = [mixer, e, flow](uint32_t& v) {
          int on = 0;
          int r = flow == eCapture ? snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on)
                                   : snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on);
          v = on ? 0 : 1;
          return r == 0;
        };
        c.SetValue = [mixer, e, flow](uint32_t v) {
          int on = v ? 0 : 1;
          return (flow == eCapture ? snd_mixer_selem_set_capture_switch_all(e, on)
                                   : snd_mixer_selem_set_playback_switch_all(e, on)) == 0;
        };
        line.Controls.push_back(std::move(c));
      }
      destination.Sources.push_back(std::move(line));
    }
    out->Destinations.push_back(std::move(destination));
    return out;
  }

 private:
  std::vector<int> cards_;
};

}  // namespace

std::unique_ptr<TDeviceEnumerator> CreateVirtualDeviceEnumerator() { return std::make_unique<TVirtualEnumerator>(); }

std::unique_ptr<TDeviceEnumerator> CreateAlsaDeviceEnumerator() {
  auto cards = AlsaCards();
  // Null rather than an empty enumerator, so that CreateDeviceEnumerator can go on to the sound
  // server.
  if (cards.empty()) return nullptr;
  return std::make_unique<TAlsaEnumerator>(std::move(cards));
}

// Tries the cards' mixers first, then a sound server alone, then the virtual card, which also
// serves the Hardware backend when neither of the others is there.
std::unique_ptr<TDeviceEnumerator> CreateDeviceEnumerator() {
  if (Backend() == TAudioBackend::Hardware) {
    // What the machine plays comes from the sound server's monitor; levels stay on
    // the card's own mixer.
    if (auto alsa = CreateAlsaDeviceEnumerator()) return WithSoundServerLoopback(std::move(alsa), DesktopSoundFormat());
    if (SoundServerAnswers()) return WithSoundServerLoopback(nullptr, DesktopSoundFormat());
  }
  return CreateVirtualDeviceEnumerator();
}

}  // namespace audio
