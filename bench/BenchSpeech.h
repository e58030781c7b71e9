/*
 * Builds the speech input for benches by running external programs and joining their output in
 * memory. The constructor does all the work: for each voice it has the text spoken, resampled,
 * read back and checked, then appends the samples to one buffer, from which it writes a full file
 * and a one-second file. The first failure stops it with a message in error, so callers check that
 * before using the rest. StretchCpu then times a reference tool on a chosen input file.
 */
#pragma once
// Real speech for the benches: one text spoken by espeak-ng in three voices, made
// into one 16-bit mono WAVE file at the bench's rate by sox when the bench starts.
#include <filesystem>
#include <string>

#include "BenchClocks.h"
#include "audio/WavFile.h"
#include "rtl/Streams.h"

namespace bench {

inline const char* const kSpeechText =
    "The library opens at nine o'clock every morning, and the students come early to find a quiet place "
    "to read. Some of them bring their own books, and others borrow books from the long shelves near the "
    "windows. Anna likes the shelves about animals and the sea. Li Ming prefers stories about old cities "
    "and the people who built them. When the bell rings at noon, they go to the small shop near the school "
    "and buy bread and milk. In the afternoon they practise speaking English together, one reading a "
    "sentence aloud and the other repeating it slowly, then quickly, until both can say it without looking "
    "at the page. On Fridays their teacher brings a short film, and after it everyone tells the story again "
    "in their own words. Mister Brown says that listening every day matters more than listening for a long "
    "time once a week. He asks them to write down five new words each evening and to use them the next day "
    "in a question. Anna once asked him why English spelling is so strange. He laughed and told her that the "
    "language borrowed words from many others over a thousand years, and kept their old spellings while the "
    "sounds kept changing. Li Ming thought about this for a while and said that his own language also has "
    "characters whose sounds have changed, so perhaps every language carries its history in the way it is "
    "written. The teacher agreed, and for homework he asked them to find three words with a surprising story.";
// Each voice speaks the whole text, and the recordings follow one another in this order.
inline const char* const kSpeechVoices[] = {"en-us", "en-us+m3", "en-us+f3"};

struct TSpeech {
  std::string dir;
  std::string wav;   // the whole speech
  std::string cut;   // its first second, for a reference tool's start-up
  std::string pcm;   // the samples
  int rate = 0;
  double seconds = 0;
  // Empty on success. Once set, seconds is still 0, wav and cut have not been written by this run,
  // and pcm may hold the voices already finished.
  std::string error;

  // The folder must end with a separator, since file names are appended to it directly.
  TSpeech(const std::string& folder, int sampleRate) : dir(folder), wav(folder + "speech.wav"),
                                                       cut(folder + "speech-1s.wav"), rate(sampleRate) {
    std::filesystem::create_directories(dir);
    rtl::WriteFileBytes(dir + "text.txt", kSpeechText);
    for (const char* voice : kSpeechVoices) {
      const std::string spoken = dir + "espeak.wav", resampled = dir + "voice.wav";
      // Both files are overwritten for each voice, so the samples must be read back before the
      // next one starts.
      if (!Spawn({"espeak-ng", "-v", voice, "-s", "140", "-f", dir + "text.txt", "-w", spoken}) ||
          !Spawn({"sox", spoken, "-r", std::to_string(rate), "-c", "1", "-b", "16", "-e", "signed-integer",
                  resampled})) {
        error = "espeak-ng and sox are needed";
        return;
      }
      audio::TWaveFormatEx format;
      std::string samples;
      if (!audio::ReadWavFile(resampled, format, samples) ||
          format.nSamplesPerSec != static_cast<uint32_t>(rate) || format.nChannels != 1) {
        error = "the spoken text did not read back as mono at the bench's rate";
        return;
      }
      // Drops an odd trailing byte, so the next voice starts on a whole 16-bit sample: 7 bytes
      // become 6.
      pcm += samples.substr(0, samples.size() & ~size_t{1});
    }
    // Two bytes a sample, one channel: at 22050 Hz, 88200 bytes are 2 seconds.
    seconds = static_cast<double>(pcm.size()) / (2.0 * rate);
    audio::WriteWavFile(wav, audio::MakePcmFormat(rate), pcm);
    // substr stops at the end of the data, so speech shorter than a second is written whole.
    audio::WriteWavFile(cut, audio::MakePcmFormat(rate), pcm.substr(0, 2 * static_cast<size_t>(rate)));
  }

  // soundstretch's CPU for `runs` calls on one input, as the children's usage.
  double StretchCpu(const std::string& input, double percent, int runs, bool& ok) const {
    const std::string out = dir + "stretched.wav";
    const double c0 = ChildCpuSeconds();
    // Spawn comes before && ok so that every run takes place even after a failure. ok is only ever
    // cleared here, so the caller sets it to true first.
    for (int i = 0; i < runs; ++i) ok = Spawn({"soundstretch", input, out, "-tempo=" + std::to_string(percent)}) && ok;
    return ChildCpuSeconds() - c0;
  }
};

}  // namespace bench
