// The score service's replies: the upload reply that names the file to score, and
// the score reply with its alignment lines against a table of sentences.
#include "FuzzTarget.h"
#include "voice/VizuVoiceControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto reply = vizu::fuzz::Bytes(data, size);
  vizu::ReadScoreUploadReply(reply);
  vizu::TScoreReplyState state;
  for (int k = 1; k <= 20; ++k) state.ScoreTable[k].SentenceId = static_cast<uint16_t>(10 + k);
  state.ScoreTable[vizu::kScoreTableSize].SentenceId = 65535;
  vizu::ReadScoreReply(reply, state);
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  vizu::fuzz::WriteSeed(dir, "upload.txt",
                        "{\"code\":5}\r\n{\"code\":0,\"desc\":\"http://files.example/up/a b.mp3?v=1&w=2\"}\r\n");
  vizu::fuzz::WriteSeed(dir, "score.txt",
                        "state=0\r\neng=Hello world\r\nscore=60\r\nalign=3\r\nsents=0\r\n70,so\r\n"
                        "sents=12\r\n50,hello\r\n40,world\r\nsents=30\r\n90,again\r\n");
}
