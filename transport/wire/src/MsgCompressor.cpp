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
  auto ageMs = [now](const TGroup& g) { return std::llround((now - g.Created) * rtl::kMsPerDay); };
  // Oldest at the back. A clock set back leaves groups from the future at the front:
  // they cannot be timed any more.
  while (!groups_.empty() && ageMs(groups_.back()) > kGroupLifetimeMs) Remove(std::prev(groups_.end()));
  while (!groups_.empty() && ageMs(groups_.front()) < 0) Remove(groups_.begin());
}

size_t TMsg_DeCompressor::PendingGroupsOf(uint32_t sender) const {
  const auto it = bySender_.find(sender);
  return it == bySender_.end() ? 0 : it->second.size();
}

TMsg_DeCompressor::TGroups::iterator TMsg_DeCompressor::NewGroup(const TKey& key, int32_t total) {
  if (PendingGroupsOf(key.Sender) >= kMaxGroupsPerSender) Remove(bySender_[key.Sender].back());
  if (groups_.size() >= kMaxGroups) Remove(std::prev(groups_.end()));
  groups_.push_front({key, rtl::Now(), total, {}, 0, 0, {}});
  auto& mine = bySender_[key.Sender];
  mine.push_front(groups_.begin());
  groups_.front().InSender = mine.begin();
  index_.emplace(key, groups_.begin());
  return groups_.begin();
}

void TMsg_DeCompressor::Remove(TGroups::iterator group) {
  auto mine = bySender_.find(group->Key.Sender);
  mine->second.erase(group->InSender);
  if (mine->second.empty()) bySender_.erase(mine);
  index_.erase(group->Key);
  pendingBytes_ -= group->Bytes;
  groups_.erase(group);
}

void TMsg_DeCompressor::Join(TIMPacket fragment) {
  DropExpired();
  const TIMPacketHeader& h = fragment.Header;
  const int64_t offset = h.FragmentOffset, length = h.FragmentLength, total = h.TotalLength;
  // An empty piece of a longer packet adds nothing, and would take its offset's place;
  // a piece outside its packet, or of a packet too large to take, never completes one.
  if (length <= 0 || offset < 0 || offset + length > total || total > kMaxJoinedBytes) return;
  const TKey key{h.Number, static_cast<uint32_t>(h.Sender)};
  auto found = index_.find(key);
  TGroups::iterator group = found != index_.end() ? found->second : NewGroup(key, h.TotalLength);
  if (group->Total != total) return;
  auto& fragments = group->Fragments;
  // Pieces are disjoint in every packet a sender cuts: a repeated or overlapping one
  // carries nothing new, and kept, it would stop the group joining.
  auto next = fragments.lower_bound(static_cast<int32_t>(offset));
  if (next != fragments.end() && next->first < offset + length) return;
  if (next != fragments.begin() && std::prev(next)->first + std::prev(next)->second.Header.FragmentLength > offset) return;
  const size_t cost = sizeof(TIMPacket) + 64 + static_cast<size_t>(length);
  group->Covered += length;
  group->Bytes += cost;
  pendingBytes_ += cost;
  const uint32_t ip = fragment.IP;
  const int32_t port = fragment.Port;
  fragments.emplace_hint(next, static_cast<int32_t>(offset), std::move(fragment));
  // Too much waits in all: the oldest groups go, this one last.
  while (pendingBytes_ > kMaxPendingBytes) {
    const bool self = std::prev(groups_.end()) == group;
    Remove(std::prev(groups_.end()));
    if (self) return;
  }
  // Disjoint pieces inside the packet fill it exactly when they add up to it.
  if (group->Covered != group->Total) return;

  TIMPacket joined;
  joined.Header = fragments.begin()->second.Header;
  joined.IP = ip;
  joined.Port = port;
  joined.Data.reserve(static_cast<size_t>(group->Covered));
  for (const auto& [at, f] : fragments) joined.Data += f.Data;
  joined.Header.FragmentOffset = 0;
  joined.Header.TotalLength = static_cast<int32_t>(joined.Data.size());
  joined.Header.FragmentLength = static_cast<int16_t>(joined.Data.size());
  Remove(group);
  if (OnMsgReady) OnMsgReady(joined);
}

}  // namespace vizu
