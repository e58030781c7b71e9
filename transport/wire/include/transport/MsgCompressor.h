#pragma once
// Cutting a packet into datagrams and joining received datagrams back into packets.
// Nothing here compresses: the names are the ones both ends of the wire use.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include "rtl/DateTime.h"
#include "transport/IMPacket.h"

namespace vizu {

class TMsg_Compressor {
 public:
  // Once per datagram; the bytes are valid only during the call.
  std::function<void(const char* data, size_t count)> OnDatagram;

  // Pieces of at most 986 data bytes from offset 0, each behind the packet's header
  // with its offset and length; an empty packet still makes one 30-byte datagram.
  void SplitPacket(const TIMPacket& packet);
};

// Runs on the thread of its socket's events (the main thread); not locked. Whoever
// can reach the port can start groups, so what waits is bounded: per sender (the
// header's), in all, and in bytes; the oldest group gives way to a new one.
class TMsg_DeCompressor {
 public:
  static constexpr size_t kMaxGroupsPerSender = 64;
  static constexpr size_t kMaxGroups = 1024;
  // Data and bookkeeping of every waiting fragment together.
  static constexpr size_t kMaxPendingBytes = 4u << 20;
  // A packet larger than this is never joined.
  static constexpr int32_t kMaxJoinedBytes = 1 << 20;

  using TEvent_MsgReady = std::function<void(TIMPacket& msg)>;
  // The packet is freed when the handler returns: a handler copies what it keeps.
  TEvent_MsgReady OnMsgReady;

  // ip in network byte order.
  void AddDatagram(const char* data, size_t count, uint32_t ip, int32_t port);

  size_t PendingGroups() const { return groups_.size(); }
  size_t PendingGroupsOf(uint32_t sender) const;
  size_t PendingBytes() const { return pendingBytes_; }

 private:
  struct TKey {
    uint32_t Number;
    uint32_t Sender;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    size_t operator()(const TKey& k) const { return std::hash<uint64_t>{}(uint64_t(k.Sender) << 32 | k.Number); }
  };
  struct TGroup;
  using TGroups = std::list<TGroup>;  // newest first
  struct TGroup {
    TKey Key;
    rtl::TDateTime Created;
    int32_t Total;                           // every piece names the same
    std::map<int32_t, TIMPacket> Fragments;  // by offset; disjoint, inside the packet
    int64_t Covered = 0;                     // data bytes held
    size_t Bytes = 0;                        // what they cost
    std::list<TGroups::iterator>::iterator InSender;
  };
  void Join(TIMPacket fragment);
  void DropExpired();
  TGroups::iterator NewGroup(const TKey& key, int32_t total);
  void Remove(TGroups::iterator group);

  TGroups groups_;
  std::unordered_map<TKey, TGroups::iterator, TKeyHash> index_;
  std::unordered_map<uint32_t, std::list<TGroups::iterator>> bySender_;  // newest first
  size_t pendingBytes_ = 0;
};

}  // namespace vizu
