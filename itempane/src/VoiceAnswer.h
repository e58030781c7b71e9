#pragma once
// The learner's recording as the hosting page reads it: converted into one file,
// uploaded to the product's file service, and the id the service answers returned.
// The MP3 codec is looked up once, when the pane is made: with it every answer is an
// MP3 ("temp.mp3"), without it a WAV ("temp.wav"); a conversion never changes its
// form halfway, and the encoder is flushed at the end, so no audio is lost. An id is
// kept for the take it came from (its start and end in the recording file): reading
// the answer again without a new take uploads nothing.
#include <cstdint>
#include <functional>
#include <string>

#include "rtl/StringList.h"

namespace vizu {
class TAdvancedwavRec;
}

namespace itempane {

// The id in the file service's reply: what follows "OK" CR LF, else "".
std::string UploadReplyId(const rtl::TStringList& reply);

class TVoiceAnswer {
 public:
  // At the pane's creation: whether the platform has an MP3 encoder.
  void InitVoiceAnswerCodec();
  bool HasMp3Codec() const { return mp3_; }

  // Take `segment` of the recorder (at the engine's rate factor) into fileName;
  // uploadName ends in ".wav" when the file is a WAV. False when the file cannot be
  // written.
  bool ConvertVoiceRecording(vizu::TAdvancedwavRec& recorder, const std::string& fileName, int32_t segment,
                             std::string& uploadName);
  // The takes of recording slot `slot` (1..4) of every sentence with audio, in order.
  bool ConvertFollowReading(vizu::TAdvancedwavRec& recorder, const std::string& fileName, int32_t slot,
                            std::string& uploadName);

  // The answer of a voice item: "" without a take in `segment`.
  std::string GetVoiceAnswer(int32_t segment);
  // The answer of a follow-reading item: converted and uploaded at every read.
  std::string GetFollowReadingAnswer(int32_t slot);

  // Shows "正在转换您的录音" while the answer is made.
  std::function<void(const std::string&)> ShowRecordLabel;

 private:
  class TOutput;
  std::string Upload(const std::string& path, const std::string& uploadName, bool& sent);

  bool mp3_ = false;
  std::string cachedId_;
  int32_t cachedStart_ = -1, cachedEnd_ = -1;
};

}  // namespace itempane
