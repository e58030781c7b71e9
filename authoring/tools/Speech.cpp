/*
 * Turns text into raw samples by passing files between child processes: Speak writes the text, has
 * Run start the synthesiser and then the converter, and ReadMonoWav checks and loads the result.
 */
#include "Speech.h"

#include <sys/wait.h>
#include <unistd.h>

#include "audio/WavFile.h"
#include "rtl/Streams.h"

namespace vizu::tools {

bool Run(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit ends the child without flushing stdio buffers copied
    // from the parent, and 127 makes Run return false.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ReadMonoWav(const std::string& path, int rate, std::string& samples) {
  audio::TWaveFormatEx format;
  if (!audio::ReadWavFile(path, format, samples)) return false;
  if (format.wFormatTag != 1 || format.nSamplesPerSec != static_cast<uint32_t>(rate) || format.nChannels != 1 ||
      format.wBitsPerSample != 16)
    return false;
  // Drops an odd last byte to keep whole 16-bit samples: 7 bytes become 6, and 1 becomes 0, which
  // fails.
  samples.resize(samples.size() & ~size_t{1});
  return !samples.empty();
}

// The files stay in folder, and a later call with the same stem overwrites them.
bool Speak(const std::string& folder, const std::string& stem, const std::string& voice, const std::string& text,
           int rate, std::string& samples) {
  const std::string textFile = folder + "/" + stem + ".txt";
  const std::string raw = folder + "/" + stem + "-espeak.wav";
  const std::string wav = folder + "/" + stem + ".wav";
  if (!rtl::WriteFileBytes(textFile, text)) return false;
  if (!Run({"espeak-ng", "-v", voice, "-s", "140", "-f", textFile, "-w", raw})) return false;
  if (!Run({"sox", "-R", raw, "-r", std::to_string(rate), "-c", "1", "-b", "16", "-e", "signed-integer", wav})) return false;
  return ReadMonoWav(wav, rate, samples);
}

}  // namespace vizu::tools
