#include "authoring/SolidJpeg.h"

#include <cstdlib>

namespace vizu {

namespace {

class TBitWriter {
 public:
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>(acc_ << 1 | ((bits >> i) & 1));
      if (++n_ == 8) Flush();
    }
  }
  std::string Finish() {
    while (n_ != 0) Put(1, 1);  // pad with ones
    return out_;
  }

 private:
  void Flush() {
    out_.push_back(static_cast<char>(acc_));
    if (acc_ == 0xFF) out_.push_back('\0');  // byte stuffing
    acc_ = 0;
    n_ = 0;
  }
  std::string out_;
  uint8_t acc_ = 0;
  int n_ = 0;
};

void Segment(std::string& out, uint8_t marker, const std::string& body) {
  out.push_back('\xFF');
  out.push_back(static_cast<char>(marker));
  size_t len = body.size() + 2;
  out.push_back(static_cast<char>(len >> 8));
  out.push_back(static_cast<char>(len & 0xFF));
  out += body;
}

}  // namespace

std::string MakeSolidJpeg(int width, int height, uint8_t gray) {
  // Every 8 x 8 block has only its DC coefficient; with a quantiser of 1 that is
  // 8 x (gray - 128), and every later block repeats it (difference 0).
  int dc = 8 * (gray - 128);
  int category = 0;
  for (int m = std::abs(dc); m; m >>= 1) ++category;
  std::string out = "\xFF\xD8";
  Segment(out, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  std::string sof = {8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF), static_cast<char>(width >> 8),
                     static_cast<char>(width & 0xFF), 1, 1, 0x11, 0};
  Segment(out, 0xC0, sof);
  // DC table: symbol 0 is "0", the first block's category "10"; AC table: end of
  // block is "0".
  std::string dht;
  dht += '\x00';
  std::string counts(16, '\0');
  counts[0] = 1;
  counts[1] = 1;
  dht += counts;
  dht += '\0';
  dht += static_cast<char>(category == 0 ? 1 : category);
  dht += '\x10';
  std::string ac(16, '\0');
  ac[0] = 1;
  dht += ac;
  dht += '\0';
  Segment(out, 0xC4, dht);
  Segment(out, 0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  TBitWriter bits;
  int blocks = ((width + 7) / 8) * ((height + 7) / 8);
  for (int b = 0; b < blocks; ++b) {
    if (b == 0 && category > 0) {
      bits.Put(0b10, 2);
      uint32_t v = dc >= 0 ? static_cast<uint32_t>(dc) : static_cast<uint32_t>(dc + (1 << category) - 1);
      bits.Put(v, category);
    } else {
      bits.Put(0, 1);
    }
    bits.Put(0, 1);  // end of block
  }
  out += bits.Finish();
  out += "\xFF\xD9";
  return out;
}

}  // namespace vizu
