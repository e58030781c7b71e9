#include "transport/MsgCompressor.h"

#include <algorithm>
#include <cmath>

#include "rtl/ByteRecord.h"

namespace vizu {

namespace {
// A group that has waited longer than this for its missing fragments is given up.
constexpr int64_t kGroupLifetimeMs = 30000;
}  // namespace

std::string PackHeader(const TIMPacketHeader& header) { return rtl::PackRecord(header); }

bool UnpackHeader(std::string_view bytes, TIMPacketHeader& header) {
  if (bytes.size() < kIMPacketHeaderSize) return false;
  header = rtl::UnpackRecord<TIMPacketHeader>(bytes.substr(0, kIMPacketHeaderSize));
  return true;
}

void TMsg_Compressor::SplitPacket(const TIMPacket& packet) {
  if (!OnDatagram) return;
  TIMPacketHeader header = packet.Header;
  header.TotalLength = static_cast<int32_t>(packet.Data.size());
  size_t offset = 0;
  do {
    size_t piece = std::min(kMaxFragmentData, packet.Data.size() - offset);
    header.FragmentOffset = static_cast<int32_t>(offset);
    header.FragmentLength = static_cast<int16_t>(piece);
    std::string datagram = PackHeader(header);
    datagram.append(packet.Data, offset, piece);
    OnDatagram(datagram.data(), datagram.size());
    offset += piece;
  } while (offset < packet.Data.size());
}

void TMsg_DeCompressor::AddDatagram(const char* data, size_t count, uint32_t ip, int32_t port) {
  if (count < kIMPacketHeaderSize || count > kMaxDatagramSize) return;
  TIMPacket packet;
  UnpackHeader(std::string_view(data, count), packet.Header);
  if (packet.Header.FragmentLength + kIMPacketHeaderSize != count) return;
  packet.Data.assign(data + kIMPacketHeaderSize, count - kIMPacketHeaderSize);
  packet.IP = ip;
  packet.Port = port;
  if (packet.Header.FragmentLength == packet.Header.TotalLength) {
    if (OnMsgReady) OnMsgReady(packet);
    return;
  }
  Join(std::move(packet));
}

void TMsg_DeCompressor::DropExpired() {
  const rtl::TDateTime now = rtl::Now();
  std::erase_if(groups_, [now](const TGroup& g) {
    int64_t ageMs = std::llround((now - g.Created) * rtl::kMsPerDay);
    // A clock set back makes the age negative: such a group cannot be timed any more.
    return ageMs > kGroupLifetimeMs || ageMs < 0;
  });
}

void TMsg_DeCompressor::Join(TIMPacket fragment) {
  DropExpired();
  // An empty piece of a longer packet adds nothing, and would take its offset's place.
  if (fragment.Header.FragmentLength == 0) return;
  const uint32_t number = fragment.Header.Number;
  const uint32_t sender = static_cast<uint32_t>(fragment.Header.Sender);
  auto group = std::find_if(groups_.begin(), groups_.end(),
                            [&](const TGroup& g) { return g.Number == number && g.Sender == sender; });
  if (group == groups_.end()) {
    groups_.push_front({number, sender, rtl::Now(), {}});
    group = groups_.begin();
  }
  auto& fragments = group->Fragments;
  const int32_t offset = fragment.Header.FragmentOffset;
  const uint32_t ip = fragment.IP;
  const int32_t port = fragment.Port;
  auto at = std::lower_bound(fragments.begin(), fragments.end(), offset,
                             [](const TIMPacket& f, int32_t o) { return f.Header.FragmentOffset < o; });
  // A repeated datagram carries nothing new; kept, it would stop the group joining.
  if (at != fragments.end() && at->Header.FragmentOffset == offset) return;
  fragments.insert(at, std::move(fragment));
  if (!Complete(*group)) return;

  TIMPacket joined;
  joined.Header = fragments.front().Header;
  joined.IP = ip;
  joined.Port = port;
  for (const TIMPacket& f : fragments) joined.Data += f.Data;
  joined.Header.FragmentOffset = 0;
  joined.Header.TotalLength = static_cast<int32_t>(joined.Data.size());
  joined.Header.FragmentLength = static_cast<int16_t>(joined.Data.size());
  groups_.erase(group);
  if (OnMsgReady) OnMsgReady(joined);
}

bool TMsg_DeCompressor::Complete(const TGroup& group) const {
  int64_t sum = 0;
  for (const TIMPacket& f : group.Fragments) {
    if (f.Header.FragmentOffset != sum) return false;
    sum += f.Header.FragmentLength;
  }
  return sum == group.Fragments.front().Header.TotalLength;
}

}  // namespace vizu
