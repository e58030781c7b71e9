#pragma once
// A small HTTP server on 127.0.0.1 at a free port that plays the product's web
// services in tests. It keeps every request exactly as its bytes arrived and
// answers with what the test registered for the request's path. Whatever should
// wait (the reply head, a piece of the body) waits on a gate that the test opens,
// so no test has to sleep.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/HangBound.h"

namespace standin {

// How long every stand-in holds each reply before it goes out: VIZU_STANDIN_DELAY_MS,
// 0 when unset. A run with a slow server shows which test expects an answer sooner
// than a hang would take; a held reply still keeps its order and its gates.
std::chrono::milliseconds ReplyDelay();

// Every thread of the stand-ins carries this name, so that a bench running the
// program's side in the same process can tell the servers' CPU from its own.
constexpr const char* kStandInThreadName = "standin";
// Gives the calling thread that name.
void NameStandInThread();

// Closed until the test opens it; stopping the server opens every gate.
class TGate {
 public:
  void Open();
  bool IsOpen();
  void Wait();
  // Waits at most ms; true when it is open.
  bool WaitFor(int ms);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

struct TPiece {
  std::string Data;
  std::shared_ptr<TGate> Gate;  // when set, the piece waits until it is open
};

enum class TEnd {
  Close,  // an orderly close after the reply
  Reset,  // the connection is reset (dropped) after what was sent
};

struct TReply {
  int Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;  // sent in this order
  std::string Body;
  std::vector<TPiece> Pieces;      // when not empty, the body, sent piece by piece
  bool SendContentLength = true;   // "Content-Length" after the registered headers
  int64_t ContentLength = -1;      // announce this instead of the body's length
  std::shared_ptr<TGate> HoldHead; // nothing is sent before this gate opens
  bool DropWithoutReply = false;   // reset the connection once the request is in
  std::shared_ptr<TGate> HoldEnd;  // the connection ends only after this gate opens
  TEnd End = TEnd::Close;
};

// A plain reply: this body with this status.
inline TReply TextReply(std::string body, int status = 200) {
  TReply r;
  r.Status = status;
  r.Body = std::move(body);
  return r;
}

struct TRequest {
  std::string Raw;     // request line, headers and body, byte for byte
  std::string Method;
  std::string Target;  // as on the request line
  std::string Path;    // the target without scheme, host and query
  std::string Query;   // after "?", without it
  std::string Body;
  // The value of the first header of that name (letter case ignored), or "".
  std::string Header(const std::string& name) const;
};

class TStandInServer {
 public:
  TStandInServer();
  ~TStandInServer();
  TStandInServer(const TStandInServer&) = delete;
  TStandInServer& operator=(const TStandInServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string Url(const std::string& path = "/") const;

  // Every request to path gets reply. A list is used in turn, its last reply
  // repeating. Unregistered paths get 404 with an empty body.
  void On(const std::string& path, TReply reply);
  void On(const std::string& path, std::vector<TReply> replies);
  // Every request to path is answered by handler, called on the connection's thread
  // once the request is in: a service whose answer depends on the request and on
  // what came before. Replies registered with On for the path take its place: a test
  // scripts one page of a service that otherwise answers by itself.
  void Handle(const std::string& path, std::function<TReply(const TRequest&)> handler);

  std::shared_ptr<TGate> NewGate();

  std::vector<TRequest> Requests();
  // Waits until at least n requests have arrived in full; false only on a hang.
  bool WaitForRequests(size_t n, int timeoutMs = kHangBoundMs);

  // Stops listening, ends open connections and opens every gate.
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool ReadRequest(int fd, TRequest& req);
  TReply NextReply(const TRequest& request);
  void HoldForDelay();  // ReplyDelay(), cut short by Stop

  int listenFd_ = -1;
  int port_ = 0;
  std::thread acceptThread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<std::thread> connThreads_;
  std::vector<int> connFds_;
  std::vector<TRequest> requests_;
  std::map<std::string, std::pair<std::vector<TReply>, size_t>> replies_;
  std::map<std::string, std::function<TReply(const TRequest&)>> handlers_;
  std::vector<std::shared_ptr<TGate>> gates_;
};

}  // namespace standin
