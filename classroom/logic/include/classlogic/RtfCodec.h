#pragma once
// The chat's rich text: what a transcript or a compose box holds travels and is kept
// as RTF in code page 936. The toolkit reads no RTF, so the text is carried here as
// runs of GBK bytes with their look, and turned into RTF and back by this codec.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vizu {

// One stretch of text that looks the same. A paragraph end is "\r\n" inside Text,
// so positions counted on the runs are the transcript's own (a double-byte
// character counts two, a paragraph end two).
struct TRtfRun {
  std::string Text;                     // GBK
  std::string Font = "Times New Roman"; // GBK face name
  int32_t Color = -1;                   // the platform's 0x00BBGGRR, -1 for the default
  int Size = 10;                        // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;

  bool SameLook(const TRtfRun& o) const {
    return Font == o.Font && Color == o.Color && Size == o.Size && Bold == o.Bold && Italic == o.Italic &&
           Underline == o.Underline;
  }
  bool operator==(const TRtfRun&) const = default;
};

using TRtfRuns = std::vector<TRtfRun>;

class RtfCodec {
 public:
  // The RTF of the runs: a font and a colour table of what the runs use, every byte
  // above 0x7F as \'xx, so a GBK text of any characters survives any reader.
  static std::string Write(const TRtfRuns& Runs);

  // The runs of an RTF text. \'xx pairs give GBK bytes, \uN the GBK of that
  // character ('?' when GBK has none), control words we do not know and the
  // destinations that hold no text are skipped. A text that ends early (a body cut
  // in the middle of an escape or a character) reads up to the cut.
  static TRtfRuns Read(std::string_view Rtf);

  // The runs' texts one after the other.
  static std::string PlainText(const TRtfRuns& Runs);
};

}  // namespace vizu
