// The lesson audio export. The ranges come from the book's own records, which a
// damaged or foreign book may set anywhere: every copy is held inside the audio part.
#include "authoring_tools/LessonExport.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/AppGlobals.h"
#include "rtl/Log.h"
#include "rtl/Streams.h"

namespace vizu {

namespace {

constexpr int64_t kHeaderSize = 44;
constexpr int64_t kBlock = 512;

void Put32(char* at, int64_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Copies count bytes from the book at from (a file offset) in steps that end on the
// book's 512-byte audio blocks, never beyond audioEnd; returns the bytes written.
int64_t CopyAudio(rtl::TStream& book, rtl::TStream& out, int64_t from, int64_t count, int64_t audioEnd) {
  from = std::max(from, kHeaderSize);
  const int64_t end = std::min(from + std::max<int64_t>(count, 0), audioEnd);
  std::vector<char> buffer(static_cast<size_t>(kBlock * 16));
  int64_t at = from, written = 0;
  book.SetPosition(at);
  while (at < end) {
    const int64_t blockEnd = kHeaderSize + ((at - kHeaderSize) / kBlock + 16) * kBlock;
    const int64_t step = std::min(blockEnd, end) - at;
    const int64_t got = book.Read(buffer.data(), step);
    if (got <= 0) break;
    out.Write(buffer.data(), got);
    written += got;
    at += got;
  }
  return written;
}

}  // namespace

std::string LessonWavePath(int mode) {
  return ProgramState().DataRoot() + (mode == kLessonWaveBySentence ? "Temp_Mivoa1.wav" : "Temp_Mivoa.wav");
}

int64_t ExtractLessonWave(const TLessonWaveSource& source, int mode, const std::string& target) {
  std::unique_ptr<rtl::TFileStream> book = rtl::TFileStream::TryOpen(source.BookPath, rtl::TFileMode::OpenRead);
  if (!book) return -1;
  char header[kHeaderSize] = {};
  if (book->Read(header, kHeaderSize) != kHeaderSize) return -1;
  uint32_t riffSize = 0;
  std::memcpy(&riffSize, header + 4, 4);
  // The audio ends where the book data begins.
  const int64_t audioEnd = std::min<int64_t>(int64_t{riffSize} + 8, book->Size());
  // Written beside the target and put in its place whole; -1 when any write failed.
  auto out = std::make_unique<rtl::TReplacingFile>(target);
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, int64_t{source.AudioLength} + 36);
  Put32(header + 40, source.AudioLength);
  out->Write(header, kHeaderSize);

  int64_t written = 0;
  if (mode != kLessonWaveBySentence) {
    const int64_t extra = source.AudioStart > 1000 ? 20000 : 0;
    written = CopyAudio(*book, *out, kHeaderSize + source.AudioStart, int64_t{source.AudioLength} + extra, audioEnd);
    return out->Commit() ? written : -1;
  }
  const std::string pause(kBlock, '\0');
  for (const auto& [start, length] : source.Sentences) {
    // The pause follows the speech the book holds, not the length a record claims:
    // a damaged record would otherwise ask for gigabytes of silence.
    const int64_t spoken = CopyAudio(*book, *out, kHeaderSize + start, length, audioEnd);
    written += spoken;
    for (int64_t i = 0; i < spoken / 200; ++i) written += out->Write(pause);
  }
  Put32(header + 4, kHeaderSize + written - 8);
  Put32(header + 40, written);
  out->SetPosition(0);
  out->Write(header, kHeaderSize);
  return out->Commit() ? written : -1;
}

}  // namespace vizu
