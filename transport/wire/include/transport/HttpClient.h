#pragma once
// HTTP/1.1 for the classroom's media streams, on the threaded TCP client: the
// client's log-in is the request, its frame reading reads the response (head, then a
// chunked or plain body), and its reconnection issues the next request. A buffered
// client keeps the download in a cache file under temp/ and asks the server only for
// the ranges still missing, so a recorded class can be watched while it downloads.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transport/TcpClientBase.h"

namespace vizu {

// "http://host:port/path" (scheme optional, any case): the Host header's text, the
// path from the first "/", the port (80 when absent or not a number) and the host.
void SplitHttpUrl(const std::string& Url, std::string& HostHeader, std::string& Path, int32_t& Port,
                  std::string& Host);
// The cookies the product site holds, for the Cookie line.
std::string GetHttpSiteCookies();

// A response head as far as the client reads it. Chunked and ContentLength keep the
// values they came in with where the head names neither.
struct THttpHead {
  int32_t Status = 400;
  bool Chunked = false;
  int32_t ContentLength = 0;
  std::string ETag;
  int32_t RangeStart = -1, RangeTotal = -1;  // from Content-Range
  std::vector<std::string> Lines;
};
// Text: the head's lines, CR LF apart, the status line first, without the empty line
// that ends the head.
void ParseHttpHead(std::string_view Text, THttpHead& Head);

// The head of a download cache file: what of the resource the file holds.
struct THttpCacheHead {
  static constexpr int32_t kMaxSegments = 100;
  static constexpr int32_t kHeadSize = 928;
  static constexpr int32_t kDataOffset = 4096;

  std::string ETag;  // at most 103
  int32_t Total = 0;
  int32_t Cached = -1;
  int32_t Last = kHeadSize;  // the position after the last data written in sequence
  std::vector<std::pair<int32_t, int32_t>> Segments;  // {start, length}, ascending

  std::string Pack() const;
  // False when the bytes are not a whole, consistent head.
  bool Unpack(const std::string& bytes);
};

class TIM_Base_HTTP_Client : public TIM_Mivo_Base_TCP_Client {
 public:
  TIM_Base_HTTP_Client(TSocketComponent* AOwner, const std::string& Url, const std::string& Method, bool Buffered,
                       const std::string& CustomHost = "");
  ~TIM_Base_HTTP_Client() override;

  void SetMethod(const std::string& Method);
  // The owner wants the resource from Position on: a new request follows. Main thread.
  void SetStartPosition(int32_t Position);
  int32_t Status() const { return status_; }
  // Bytes taken off the connection so far (heads and bodies), for progress.
  int64_t ReceivedBytes() const { return receivedBytes_; }

  // Body pieces as they arrive, on the client thread.
  std::function<void(const char* Data, int32_t Count)> OnData;

 protected:
  virtual void DoData(const char* Data, int32_t Count);
  virtual void DoPostWork();
  virtual void DoBufferedWork();

  void BuildLogIn(std::string& Stream) override;
  void ReadSize() override;
  void DoError() override;
  void DoIdle(int32_t Count) override;
  void DoDisconnected() override;

  // The cache as a subclass plays from it, on the client thread. A read stops at the
  // end of the cached segment that holds the read position and at what the file
  // really holds, so bytes still missing are never taken for data. 0 when the
  // position is not cached.
  int32_t ReadCache(char* Buffer, int32_t Count);
  // Reads on across segment ends until Count bytes or nothing more is cached; the
  // bytes read.
  int32_t ReadCacheFully(char* Buffer, int32_t Count);
  // Origin 0 sets the read position, 1 moves it by Offset; the new position.
  int32_t SeekCache(int32_t Offset, int Origin);
  // Four bytes at Offset (or at the read position when Offset < 0), big-endian; -1
  // when fewer than four are cached there.
  int32_t ReadCacheInt32BE(int32_t Offset);
  int32_t CachePosition() const { return cacheReadPos_; }
  // The resource's size, 0 while unknown.
  int32_t CacheTotal() const { return head_.Total; }

 private:
  void ReadChunkHttpBuffer();
  // False while the head has not arrived whole.
  bool ParseHead();
  // False when a chunk-size line runs on past its limit.
  bool TakeChunks();
  // A head or chunk-size line without end: the connection ends and the request goes again.
  void EndOverlongLine(const std::string& Where);
  void SetCacheTarget(int32_t Total, const std::string& ETag);
  void UpdateConnectMem();
  bool FindMissing(int32_t From);
  void WriteCacheData(const char* Data, size_t Count);
  bool OpenCache();
  void CloseCache();
  void WriteHead();

  std::string url_, hostHeader_, path_, method_;
  bool posting_ = false;
  std::string userAgent_;
  std::atomic<int32_t> status_{0};
  std::vector<std::string> headLines_;
  std::string received_;
  size_t readPos_ = 0;
  bool chunked_ = false;
  int32_t contentLength_ = 0;
  const bool buffered_;
  THttpCacheHead head_;
  int fd_ = -1;
  std::string cacheName_;
  int32_t cacheReadPos_ = 0;
  int32_t requestFrom_ = 0;
  int32_t filling_ = -1;  // index of the segment being filled
  int32_t remaining_ = 0;
  bool wholeCached_ = false;
  std::atomic<int32_t> startPosition_{0};
  int32_t receivedPos_ = 0;
  std::atomic<int64_t> receivedBytes_{0};
};

}  // namespace vizu
