// The classroom's media coding against the reference tools, in CPU seconds per
// second of media:
// - voice: the compressor (22050 Hz capture blocks to MP3 through libmp3lame and to
//   AAC through the codec library, 22050 Hz mono at 32 kbit/s) against the ffmpeg
//   command line on the same speech (over six minutes of it) with the same codec,
//   rate, bit rate and, for MP3, no bit reservoir;
// - video: the compressor (320x240 24-bit pictures of the virtual camera to H.264,
//   15 fps, quantiser 28, preset fast, zero latency and fast decode, a key frame
//   every 60) against ffmpeg with libx264 and those settings on the same pictures;
// - frame scaling: ScaleBitmap against libswscale's area scaler on the same
//   pictures, in this process.
// The tools' start-up is taken off by running them on one second of the same media
// and subtracting; each figure is the least of several runs. Ratios are project /
// reference, lower is better.
// Run: MediaCodingBench
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "BenchClocks.h"
#include "audio/WavFile.h"
#include "media/AudioComp.h"
#include "media/CodecSetUp.h"
#include "media/ScaleBitmap.h"
#include "media/VideoCompress.h"
#include "rtl/DateTime.h"
#include "rtl/Installed.h"
#include "video/Camera.h"

namespace {

constexpr int kRuns = 3;
constexpr int kFps = 15;
const std::string kDir = "/tmp/vizu-media-bench/";

double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double ToolCpu(const std::vector<std::string>& args) {
  rusage ru{};
  if (!bench::Spawn(args, &ru)) {
    std::fprintf(stderr, "failed: %s\n", args.front().c_str());
    return -1;
  }
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The tool's CPU for the whole input less its CPU for the first second.
double ToolCpuPerSecond(const std::vector<std::string>& full, const std::vector<std::string>& second, double seconds) {
  std::vector<double> runs;
  for (int r = 0; r < kRuns; ++r) runs.push_back((ToolCpu(full) - ToolCpu(second)) / (seconds - 1));
  return Least(runs);
}

double VoiceCpuPerSecond(const std::string& pcm, int32_t codec) {
  std::vector<double> runs;
  std::string block(4096, '\0');
  for (int r = 0; r < kRuns; ++r) {
    const double c0 = bench::ProcessCpuSeconds();
    vizu::TAudioCompClass comp;
    comp.OpenStream({1, 22050, 1152, codec, 32000});
    size_t bytes = 0;
    for (size_t at = 0; at + 4096 <= pcm.size(); at += 4096) {
      block.assign(pcm, at, 4096);
      audio::TWaveHdr h;
      h.lpData = block.data();
      h.dwBufferLength = 4096;
      comp.AddPCM(h);
      for (int i = 0; i <= comp.OutIndex; ++i) bytes += comp.Items[i].Used;
      comp.ClearOutput();
    }
    runs.push_back((bench::ProcessCpuSeconds() - c0) / (pcm.size() / 2.0 / 22050));
    if (bytes == 0) std::fprintf(stderr, "no output\n");
  }
  return Least(runs);
}

// Pictures of the virtual camera: bottom-up as the camera gives them, and top-down
// in a raw file for the tool.
std::vector<std::string> CameraPictures(int frames, const std::string& file, const std::string& firstSecond) {
  std::vector<std::string> pictures;
  std::ofstream all(file, std::ios::binary), one(firstSecond, std::ios::binary);
  const int stride = 320 * 3;
  for (int n = 0; n < frames; ++n) {
    std::string p(320 * 240 * 3, '\0');
    video::TVirtualCameras::Paint(reinterpret_cast<uint8_t*>(p.data()), 320, 240, static_cast<uint32_t>(n));
    std::string flipped(p.size(), '\0');
    for (int y = 0; y < 240; ++y) flipped.replace(static_cast<size_t>(y) * stride, stride, p, (239 - y) * stride, stride);
    all << flipped;
    if (n < kFps) one << flipped;
    pictures.push_back(std::move(p));
  }
  return pictures;
}

// A clock that moves one frame on with each call, so that no picture is skipped.
class TFrameClock : public rtl::IClock {
 public:
  rtl::TDateTime Now() override { return t_ += 1.0 / kFps / 86400.0 * 1.01; }

 private:
  rtl::TDateTime t_ = 46000;
};

double VideoCpuPerSecond(const std::vector<std::string>& pictures) {
  TFrameClock clock;
  rtl::TInstallScope<rtl::IClock> useClock(clock);
  std::vector<double> runs;
  vizu::TFrameFormat format;
  vizu::BuildFrameFormat(0, 320, 240, format);
  vizu::TVideoCompressInfo info{vizu::kVideoCodecH264, 320, 240, 60, 28, kFps, 0, 0, "fast"};
  for (int r = 0; r < kRuns; ++r) {
    const double c0 = bench::ProcessCpuSeconds();
    vizu::TVideoCompress comp;
    comp.Open(format, info, false);
    vizu::TFrameBuffer frame;
    size_t coded = 0;
    for (const std::string& p : pictures) {
      frame.Data = reinterpret_cast<uint8_t*>(const_cast<char*>(p.data()));
      frame.Size = frame.Length = static_cast<int32_t>(p.size());
      comp.CompressFrame(&frame, false);
      coded += comp.LastSize > 0;
    }
    runs.push_back((bench::ProcessCpuSeconds() - c0) / (static_cast<double>(pictures.size()) / kFps));
    if (coded != pictures.size()) std::fprintf(stderr, "coded %zu of %zu\n", coded, pictures.size());
  }
  return Least(runs);
}

// Microseconds per picture of 320x240 to 160x120: ours and the area scaler's.
void ScaleFigures(const std::vector<std::string>& pictures, double& own, double& reference) {
  vizu::TBitmap24 src, dst;
  src.SetSize(320, 240);
  vizu::TBmpScaleInfo info;
  info.DstW = 160;
  info.DstH = 120;
  std::vector<double> ours, theirs;
  SwsContext* sws = sws_getContext(320, 240, AV_PIX_FMT_BGR24, 160, 120, AV_PIX_FMT_BGR24, SWS_AREA, nullptr, nullptr,
                                   nullptr);
  std::vector<uint8_t> out(160 * 120 * 3);
  const int rounds = 20;
  for (int r = 0; r < kRuns; ++r) {
    double t0 = bench::ProcessCpuSeconds();
    for (int k = 0; k < rounds; ++k)
      for (const std::string& p : pictures) {
        std::copy(p.begin(), p.end(), src.Bits.begin());  // the rows as a bitmap holds them
        ScaleBitmap(src, dst, info);
      }
    ours.push_back((bench::ProcessCpuSeconds() - t0) * 1e6 / (rounds * pictures.size()));
    t0 = bench::ProcessCpuSeconds();
    for (int k = 0; k < rounds; ++k)
      for (const std::string& p : pictures) {
        std::copy(p.begin(), p.end(), src.Bits.begin());
        const uint8_t* in[1] = {src.Bits.data()};
        const int inStride[1] = {320 * 3};
        uint8_t* o[1] = {out.data()};
        const int oStride[1] = {160 * 3};
        sws_scale(sws, in, inStride, 0, 240, o, oStride);
      }
    theirs.push_back((bench::ProcessCpuSeconds() - t0) * 1e6 / (rounds * pictures.size()));
  }
  sws_freeContext(sws);
  own = Least(ours);
  reference = Least(theirs);
}

}  // namespace

int main() {
  vizu::CodecSetUp();
  std::filesystem::create_directories(kDir);
  const std::string text = kDir + "speech.txt", wav = kDir + "speech.wav";
  {
    std::ofstream t(text);
    // Over six minutes: on a minute or so the tool's start-up, taken off as its first
    // second's cost, is as large as what is left and the ratio swings.
    for (int i = 0; i < 30; ++i)
      t << "Every morning Anna takes the early bus to the city library. She sits by the window, opens her notebook "
           "and listens to the lesson of the day. The speaker reads a sentence, pauses, and she repeats it aloud. ";
  }
  if (!bench::Spawn({"espeak-ng", "-s", "160", "-f", text, "-w", wav})) {
    std::fprintf(stderr, "espeak-ng is needed\n");
    return 1;
  }
  audio::TWaveFormatEx format;
  std::string pcm;
  if (!audio::ReadWavFile(wav, format, pcm) || format.nSamplesPerSec != 22050 || format.nChannels != 1) return 1;
  const std::string raw = kDir + "speech.raw", rawSecond = kDir + "second.raw";
  std::ofstream(raw, std::ios::binary) << pcm;
  std::ofstream(rawSecond, std::ios::binary) << pcm.substr(0, 44100);
  const double voiceSeconds = pcm.size() / 2.0 / 22050;

  auto ffVoice = [&](const std::string& input, const std::string& codec) {
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "s16le", "-ar", "22050", "-ac",
                                  "1", "-i", input, "-c:a", codec, "-b:a", "32k"};
    // The compressor codes each frame without the bit reservoir, so that it leaves at once.
    if (codec == "libmp3lame") args.insert(args.end(), {"-reservoir", "0"});
    args.insert(args.end(), {"-f", "null", "-y", "/dev/null"});
    return args;
  };
  std::printf("voice: %.1f s of speech, 22050 Hz mono, 32 kbit/s\n", voiceSeconds);
  for (const auto& [name, id, tool] : {std::tuple{"MP3", vizu::kCodecIdMp3, "libmp3lame"},
                                       std::tuple{"AAC", int32_t{0x15002}, "aac"}}) {
    const double own = VoiceCpuPerSecond(pcm, id);
    const double ref = ToolCpuPerSecond(ffVoice(raw, tool), ffVoice(rawSecond, tool), voiceSeconds);
    std::printf("voice %s: project %.5f CPU s per media s, ffmpeg %.5f; project / reference %.2f (lower is better)\n",
                name, own, ref, own / ref);
  }

  const int frames = 20 * kFps;
  const std::string video = kDir + "camera.rgb", videoSecond = kDir + "camera-second.rgb";
  const std::vector<std::string> pictures = CameraPictures(frames, video, videoSecond);
  auto ffVideo = [&](const std::string& input) {
    return std::vector<std::string>{"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "bgr24",
                                    "-s", "320x240", "-r", std::to_string(kFps), "-i", input, "-sws_flags", "neighbor",
                                    "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "fast", "-tune",
                                    "zerolatency,fastdecode", "-qp", "28", "-g", "60", "-f", "null", "-y", "/dev/null"};
  };
  const double ownVideo = VideoCpuPerSecond(pictures);
  const double refVideo = ToolCpuPerSecond(ffVideo(video), ffVideo(videoSecond), frames / double(kFps));
  std::printf("video H.264 320x240 %d fps: project %.4f CPU s per media s, ffmpeg %.4f; project / reference %.2f "
              "(lower is better)\n",
              kFps, ownVideo, refVideo, ownVideo / refVideo);

  double ownScale = 0, refScale = 0;
  ScaleFigures(pictures, ownScale, refScale);
  std::printf("ScaleBitmap 320x240 -> 160x120: project %.1f us per picture, libswscale area %.1f; project / reference "
              "%.2f (lower is better)\n",
              ownScale, refScale, ownScale / refScale);
  return 0;
}
