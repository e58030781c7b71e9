/*
 * Steps, maximises or resets the level of audio devices and reports the highest result among those
 * it touched; 0 stands for failure as well as for the lowest level. There are two routes:
 * endpoints, whose level is set in decibels, and mixers, whose tree of lines is walked down to
 * each control. StepMicrophoneLevel tries the endpoints and turns to the mixers when nothing above
 * 0 comes back. Work on endpoints runs between Connect and Disconnect of the enumerator.
 */
#include "foundation/AudioEndpoint.h"

#include <algorithm>
#include <cmath>

#include "foundation/MachineIdentity.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

const char* const kEndpointKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\";
const char* const kFxValue = "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},5";
const char* const kRenderValue3 = "{b3f8fa53-0004-438e-9003-51a46e139bfc},3";
const char* const kRenderValue4 = "{b3f8fa53-0004-438e-9003-51a46e139bfc},4";

}  // namespace

float StepLevelDb(int action, float minDb, float maxDb, float stepDb, float level) {
  float s = stepDb;
  // A range of more than 20 device steps is moved by about a twentieth at a time, rounded to whole
  // steps: from -96 to 0 in steps of 1.5 there are 64, 64 / 20 rounds to 3, and one move is 4.5
  // dB. Coarser devices move by their own step.
  if (stepDb > 0 && (maxDb - minDb) / stepDb > 20) s = std::nearbyint((maxDb - minDb) / stepDb / 20) * stepDb;
  float v;
  switch (action) {
    case kLevelDown: v = level - s; break;
    case kLevelUp: v = level + s; break;
    case kLevelMaximum: v = maxDb; break;
    case kLevelMinimum: v = minDb; break;
    default: v = level; break;
  }
  return std::clamp(v, minDb, maxDb);
}

int32_t StepEndpointMasterVolume(audio::TAudioEndpoint& device, int action) {
  if (action > 0) device.SetMute(false);
  float lo, hi, step;
  if (!device.GetVolumeRange(lo, hi, step) || hi <= lo) return 0;
  float level;
  // A level that cannot be read counts as the maximum, so a step down starts from there.
  if (!device.GetMasterLevel(level)) level = hi;
  float v = StepLevelDb(action, lo, hi, step, level);
  device.SetMasterLevel(v);
  return static_cast<int32_t>(rtl::Round(static_cast<double>(v - lo) / static_cast<double>(hi - lo) * 100.0));
}

void DisableEndpointEffects(audio::TAudioEndpoint& device, int flow) {
  if (flow != audio::eRender && flow != audio::eCapture) return;
  std::string id = rtl::LowerCase(device.Id());
  if (id.empty()) return;
  std::string key = std::string(kEndpointKey) + (flow == audio::eCapture ? "Capture\\" : "Render\\") + id;
  // A read that gives -2 is taken as nothing to change, and no value is written then. For
  // rendering, the test of the first value decides for both.
  if (RegReadDword(key + "\\FxProperties", kFxValue, true) != -2) RegWriteDword(key + "\\FxProperties", kFxValue, 1, true);
  if (flow == audio::eRender && RegReadDword(key + "\\Properties", kRenderValue3, true) != -2) {
    RegWriteDword(key + "\\Properties", kRenderValue3, 0, true);
    RegWriteDword(key + "\\Properties", kRenderValue4, 0, true);
  }
}

int32_t ApplyToEndpoint(audio::TAudioEndpoint& device, int flow, int action) {
  if (action == kLevelReset) {
    DisableEndpointEffects(device, flow);
    // The level controls deeper in a device's topology have no counterpart on the
    // mixers here; the endpoint's own level goes to its maximum.
    if (flow == audio::eCapture) StepEndpointMasterVolume(device, kLevelMaximum);
    return 0;
  }
  int32_t r = StepEndpointMasterVolume(device, action);
  if (flow == audio::eCapture) {
    // A step down that lands on 0 percent would look like failure to StepMicrophoneLevel, which
    // would then lower the mixers as well; 1 prevents that. A step up that arrives above 99 is
    // reported as 1 too, so for capture the result is not a plain percentage.
    if (action == kLevelDown) return 1;
    if (action == kLevelUp && r > 99) return 1;
  }
  return r;
}

int32_t ForEachActiveEndpoint(audio::TDeviceEnumerator& enumerator, int flow, int action) {
  int32_t best = 0;
  for (auto& endpoint : enumerator.ActiveEndpoints(static_cast<audio::TDataFlow>(flow)))
    best = std::max(best, ApplyToEndpoint(*endpoint, flow, action));
  return best;
}

int32_t StepEndpointVolume(audio::TDeviceEnumerator* enumerator, int flow, int action) {
  if (!enumerator || !enumerator->Connect()) return 0;
  int32_t r = ForEachActiveEndpoint(*enumerator, flow, action);
  enumerator->Disconnect();
  return r;
}

int32_t StepMixerControl(audio::TMixerControl& control, int action) {
  uint32_t v = 0;
  if (!control.GetValue || !control.GetValue(v)) return 0;
  int32_t result = 0;
  if (control.Maximum == 1) {
    v = control.Minimum;  // a switch (mute, boost) goes off
  } else {
    if (control.Maximum <= control.Minimum) return 0;
    uint32_t range = control.Maximum - control.Minimum;
    switch (action) {
      // The values are unsigned, so the comparison comes before the subtraction to keep it from
      // wrapping. With a minimum of 0 and a range of 65535 a step is 1310, and a step down from
      // 1000 goes to 0. The step up adds in 64 bits to avoid a wrap at the top.
      case kLevelDown: v = v > control.Minimum + range / 50 ? v - range / 50 : control.Minimum; break;
      case kLevelUp: v = std::min<uint64_t>(static_cast<uint64_t>(v) + range / 50, control.Maximum); break;
      case kLevelMinimum: v = control.Minimum; break;
      case kLevelReset:
      case kLevelMaximum: v = control.Maximum; break;
      default: return 0;
    }
    result = static_cast<int32_t>(rtl::Round(static_cast<double>(v - control.Minimum) / range * 100.0));
  }
  if (!control.SetValue || !control.SetValue(v)) return 0;
  return result;
}

int32_t StepMixerLine(audio::TMixerLine& line, int action) {
  int32_t best = 0;
  for (auto& source : line.Sources) best = std::max(best, StepMixerLine(source, action));
  for (auto& control : line.Controls) best = std::max(best, StepMixerControl(control, action));
  return best;
}

int32_t StepMixer(audio::TAudioMixer& mixer, int action) {
  int32_t best = 0;
  for (auto& destination : mixer.Destinations) best = std::max(best, StepMixerLine(destination, action));
  return best;
}

int32_t StepWaveMixerVolume(uint32_t kind, int action, audio::TDeviceEnumerator* enumerator) {
  if (kind != MIXER_OBJECTF_WAVEIN && kind != MIXER_OBJECTF_WAVEOUT) return 0;
  std::unique_ptr<audio::TDeviceEnumerator> own;
  // An enumerator is made here only if the caller gave none; own keeps it alive until the function
  // ends.
  if (!enumerator) {
    own = audio::CreateDeviceEnumerator();
    enumerator = own.get();
  }
  auto flow = kind == MIXER_OBJECTF_WAVEIN ? audio::eCapture : audio::eRender;
  int32_t best = 0;
  for (int i = 0; i < enumerator->MixerCount(flow); ++i) {
    auto mixer = enumerator->OpenMixer(flow, i);
    if (mixer) best = std::max(best, StepMixer(*mixer, action));
  }
  return best;
}

void ResetWaveMixers(audio::TDeviceEnumerator* enumerator) {
  StepWaveMixerVolume(MIXER_OBJECTF_WAVEIN, kLevelReset, enumerator);
  StepWaveMixerVolume(MIXER_OBJECTF_WAVEOUT, kLevelReset, enumerator);
}

int32_t StepMicrophoneLevel(int32_t step) {
  auto enumerator = audio::CreateDeviceEnumerator();
  int32_t r = StepEndpointVolume(enumerator.get(), audio::eCapture, step);
  if (r <= 0) r = StepWaveMixerVolume(MIXER_OBJECTF_WAVEIN, step, enumerator.get());
  return r;
}

}  // namespace vizu
