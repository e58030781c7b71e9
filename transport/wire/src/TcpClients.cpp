/*
 * Keeps a mutex-guarded list of registered TCP clients, so they can be counted or stopped
 * together.
 */
#include "transport/TcpClients.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vizu {

namespace {

struct TLiveList {
  std::mutex lock;
  std::vector<TLiveTcpClient*> clients;
};

TLiveList& Live() {
  static TLiveList list;
  return list;
}

}  // namespace

void RegisterTCPClient(TLiveTcpClient* client) {
  if (!client) return;
  std::lock_guard<std::mutex> lock(Live().lock);
  Live().clients.push_back(client);
}

void UnregisterTCPClient(TLiveTcpClient* client) {
  std::lock_guard<std::mutex> lock(Live().lock);
  auto& c = Live().clients;
  // Drops every entry equal to the pointer; an unregistered or null one changes nothing.
  c.erase(std::remove(c.begin(), c.end(), client), c.end());
}

int32_t GetTCPClientCount() {
  std::lock_guard<std::mutex> lock(Live().lock);
  return static_cast<int32_t>(Live().clients.size());
}

void StopAllTCPClients() {
  std::lock_guard<std::mutex> lock(Live().lock);
  // The list stays locked during each Stop, and std::mutex is not recursive, so Stop must not
  // register or unregister on this thread.
  for (TLiveTcpClient* client : Live().clients) client->Stop();
}

}  // namespace vizu
