#pragma once
// The one message of the messaging system: key=value text lines (the command word
// under MAC) plus an optional binary part. The object keeps its wire form packed at
// all times, so a sender only copies bytes out; a receiver builds a fresh message
// from the body of one frame.
//
// Wire form, little-endian: int32 N (bytes that follow it), int32 B (binary length),
// B binary bytes, then the lines, each ended by CR LF, in GBK.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transport/IMPacket.h"

namespace vizu {

// Removes pairs of character references such as "&#200;&#150;" (each number 1..255)
// wherever they occur; single references and other numbers stay.
std::string RemoveCharRefPairs(const std::string& S);

class IM_Mivo_Message_Class {
 public:
  static constexpr int32_t kMaxBinary = 4000000;

  IM_Mivo_Message_Class();

  // Appends a line; an empty key or value adds nothing. Duplicate keys are kept.
  void AddValue(const std::string& Key, const std::string& Value);
  // Replaces the first line of Key, deletes it when Value is empty, else appends.
  void SetValue(const std::string& Key, const std::string& Value);
  // Index of the first line of Key, searching from where the last hit was and
  // wrapping; -1 when absent.
  int32_t FindKey(const std::string& Key);
  std::string GetValue(const std::string& Key);
  int32_t GetIntValue(const std::string& Key, int32_t Default);
  int64_t GetInt64Value(const std::string& Key, int64_t Default);

  void SetBinary(const void* Data, int32_t Count);
  void FreeBinary();  // leaves the packed form as it was
  // Copies the binary part when it fits in Size; its length, else 0.
  int32_t CopyBinary(void* Buffer, int32_t Size) const;
  const std::string& Binary() const { return binary_; }
  // The binary part becomes the packet's header and data; number from the header,
  // kind 0 (the sender marks media frames afterwards).
  void SetMediaPacket(const TIMPacket& Packet);
  // False when the binary part is shorter than a header. The data comes along only
  // when the header's total length fits what follows; else the total length is 0.
  bool GetMediaPacket(TIMPacket& Packet) const;

  void PackMessage();
  // Size of the wire form, N included; 0 when the packed form is inconsistent.
  int32_t GetPackedSize() const;
  void ReadPacked(void* Buffer, int32_t Count) const;
  const std::string& Packed() const { return packed_; }
  // Rebuilds the message from a frame body (the wire form without N).
  void LoadFromBody(const void* Buffer, int32_t Count);
  void UnpackMessage();

  static std::string EscapeText(std::string_view Text);
  static std::string UnescapeText(std::string_view Text);

  const std::vector<std::string>& Lines() const { return lines_; }

  // Not on the wire: what the senders' drop rules and the receivers look at.
  uint32_t Number = 0;  // packet or frame number of a media or binary packet
  int32_t Kind = 0;     // 0 text command, 1 binary IM packet, 2 video frame, 3 audio frame
  uint32_t Source = 0;  // which of a receiver's connections delivered it

 private:
  void Clear();

  std::string binary_;
  std::string packed_;
  int32_t searchPos_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace vizu
