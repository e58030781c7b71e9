#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "transport/TcpClients.h"

using namespace vizu;

namespace {

// A client whose thread leaves the list once it has been told to stop.
class FakeClient : public TLiveTcpClient {
 public:
  FakeClient() {
    RegisterTCPClient(this);
    thread_ = std::thread([this] {
      while (!stop_) std::this_thread::yield();
      UnregisterTCPClient(this);
    });
  }
  ~FakeClient() override {
    stop_ = true;
    thread_.join();
  }
  void Stop() override {
    ++stops;
    stop_ = true;
  }
  std::atomic<int> stops{0};

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(TcpClients, StopAllTellsEveryLiveClientOnceAndTheCountFallsToZero) {
  const int32_t before = GetTCPClientCount();
  {
    FakeClient a, b, c;
    EXPECT_EQ(GetTCPClientCount(), before + 3);
    StopAllTCPClients();
    EXPECT_EQ(a.stops + b.stops + c.stops, 3);
    // The shutdown waits for the clients' threads to leave.
    while (GetTCPClientCount() > before) std::this_thread::yield();
  }
  StopAllTCPClients();  // nobody left: nothing happens
  EXPECT_EQ(GetTCPClientCount(), before);
}
