#pragma once
// A streaming server for tests, on 127.0.0.1 at a free port: a speaker's feed (its
// header read by GET, then an endless chunked POST of FFM packets), a live FLV
// stream (slot 1's at /live1.flv) that every viewer reads by GET, and recorded classes served as files are
// (ranges, and "not modified" for a copy already whole), the connection kept open. Whatever voice the feed posts goes on at
// once as slot 1's audio tags, its shared desktop as slot 1's raw screen tags, and room messages posted on the message streams as
// room-message tags; a test can put its own room messages into the stream too.
//
// Also the one writer of the tests' FLV files and tags.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testing/TcpStandIn.h"
#include "transport/ImMessage.h"

namespace standin {

// FLV pieces: the 13-byte file head (audio and video), one tag with its trailing size.
std::string FlvHeader();
std::string FlvTag(uint8_t Type, const std::string& Data, uint32_t TimeMs = 0);
// A room message as a tag of type Type (1, 3, 7 or 12): its packed wire form.
std::string FlvMessageTag(const vizu::IM_Mivo_Message_Class& Message, uint32_t TimeMs = 0, uint8_t Type = 1);
// The sound-format byte of an audio tag: codec (2 MP3, 10 AAC) at a rate, 16-bit.
uint8_t FlvSoundFormat(int Codec, int32_t SampleRate, int32_t Channels);

struct TTimedMessage {
  uint32_t TimeMs;
  vizu::IM_Mivo_Message_Class Message;
};
// A recording as the streaming server keeps one: media ffmpeg makes from Inputs
// (its input and codec options, e.g. "-f lavfi -i sine=... -c:a libmp3lame") with
// each message put in before the first media tag of a later time. Empty when ffmpeg
// fails.
std::string MakeTestFlv(const std::string& Inputs, const std::vector<TTimedMessage>& Messages);
// Where each tag of an FLV file starts, with its type and time.
struct TFlvTagAt {
  int32_t Pos;
  uint8_t Type;
  uint32_t TimeMs;
};
std::vector<TFlvTagAt> FlvTags(const std::string& Flv);

// The FFM feed header of one audio stream.
std::string FeedHeader(int32_t CodecId, int32_t SampleRate, int32_t Channels, int32_t FrameSize, int32_t BitRate);

class TStreamStandIn {
 public:
  // The feed's one audio stream.
  TStreamStandIn(int32_t CodecId = 86017, int32_t SampleRate = 11025, int32_t Channels = 1,
                 int32_t FrameSize = 1152, int32_t BitRate = 16000);

  int Port() const { return tcp_.Port(); }
  std::string FeedUrl() const { return Url("/feed1.ffm"); }
  std::string StreamUrl(int Slot) const { return Url("/live" + std::to_string(Slot) + ".flv"); }
  std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(Port()) + Path; }

  // Serves Flv at Path as a recording; its ETag is "r1".
  void AddRecording(const std::string& Path, std::string Flv);
  // Puts a room message into every live stream now open.
  void SendRoomMessage(const vizu::IM_Mivo_Message_Class& Message);
  // Breaks every feed being posted now.
  void BreakFeeds();
  // Voice frames the feed brought so far, and the viewers connected now.
  size_t AudioFrames();
  // Shared desktop pictures the feed brought so far (its stream 122).
  size_t ScreenFrames();
  size_t Viewers(const std::string& Path);
  // Connections that asked for Path so far, in order, closed ones too.
  size_t Requests(const std::string& Path);

  TTcpStandIn& Tcp() { return tcp_; }

 private:
  struct TConn {
    std::string Path;
    bool Post = false, Live = false, HeadDone = false;  // HeadDone: a stream, not a file
    size_t Read = 0;     // bytes of the request taken
    std::string Data;    // the feed's frame bytes not yet cut into frames
    bool Synced = false; // a packet has told where a frame starts
  };
  void Receive(size_t I, const std::string& Received);
  void ServeRecording(size_t I, const std::string& Request, const std::string& Flv);
  void TakeFrames(TConn& C);
  // To the live streams of Path, or all of them (under m_).
  void Broadcast(const std::string& Tag, const std::string& Path = "");

  const std::string header_;
  const uint8_t soundFormat_;
  std::mutex m_;
  std::vector<TConn> conns_;
  std::vector<std::pair<std::string, std::string>> recordings_;
  size_t audioFrames_ = 0;
  size_t screenFrames_ = 0;
  TTcpStandIn tcp_;  // last: its threads end before the state they use
};

}  // namespace standin
