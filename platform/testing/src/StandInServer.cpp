#include "testing/StandInServer.h"

#include <arpa/inet.h>

#include <chrono>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "rtl/Strings.h"

namespace standin {
namespace {

bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Requests to 127.0.0.1 must never wander off to a proxy of the environment.
void KeepLoopbackOffProxies() {
  const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  bool any = false;
  for (const char* n : names)
    if (const char* v = std::getenv(n); v && *v) any = true;
  if (!any) return;
  std::string list = "127.0.0.1,localhost";
  if (const char* v = std::getenv("no_proxy"); v && *v) list = std::string(v) + "," + list;
  ::setenv("no_proxy", list.c_str(), 1);
  ::setenv("NO_PROXY", list.c_str(), 1);
}

}  // namespace

std::chrono::milliseconds ReplyDelay() {
  static const std::chrono::milliseconds delay = [] {
    const char* v = std::getenv("VIZU_STANDIN_DELAY_MS");
    return std::chrono::milliseconds(v ? std::max(0, std::atoi(v)) : 0);
  }();
  return delay;
}

void NameStandInThread() { pthread_setname_np(pthread_self(), kStandInThreadName); }

void TGate::Open() {
  {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
  }
  cv_.notify_all();
}

bool TGate::IsOpen() {
  std::lock_guard<std::mutex> lock(m_);
  return open_;
}

void TGate::Wait() {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [this] { return open_; });
}

bool TGate::WaitFor(int ms) {
  std::unique_lock<std::mutex> lock(m_);
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return open_; });
}

std::string TRequest::Header(const std::string& name) const {
  size_t headEnd = Raw.find("\r\n\r\n");
  std::string head = Raw.substr(0, headEnd);
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    size_t start = pos + 2;
    size_t end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos && rtl::SameText(line.substr(0, colon), name)) return rtl::Trim(line.substr(colon + 1));
    pos = end;
  }
  return "";
}

TStandInServer::TStandInServer() {
  KeepLoopbackOffProxies();
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("stand-in server: no socket");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("stand-in server: cannot listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TStandInServer::~TStandInServer() { Stop(); }

std::string TStandInServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TStandInServer::On(const std::string& path, TReply reply) { On(path, std::vector<TReply>{std::move(reply)}); }

void TStandInServer::On(const std::string& path, std::vector<TReply> replies) {
  std::lock_guard<std::mutex> lock(m_);
  replies_[path] = {std::move(replies), 0};
}

std::shared_ptr<TGate> TStandInServer::NewGate() {
  auto gate = std::make_shared<TGate>();
  std::lock_guard<std::mutex> lock(m_);
  if (stopping_) gate->Open();
  gates_.push_back(gate);
  return gate;
}

std::vector<TRequest> TStandInServer::Requests() {
  std::lock_guard<std::mutex> lock(m_);
  return requests_;
}

bool TStandInServer::WaitForRequests(size_t n, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

void TStandInServer::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (stopping_) return;
    stopping_ = true;
    for (int fd : connFds_) ::shutdown(fd, SHUT_RDWR);
    for (auto& g : gates_) g->Open();
  }
  cv_.notify_all();
  ::shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  {
    std::lock_guard<std::mutex> lock(m_);
    threads.swap(connThreads_);
  }
  for (auto& t : threads) t.join();
}

void TStandInServer::AcceptLoop() {
  NameStandInThread();
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard<std::mutex> lock(m_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    connFds_.push_back(fd);
    connThreads_.emplace_back([this, fd] {
      NameStandInThread();
      Serve(fd);
    });
  }
}

bool TStandInServer::ReadRequest(int fd, TRequest& req) {
  std::string data;
  // Appends what arrives next; false when the connection ends first.
  auto receive = [&] {
    char buf[4096];
    for (;;) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.append(buf, static_cast<size_t>(n));
      return true;
    }
  };
  size_t headEnd;
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
    if (!receive()) return false;
  req.Raw = data;
  size_t bodyLen = 0;
  if (std::string cl = req.Header("Content-Length"); !cl.empty()) bodyLen = std::stoul(cl);
  while (data.size() < headEnd + 4 + bodyLen)
    if (!receive()) return false;
  req.Raw = data;
  req.Body = data.substr(headEnd + 4);
  size_t lineEnd = data.find("\r\n");
  std::string line = data.substr(0, lineEnd);
  size_t sp1 = line.find(' ');
  size_t sp2 = line.rfind(' ');
  req.Method = line.substr(0, sp1);
  req.Target = (sp1 != std::string::npos && sp2 > sp1) ? line.substr(sp1 + 1, sp2 - sp1 - 1) : "";
  std::string path = req.Target;
  if (size_t scheme = path.find("://"); scheme != std::string::npos && path[0] != '/') {
    size_t slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  if (size_t q = path.find('?'); q != std::string::npos) {
    req.Query = path.substr(q + 1);
    path.resize(q);
  }
  req.Path = path;
  return true;
}

void TStandInServer::Handle(const std::string& path, std::function<TReply(const TRequest&)> handler) {
  std::lock_guard<std::mutex> lock(m_);
  handlers_[path] = std::move(handler);
}

TReply TStandInServer::NextReply(const TRequest& request) {
  const std::string& path = request.Path;
  std::function<TReply(const TRequest&)> handler;
  {
    std::lock_guard<std::mutex> lock(m_);
    auto h = handlers_.find(path);
    if (h != handlers_.end() && replies_.find(path) == replies_.end()) handler = h->second;
  }
  // Outside the lock: the handler may take its own.
  if (handler) return handler(request);
  std::lock_guard<std::mutex> lock(m_);
  auto it = replies_.find(path);
  if (it == replies_.end() || it->second.first.empty()) {
    TReply r;
    r.Status = 404;
    return r;
  }
  auto& [list, next] = it->second;
  TReply r = list[std::min(next, list.size() - 1)];
  if (next < list.size()) ++next;
  return r;
}

void TStandInServer::HoldForDelay() {
  if (ReplyDelay().count() == 0) return;
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait_for(lock, ReplyDelay(), [this] { return stopping_; });
}

void TStandInServer::Serve(int fd) {
  auto reset = [fd] {
    linger lg{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  };
  TRequest req;
  bool whole = ReadRequest(fd, req);
  TReply reply;
  if (whole) {
    reply = NextReply(req);
    {
      std::lock_guard<std::mutex> lock(m_);
      requests_.push_back(req);
    }
    cv_.notify_all();
    HoldForDelay();
  }
  if (whole && reply.DropWithoutReply) {
    reset();
  } else if (whole) {
    if (reply.HoldHead) reply.HoldHead->Wait();
    std::string body = reply.Body;
    if (!reply.Pieces.empty()) {
      body.clear();
      for (auto& p : reply.Pieces) body += p.Data;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.Status) + " " + Reason(reply.Status) + "\r\n";
    for (auto& [name, value] : reply.Headers) head += name + ": " + value + "\r\n";
    if (reply.SendContentLength)
      head += "Content-Length: " +
              std::to_string(reply.ContentLength >= 0 ? reply.ContentLength : static_cast<int64_t>(body.size())) + "\r\n";
    head += "Connection: close\r\n\r\n";
    bool ok = true;
    if (reply.Pieces.empty()) {
      ok = SendAll(fd, head + body);
    } else {
      ok = SendAll(fd, head);
      for (auto& p : reply.Pieces) {
        if (!ok) break;
        if (p.Gate) p.Gate->Wait();
        ok = SendAll(fd, p.Data);
      }
    }
    if (reply.HoldEnd) reply.HoldEnd->Wait();
    if (reply.End == TEnd::Reset) {
      reset();
    } else if (ok) {
      // An orderly end: say so, then wait for the client to close its side, so that
      // nothing it still sends turns the close into a reset.
      ::shutdown(fd, SHUT_WR);
      char buf[1024];
      while (::recv(fd, buf, sizeof buf, 0) > 0) {
      }
    }
  }
  std::lock_guard<std::mutex> lock(m_);
  connFds_.erase(std::remove(connFds_.begin(), connFds_.end(), fd), connFds_.end());
  ::close(fd);
}

}  // namespace standin
