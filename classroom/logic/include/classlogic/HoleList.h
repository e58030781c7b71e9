#pragma once
// The users this client exchanged UDP probes with, and the port each one answered
// from: a plain table with the rules of the probe datagrams. The socket that sends
// and reads them is the client core's.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vizu {

// A probe is a bare packet header; 768 carries the sender's user record.
constexpr int32_t kProbeWithRecord = 768;
constexpr int32_t kProbeAnswer = 770;
constexpr int32_t kProbeAck = 771;

struct THoleEntry {
  int32_t UserId = 0;
  int32_t State = 1;  // 1: a probe went, no answer yet; 0: answered
  int32_t Port = 0;   // the UDP source port of the last answer; 0 none
};

class THoleList {
 public:
  // Strangers' answers add entries only while the table holds fewer than this: a
  // flood of answers from made-up ids grows nothing past it. Users this client
  // probes itself always get theirs.
  static constexpr int kMaxEntries = 4096;

  // The user's position, the entry added (probe sent, no port) when absent.
  int Add(int32_t UserId);
  // The last entry takes the user's place.
  void Remove(int32_t UserId);
  THoleEntry* Find(int32_t UserId);
  int Count() const { return static_cast<int>(entries_.size()); }
  const THoleEntry& operator[](int Index) const { return entries_[Index]; }

  // Where a probe to the user goes: the port the user last answered from, else
  // Port. The user's entry is made when missing.
  int32_t ProbePort(int32_t UserId, int32_t Port);
  // A probe datagram came from UserId's SourcePort: an answer (770) or its
  // acknowledgement (771) opens the user's hole at that port, a stranger's entry
  // added while there is room (else it is not answered). The type to answer with:
  // 770 to 768, 771 to 770, else 0.
  int32_t ProbeReceived(int32_t Type, int32_t UserId, int32_t SourcePort);

 private:
  std::vector<THoleEntry> entries_;
  std::unordered_map<int32_t, std::size_t> index_;  // user id -> position in entries_
};

}  // namespace vizu
