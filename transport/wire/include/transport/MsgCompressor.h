#pragma once
// Cutting a packet into datagrams and joining received datagrams back into packets.
// Nothing here compresses: the names are the ones both ends of the wire use.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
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

// Runs on the thread of its socket's events (the main thread); not locked.
class TMsg_DeCompressor {
 public:
  using TEvent_MsgReady = std::function<void(TIMPacket& msg)>;
  // The packet is freed when the handler returns: a handler copies what it keeps.
  TEvent_MsgReady OnMsgReady;

  // ip in network byte order.
  void AddDatagram(const char* data, size_t count, uint32_t ip, int32_t port);

  size_t PendingGroups() const { return groups_.size(); }

 private:
  struct TGroup {
    uint32_t Number;
    uint32_t Sender;
    rtl::TDateTime Created;
    std::vector<TIMPacket> Fragments;  // ascending offsets, each offset once
  };
  void Join(TIMPacket fragment);
  void DropExpired();
  bool Complete(const TGroup& group) const;

  std::list<TGroup> groups_;  // newest first
};

}  // namespace vizu
