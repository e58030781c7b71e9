/*
 * Takes a media feed by HTTP POST, turns its frames into FLV tags and streams them to live
 * viewers; it also serves FLV recordings and builds test data. Receive parses request heads, then
 * the feed's chunks, and TakeFrames cuts the collected bytes into frames for Broadcast. Receive
 * needs the connection's whole input so far, since c.Read is an offset into it. One mutex guards
 * connections, recordings and counters, and the helpers expect it to be held.
 */
#include "transporttesting/StreamStandIn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "rtl/ByteRecord.h"
#include "testing/TempFolder.h"

namespace standin {

namespace {

std::string BE(uint64_t v, int bytes) {
  std::string s(static_cast<size_t>(bytes), '\0');
  rtl::PutBigEndian(s.data(), v, bytes);
  return s;
}

uint64_t ReadBE(const std::string& s, size_t at, int bytes) { return rtl::GetBigEndian(s.data() + at, bytes); }

std::string Chunk(const std::string& bytes) {
  char line[16];
  std::snprintf(line, sizeof line, "%zX\r\n", bytes.size());
  return line + bytes + "\r\n";
}

std::string FeedChunk(const std::string& id, const std::string& body) { return id + BE(body.size(), 4) + body; }

constexpr const char* kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

}  // namespace

// Nine bytes of header and a four-byte zero size put the first tag at 13, where FlvTags begins.
std::string FlvHeader() { return std::string("FLV\x01\x05", 5) + BE(9, 4) + BE(0, 4); }

// An eleven-byte head, the data and a closing size: five bytes of data give 16 in that size and 20
// bytes in all. The time's low three bytes come first, its top byte after them.
std::string FlvTag(uint8_t Type, const std::string& Data, uint32_t TimeMs) {
  return std::string(1, static_cast<char>(Type)) + BE(Data.size(), 3) + BE(TimeMs & 0xFFFFFF, 3) +
         std::string(1, static_cast<char>(TimeMs >> 24)) + BE(0, 3) + Data + BE(Data.size() + 11, 4);
}

std::string FlvMessageTag(const vizu::IM_Mivo_Message_Class& Message, uint32_t TimeMs, uint8_t Type) {
  return FlvTag(Type, Message.Packed(), TimeMs);
}

// Packs codec, rate, sample size and stereo flag into one byte: codec 10 at 44100 with two
// channels gives 160 + 12 + 2 + 1 = 175. A rate between two steps takes the lower one.
uint8_t FlvSoundFormat(int Codec, int32_t SampleRate, int32_t Channels) {
  const int rate = SampleRate >= 44100 ? 3 : SampleRate >= 22050 ? 2 : SampleRate >= 11025 ? 1 : 0;
  return static_cast<uint8_t>((Codec << 4) | (rate << 2) | 2 | (Channels > 1 ? 1 : 0));
}

std::vector<TFlvTagAt> FlvTags(const std::string& Flv) {
  std::vector<TFlvTagAt> tags;
  for (size_t pos = 13; pos + 15 <= Flv.size(); pos += 15 + ReadBE(Flv, pos + 1, 3)) {
    const auto time = static_cast<uint32_t>(ReadBE(Flv, pos + 4, 3) | (ReadBE(Flv, pos + 7, 1) << 24));
    tags.push_back({static_cast<int32_t>(pos), static_cast<uint8_t>(Flv[pos]), time});
  }
  return tags;
}

// Returns an empty string when ffmpeg fails or writes less than a file header. Messages must be in
// time order, since they are merged in one pass.
std::string MakeTestFlv(const std::string& Inputs, const std::vector<TTimedMessage>& Messages) {
  TTempFolder made;
  const std::string out = made.Path() + "/made.flv";
  const std::string cmd = "ffmpeg -nostdin -loglevel error " + Inputs + " -f flv '" + out + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream f(out, std::ios::binary);
  const std::string media((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (media.size() < 13) return {};
  std::string flv = media.substr(0, 13);
  size_t next = 0;
  for (const TFlvTagAt& t : FlvTags(media)) {
    // Puts in the messages older than the coming tag: with tags at 0, 40 and 80, a message at 40
    // goes before the one at 80. None go in front of a script tag, type 18, so leading metadata
    // stays first.
    for (; next < Messages.size() && t.Type != 18 && Messages[next].TimeMs < t.TimeMs; ++next)
      flv += FlvMessageTag(Messages[next].Message, Messages[next].TimeMs);
    flv += media.substr(static_cast<size_t>(t.Pos), 15 + ReadBE(media, static_cast<size_t>(t.Pos) + 1, 3));
  }
  for (; next < Messages.size(); ++next) flv += FlvMessageTag(Messages[next].Message, Messages[next].TimeMs);
  return flv;
}

std::string FeedHeader(int32_t CodecId, int32_t SampleRate, int32_t Channels, int32_t FrameSize, int32_t BitRate) {
  std::string comm = BE(static_cast<uint32_t>(CodecId), 4) + std::string(1, '\1') + std::string(16, '\0');
  const std::string options = "ar=" + std::to_string(SampleRate) + ",ac=" + std::to_string(Channels) +
                              ",frame_size=" + std::to_string(FrameSize) + ",b=" + std::to_string(BitRate);
  std::string h = "FFM2" + BE(4096, 4) + BE(0, 8) + FeedChunk("MAIN", BE(1, 4) + BE(64000, 4)) +
                  FeedChunk("COMM", comm) + FeedChunk("S2AU", options + std::string(1, '\0'));
  // The header fills one whole packet of the 4096 bytes it names, padded with zeros.
  h.resize(4096, '\0');
  return h;
}

TStreamStandIn::TStreamStandIn(int32_t CodecId, int32_t SampleRate, int32_t Channels, int32_t FrameSize,
                               int32_t BitRate)
    : header_(FeedHeader(CodecId, SampleRate, Channels, FrameSize, BitRate)),
      soundFormat_(FlvSoundFormat(CodecId == 86017 ? 2 : 10, SampleRate, Channels)) {
  tcp_.OnReceive = [this](size_t i, const std::string& received) { Receive(i, received); };
  tcp_.OnClosed = [this](size_t i) {
    std::lock_guard<std::mutex> lock(m_);
    if (i < conns_.size()) conns_[i].Live = false;
  };
}

void TStreamStandIn::Receive(size_t I, const std::string& Received) {
  std::lock_guard<std::mutex> lock(m_);
  if (conns_.size() <= I) conns_.resize(I + 1);
  TConn& c = conns_[I];
  while (!c.HeadDone) {
    // A head that is still incomplete is left unread and searched for again when more has come.
    const size_t end = Received.find("\r\n\r\n", c.Read);
    if (end == std::string::npos) return;
    const std::string request = Received.substr(c.Read, end - c.Read);
    c.Read = end + 4;
    // In GET /live1.flv HTTP/1.1 the spaces are at 3 and 14, so the path is the ten characters
    // from 4 on.
    const size_t sp = request.find(' ');
    c.Path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    c.Post = request.compare(0, 5, "POST ") == 0;
    const auto recording = std::find_if(recordings_.begin(), recordings_.end(),
                                        [&c](const auto& r) { return r.first == c.Path; });
    if (recording != recordings_.end()) {
      // A file: the same connection may ask again.
      ServeRecording(I, request, recording->second);
      continue;
    }
    c.HeadDone = true;
    // A request for an .ffm path gets the stream header and is not marked live, so no tags follow
    // it.
    if (!c.Post && c.Path.size() > 4 && c.Path.compare(c.Path.size() - 4, 4, ".ffm") == 0) {
      tcp_.Send(I, kChunkedHead + Chunk(header_));
    } else if (!c.Post) {
      c.Live = true;
      tcp_.Send(I, kChunkedHead + Chunk(FlvHeader()));
    }
  }
  if (!c.Post) return;
  // The feed: chunk after chunk, each one FFM packet.
  while (true) {
    const size_t line = Received.find("\r\n", c.Read);
    if (line == std::string::npos) return;
    const size_t size = std::strtoul(Received.substr(c.Read, line - c.Read).c_str(), nullptr, 16);
    // c.Read has not moved yet, so a chunk still arriving is read again from its size line.
    if (line + 2 + size + 2 > Received.size()) return;
    const std::string packet = Received.substr(line + 2, size);
    c.Read = line + 2 + size + 2;
    if (packet.size() < 14) continue;
    // Bytes 2 and 3 give the unused part of the packet's 4082 data bytes: 82 unused leaves 4000.
    const size_t used = 4082 - ReadBE(packet, 2, 2);
    const auto offset = static_cast<uint32_t>(ReadBE(packet, 12, 2));
    std::string data = packet.substr(14, used);
    // The high bit marks a restart; the rest counts from the packet's start, its 14-byte head
    // included, so 0x800E skips nothing. A restart replaces unfinished older data, and data before
    // the first one is dropped because no frame border is known yet.
    if (offset & 0x8000) {
      // A restart: the frames begin where the head says.
      c.Data = data.substr(std::min<size_t>(data.size(), (offset & 0x7FFF) - 14));
      c.Synced = true;
    } else if (c.Synced) {
      c.Data += data;
    }
    TakeFrames(c);
  }
}

void TStreamStandIn::AddRecording(const std::string& Path, std::string Flv) {
  std::lock_guard<std::mutex> lock(m_);
  recordings_.emplace_back(Path, std::move(Flv));
}

void TStreamStandIn::ServeRecording(size_t I, const std::string& Request, const std::string& Flv) {
  if (Request.find("If-None-Match: \"r1\"") != std::string::npos) {
    tcp_.Send(I, "HTTP/1.1 304 Not Modified\r\nETag: \"r1\"\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  const size_t total = Flv.size();
  const size_t r = Request.find("Range: bytes=");
  if (r == std::string::npos) {
    tcp_.Send(I, "HTTP/1.1 200 OK\r\nETag: \"r1\"\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n" + Flv);
    return;
  }
  const size_t from = std::min<size_t>(std::strtoul(Request.c_str() + r + 13, nullptr, 10), total);
  const size_t dash = Request.find('-', r);
  // The last byte of a range is included, so one is added: 0-99 of 1000 gives until 100, a length
  // of 100 and 0-99/1000 in the reply.
  const size_t until = std::min<size_t>(std::strtoul(Request.c_str() + dash + 1, nullptr, 10) + 1, total);
  tcp_.Send(I, "HTTP/1.1 206 Partial Content\r\nETag: \"r1\"\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                   std::to_string(until - 1) + "/" + std::to_string(total) +
                   "\r\nContent-Length: " + std::to_string(until - from) + "\r\n\r\n" +
                   Flv.substr(from, until - from));
}

// A frame has a 16-byte head with the stream number at 0 and the size at 2. One cut off by the
// packet's end waits in C.Data for the next packet.
void TStreamStandIn::TakeFrames(TConn& C) {
  while (C.Data.size() >= 16) {
    const size_t size = ReadBE(C.Data, 2, 3);
    if (C.Data.size() < 16 + size) return;
    const auto stream = static_cast<uint8_t>(C.Data[0]);
    const std::string frame = C.Data.substr(16, size);
    C.Data.erase(0, 16 + size);
    if (stream == 0) {
      ++audioFrames_;
      // An FLV audio tag's data begins with the sound format byte, so it is put in front of the
      // feed's frame.
      Broadcast(FlvTag(8, std::string(1, static_cast<char>(soundFormat_)) + frame), "/live1.flv");
    } else if (stream == 122) {
      // The shared desktop goes on as slot 1's raw screen tags.
      ++screenFrames_;
      Broadcast(FlvTag(4, frame), "/live1.flv");
    } else if (stream >= 124 && stream <= 127) {
      Broadcast(FlvTag(1, frame));
    }
  }
}

// An empty path reaches each live viewer, another just those who asked for it.
void TStreamStandIn::Broadcast(const std::string& Tag, const std::string& Path) {
  for (size_t i = 0; i < conns_.size(); ++i)
    if (conns_[i].Live && (Path.empty() || conns_[i].Path == Path)) tcp_.Send(i, Chunk(Tag));
}

void TStreamStandIn::SendRoomMessage(const vizu::IM_Mivo_Message_Class& Message) {
  std::lock_guard<std::mutex> lock(m_);
  Broadcast(FlvMessageTag(Message));
}

void TStreamStandIn::BreakFeeds() {
  std::vector<size_t> feeds;
  {
    std::lock_guard<std::mutex> lock(m_);
    for (size_t i = 0; i < conns_.size(); ++i)
      if (conns_[i].Post) feeds.push_back(i);
  }
  // The resets come after the lock is released, because the close callback takes the same lock.
  for (size_t i : feeds) tcp_.Reset(i);
}

size_t TStreamStandIn::AudioFrames() {
  std::lock_guard<std::mutex> lock(m_);
  return audioFrames_;
}

size_t TStreamStandIn::ScreenFrames() {
  std::lock_guard<std::mutex> lock(m_);
  return screenFrames_;
}

size_t TStreamStandIn::Viewers(const std::string& Path) {
  std::lock_guard<std::mutex> lock(m_);
  size_t n = 0;
  for (const TConn& c : conns_) n += c.Live && c.Path == Path;
  return n;
}

// Closed connections still count, unlike in Viewers. One that fetched nothing but recordings never
// gets HeadDone and is left out.
size_t TStreamStandIn::Requests(const std::string& Path) {
  std::lock_guard<std::mutex> lock(m_);
  size_t n = 0;
  for (const TConn& c : conns_) n += c.HeadDone && c.Path == Path;
  return n;
}

}  // namespace standin
