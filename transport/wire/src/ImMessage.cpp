/*
 * Holds one message as escaped "key=value" lines plus an optional binary block, and converts it to
 * and from a single length-prefixed byte string. lines_ and binary_ are the editable form and
 * packed_ is the wire form: AddValue, SetValue, SetBinary and SetMediaPacket rebuild packed_ after
 * a change, while LoadFromBody fills packed_ and parses it back into the other two. Text is
 * escaped when stored and unescaped by GetValue, so an "=" inside a key cannot pass for the
 * separator.
 */
#include "transport/ImMessage.h"

#include <algorithm>
#include <cstring>

#include "rtl/Strings.h"

namespace vizu {

namespace {

// Lowest byte first whatever the host's byte order: 19 becomes 13 00 00 00 in hex.
void PutI32(std::string& out, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// The caller must make sure that four bytes exist at "at". The cast to unsigned char keeps bytes
// from 0x80 up from being sign-extended over the others.
int32_t GetI32(const std::string& in, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

bool IsCharRefNumber(std::string_view digits) {
  int32_t v;
  return rtl::TryStrToInt(digits, v) && v >= 1 && v <= 255;
}

}  // namespace

// Drops pairs of three-digit character references such as "&#196;&#227;", 12 bytes in all, when
// both numbers are 1 to 255; a lone reference stays. The search runs over S, which does not
// change, so p and the view C stay valid while R shrinks.
std::string RemoveCharRefPairs(const std::string& S) {
  std::string R = S;
  size_t p = S.find("&#");
  while (p != std::string::npos) {
    if (p + 12 <= S.size()) {
      std::string_view C(S.data() + p, 12);
      if (C.substr(5, 3) == ";&#" && C[11] == ';' && IsCharRefNumber(C.substr(2, 3)) &&
          IsCharRefNumber(C.substr(8, 3)))
        R = rtl::ReplaceAll(std::move(R), C, "");
    }
    p = S.find("&#", p + 11);
  }
  return R;
}

IM_Mivo_Message_Class::IM_Mivo_Message_Class() = default;

std::string IM_Mivo_Message_Class::EscapeText(std::string_view Text) {
  // Backslashes must be doubled first, or those added by the next two steps would be doubled too.
  // "a=b\c" becomes "a\=b\\c".
  std::string s = rtl::ReplaceAll(std::string(Text), "\\", "\\\\");
  s = rtl::ReplaceAll(std::move(s), "\r\n", "\\n");
  return rtl::ReplaceAll(std::move(s), "=", "\\=");
}

std::string IM_Mivo_Message_Class::UnescapeText(std::string_view Text) {
  // One pass from the left, so an escaped backslash is never read again as the
  // start of "\n" or "\=" (a path like C:\new comes back whole).
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    // A backslash at the very end, or before any other character, is kept as plain text.
    if (Text[i] == '\\' && i + 1 < Text.size()) {
      char next = Text[i + 1];
      if (next == '\\' || next == '=') {
        out.push_back(next);
        ++i;
        continue;
      }
      if (next == 'n') {
        out += "\r\n";
        ++i;
        continue;
      }
    }
    out.push_back(Text[i]);
  }
  return RemoveCharRefPairs(out);
}

void IM_Mivo_Message_Class::AddValue(const std::string& Key, const std::string& Value) {
  if (Key.empty() || Value.empty()) return;
  lines_.push_back(EscapeText(Key) + "=" + EscapeText(Value));
  PackMessage();
}

// An empty Value deletes the line of an existing key and adds nothing for a new one.
void IM_Mivo_Message_Class::SetValue(const std::string& Key, const std::string& Value) {
  int32_t i = FindKey(Key);
  if (i >= 0) {
    if (Value.empty())
      lines_.erase(lines_.begin() + i);
    else
      lines_[static_cast<size_t>(i)] = EscapeText(Key) + "=" + EscapeText(Value);
  } else if (!Key.empty() && !Value.empty()) {
    lines_.push_back(EscapeText(Key) + "=" + EscapeText(Value));
  }
  PackMessage();
}

// Starts at the last hit and wraps round, so keys read in their stored order are found quickly:
// with five lines and searchPos_ 3 it tries 3, 4, 0, 1, 2. If a key occurs twice, the start
// decides which line wins.
int32_t IM_Mivo_Message_Class::FindKey(const std::string& Key) {
  // The "=" is part of the prefix, so looking for "UID" does not match a "UIDR" line.
  const std::string prefix = EscapeText(Key) + "=";
  const auto count = static_cast<int32_t>(lines_.size());
  int32_t start = searchPos_;
  // searchPos_ is not reset when lines are removed, so it may point past the end.
  if (start < 0 || start >= count) start = 0;
  for (int32_t k = 0; k < count; ++k) {
    int32_t i = (start + k) % count;
    if (lines_[static_cast<size_t>(i)].compare(0, prefix.size(), prefix) == 0) {
      searchPos_ = i;
      return i;
    }
  }
  return -1;
}

std::string IM_Mivo_Message_Class::GetValue(const std::string& Key) {
  int32_t i = FindKey(Key);
  if (i < 0) return {};
  // Lines hold the escaped key, so the value's start is counted from the escaped length, not from
  // Key.size().
  return UnescapeText(std::string_view(lines_[static_cast<size_t>(i)]).substr(EscapeText(Key).size() + 1));
}

int32_t IM_Mivo_Message_Class::GetIntValue(const std::string& Key, int32_t Default) {
  return rtl::StrToIntDef(GetValue(Key), Default);
}

int64_t IM_Mivo_Message_Class::GetInt64Value(const std::string& Key, int64_t Default) {
  return rtl::StrToInt64Def(GetValue(Key), Default);
}

void IM_Mivo_Message_Class::SetBinary(const void* Data, int32_t Count) {
  binary_.clear();
  if (Count > 0 && Data) binary_.assign(static_cast<const char*>(Data), static_cast<size_t>(Count));
  PackMessage();
}

void IM_Mivo_Message_Class::FreeBinary() { binary_.clear(); }

// All or nothing: a block larger than Size is not cut, and 0 is returned.
int32_t IM_Mivo_Message_Class::CopyBinary(void* Buffer, int32_t Size) const {
  const auto length = static_cast<int32_t>(binary_.size());
  if (length <= 0 || length > Size) return 0;
  std::memcpy(Buffer, binary_.data(), binary_.size());
  return length;
}

void IM_Mivo_Message_Class::SetMediaPacket(const TIMPacket& Packet) {
  binary_ = PackHeader(Packet.Header);
  if (Packet.Header.TotalLength > 0)
    binary_.append(Packet.Data, 0, std::min(Packet.Data.size(), static_cast<size_t>(Packet.Header.TotalLength)));
  Number = Packet.Header.Number;
  Kind = 0;
  PackMessage();
}

// UnpackHeader refuses a block shorter than the header, which keeps the subtraction below from
// wrapping. A length that the block cannot cover still returns true, but with TotalLength 0 and
// Packet.Data untouched.
bool IM_Mivo_Message_Class::GetMediaPacket(TIMPacket& Packet) const {
  if (!UnpackHeader(binary_, Packet.Header)) return false;
  const int64_t total = Packet.Header.TotalLength;
  if (total > 0 && total <= static_cast<int64_t>(binary_.size() - kIMPacketHeaderSize))
    Packet.Data.assign(binary_, kIMPacketHeaderSize, static_cast<size_t>(total));
  else
    Packet.Header.TotalLength = 0;
  return true;
}

// Layout: length of all that follows, binary size, binary bytes, then each line with CR LF. The
// length is written as 0 and filled in at the end: the single line "MAC=LogIn" gives 4 + 4 + 11 =
// 19 bytes and a length of 15.
void IM_Mivo_Message_Class::PackMessage() {
  packed_.clear();
  PutI32(packed_, 0);
  PutI32(packed_, static_cast<int32_t>(binary_.size()));
  packed_ += binary_;
  for (const std::string& line : lines_) {
    packed_ += line;
    packed_ += "\r\n";
  }
  std::string n;
  PutI32(n, static_cast<int32_t>(packed_.size() - 4));
  packed_.replace(0, 4, n);
}

int32_t IM_Mivo_Message_Class::GetPackedSize() const {
  if (packed_.size() < 4 || packed_.size() > INT32_MAX) return 0;
  // Widened to 64 bits so that adding 4 to a large length cannot overflow.
  return static_cast<int64_t>(GetI32(packed_, 0)) + 4 == static_cast<int64_t>(packed_.size())
             ? static_cast<int32_t>(packed_.size())
             : 0;
}

void IM_Mivo_Message_Class::ReadPacked(void* Buffer, int32_t Count) const {
  if (Count <= 0) return;
  std::memcpy(Buffer, packed_.data(), std::min(packed_.size(), static_cast<size_t>(Count)));
}

// Buffer holds the message without its leading length; Count is put back in front so that packed_
// has the layout PackMessage makes.
void IM_Mivo_Message_Class::LoadFromBody(const void* Buffer, int32_t Count) {
  packed_.clear();
  PutI32(packed_, Count);
  if (Count > 0 && Buffer) packed_.append(static_cast<const char*>(Buffer), static_cast<size_t>(Count));
  UnpackMessage();
}

void IM_Mivo_Message_Class::Clear() {
  binary_.clear();
  lines_.clear();
}

void IM_Mivo_Message_Class::UnpackMessage() {
  if (packed_.size() < 8) {
    Clear();
    return;
  }
  const int32_t N = GetI32(packed_, 0);
  const int32_t B = GetI32(packed_, 4);
  // The negative test comes first, as the cast to size_t would turn a negative B into a huge size.
  if (B < 0 || B > kMaxBinary || B > N || packed_.size() - 8 < static_cast<size_t>(B)) {
    Clear();
    return;
  }
  binary_.assign(packed_, 8, static_cast<size_t>(B));
  // Lines end at CR LF only: a lone CR or LF belongs to a raw value, and splitting
  // there would let the cut-off rest pose as a key of its own.
  lines_.clear();
  std::string_view text(packed_);
  text.remove_prefix(8 + static_cast<size_t>(B));
  while (!text.empty()) {
    size_t end = text.find("\r\n");
    // A last line without CR LF is still taken.
    if (end == std::string_view::npos) {
      lines_.emplace_back(text);
      break;
    }
    lines_.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
}

}  // namespace vizu
