#pragma once
// One MP3 file through a new instance of the MP3 encoder control, with the calls
// every encoder of the voice engine makes: no overwrite question, the PCM format,
// then VBR 0.25, ABR 80000 and CBR 80000, of which the last decides (constant
// 80 kbit/s). The instance is freed when the file is closed.
#include <cstdint>
#include <memory>
#include <string>

namespace qormp3 {
class TQorMP3Encoder;
}

namespace vizu {

class TMp3Out {
 public:
  TMp3Out();
  ~TMp3Out();  // closes a file still open
  TMp3Out(const TMp3Out&) = delete;
  TMp3Out& operator=(const TMp3Out&) = delete;

  bool Open(const std::string& fileName, int32_t channels, int32_t samplesPerSec, int32_t bitsPerSample);
  // False once any call has failed; nothing more is written then.
  bool Write(const void* data, int32_t count);
  // True when every call succeeded: the file is complete.
  bool Close();

 private:
  std::unique_ptr<qormp3::TQorMP3Encoder> encoder_;
  bool ok_ = false;
};

}  // namespace vizu
