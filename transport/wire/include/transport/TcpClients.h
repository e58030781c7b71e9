#pragma once
// The live messaging TCP clients of the program. Every client thread registers here
// from construction to destruction, so that shutdown can tell them all to stop and
// wait until none is left.
#include <cstdint>

namespace vizu {

class TLiveTcpClient {
 public:
  virtual ~TLiveTcpClient() = default;
  // Asks the client thread to end without reconnecting; callable from any thread. It
  // runs under the list's lock, so the client leaves the list later, from its thread.
  virtual void Stop() = 0;
};

void RegisterTCPClient(TLiveTcpClient* client);
void UnregisterTCPClient(TLiveTcpClient* client);
int32_t GetTCPClientCount();
// Stop on every live client, under the list's lock (a client cannot leave meanwhile).
void StopAllTCPClients();

}  // namespace vizu
