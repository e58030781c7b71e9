/*
 * Drives wave output and input devices through a virtual audio card and checks the callbacks,
 * flags, bytes and timing that come out. A test opens a device with a callback, queues Block
 * headers on it, gets the card's side of the same device from LastOutput or LastInput, and calls
 * Step to move blocks along. Callbacks run on the device's own thread but have finished when Step
 * returns, so stepped tests read their results without waiting. Tests that call SetStepped(false)
 * run against the clock instead, and get their blocks back by waiting or by closing the device.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "audio/Wave.h"
#include "rtl/Streams.h"
#include "testing/HangBound.h"
#include "testing/RefusingSoundHardware.h"

using namespace audio;

namespace {

// Ties a wave header to the bytes it points at. The device is handed the address of hdr, and
// hdr.lpData points into data, so a queued Block must stay where it is until it comes back. A
// copy's header would still point at the bytes of the Block it was copied from.
struct Block {
  TWaveHdr hdr;
  std::vector<char> data;
  // The size n counts bytes, not samples: 4096 bytes hold 2048 samples of 16 bits.
  explicit Block(size_t n, char fill = 0, uintptr_t user = 0) : data(n, fill) {
    hdr.lpData = data.data();
    hdr.dwBufferLength = static_cast<uint32_t>(n);
    hdr.dwUser = user;
    PrepareHeader(&hdr);
  }
};

// Records callbacks in parallel vectors, so index i in calls, recorded and threads belongs to the
// same callback. Add locks because it runs on the device thread; the tests read the vectors
// unlocked, after Step, Reset or Close has returned.
struct Done {
  std::mutex m;
  std::vector<std::pair<uint32_t, uintptr_t>> calls;  // message, user value
  std::vector<uint32_t> recorded;
  std::vector<std::thread::id> threads;
  // Copies the values out of the header at once, since the block may be queued again or changed
  // after the callback.
  void Add(uint32_t msg, TWaveHdr* h) {
    std::lock_guard<std::mutex> lock(m);
    calls.emplace_back(msg, h->dwUser);
    recorded.push_back(h->dwBytesRecorded);
    threads.push_back(std::this_thread::get_id());
  }
};

class VirtualWave : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stepped mode has to be set before a test opens its device. The tests that need real time
    // switch it off again first.
    VirtualAudio().SetStepped(true);
    VirtualAudio().SetKeepPlayed(true);
  }
  rtl::TInstalledCopy<TVirtualAudio> virtualAudio_;
};

}  // namespace

TEST_F(VirtualWave, OutputPlaysBuffersInOrderOnTheDeviceThreadAndKeepsWhatItPlayed) {
  // Declared before the device, so it is destroyed after it: a callback made while the device
  // closes still finds a live Done.
  Done done;
  std::unique_ptr<TWaveOut> out;
  ASSERT_EQ(WaveOutOpen(out, WAVE_MAPPER, MakePcmFormat(22050), [&](uint32_t m, TWaveHdr* h) { done.Add(m, h); }),
            MMSYSERR_NOERROR);
  Block a(4096, 'a', 1), b(4096, 'b', 2), c(100, 'c', 3);
  ASSERT_EQ(out->Write(&a.hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(out->Write(&b.hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(out->Write(&c.hdr), MMSYSERR_NOERROR);
  auto dev = VirtualAudio().LastOutput();
  ASSERT_TRUE(dev);
  // Nothing has moved yet, because a stepped device plays no block until Step is called.
  EXPECT_EQ(dev->Queued(), 3u);

  // Step returns how many blocks it finished, which can be fewer than it was asked for.
  EXPECT_EQ(dev->Step(1), 1);
  ASSERT_EQ(done.calls.size(), 1u);
  EXPECT_EQ(done.calls[0], std::make_pair(MM_WOM_DONE, uintptr_t{1}));
  EXPECT_TRUE(a.hdr.dwFlags & WHDR_DONE);
  EXPECT_NE(done.threads[0], std::this_thread::get_id());

  EXPECT_EQ(dev->Step(10), 2);  // only two were left
  ASSERT_EQ(done.calls.size(), 3u);
  EXPECT_EQ(done.calls[1].second, 2u);
  EXPECT_EQ(done.calls[2].second, 3u);
  EXPECT_EQ(dev->Played(), std::string(4096, 'a') + std::string(4096, 'b') + std::string(100, 'c'));

  // A take hands over what played and forgets it: the next has only what came after.
  EXPECT_EQ(dev->TakePlayed(), std::string(4096, 'a') + std::string(4096, 'b') + std::string(100, 'c'));
  EXPECT_EQ(dev->Played(), "");
  Block d(10, 'd', 4);
  ASSERT_EQ(out->Write(&d.hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(dev->Step(1), 1);
  EXPECT_EQ(dev->TakePlayed(), std::string(10, 'd'));
}

TEST_F(VirtualWave, PauseHoldsRestartGoesOnAndResetHandsBackEveryQueuedBlock) {
  Done done;
  std::unique_ptr<TWaveOut> out;
  ASSERT_EQ(WaveOutOpen(out, 0, MakePcmFormat(44100), [&](uint32_t m, TWaveHdr* h) { done.Add(m, h); }), MMSYSERR_NOERROR);
  auto dev = VirtualAudio().LastOutput();
  std::vector<std::unique_ptr<Block>> blocks;
  for (uintptr_t i = 1; i <= 4; ++i) {
    // Blocks are held by pointer, so their headers keep their addresses while the vector grows.
    blocks.push_back(std::make_unique<Block>(4096, 'x', i));
    out->Write(&blocks.back()->hdr);
  }
  out->Pause();
  EXPECT_TRUE(dev->Paused());
  // A paused device makes Step return 0 rather than wait for a restart.
  EXPECT_EQ(dev->Step(2), 0);
  out->Restart();
  EXPECT_EQ(dev->Step(1), 1);

  // Paused once more with blocks 2 to 4 still queued, so that Reset has both a queue and a pause
  // to clear.
  out->Pause();
  out->Reset();  // returns blocks 2..4 at once, in order, and clears the pause
  // No Step comes between Reset and this count, so Reset itself must have run the three callbacks
  // before returning: 1 played plus 3 handed back makes 4.
  ASSERT_EQ(done.calls.size(), 4u);
  for (uintptr_t i = 0; i < 4; ++i) EXPECT_EQ(done.calls[i].second, i + 1);
  EXPECT_EQ(dev->Queued(), 0u);
  EXPECT_FALSE(dev->Paused());
  EXPECT_EQ(dev->Played().size(), 4096u);  // reset blocks were never played

  // Assigning the flags, rather than adding to them, drops the WHDR_DONE left from the first trip,
  // so the block goes in again as merely prepared.
  blocks[0]->hdr.dwFlags = WHDR_PREPARED;
  out->Write(&blocks[0]->hdr);
  EXPECT_EQ(dev->Step(1), 1);
  out->Close();
  EXPECT_TRUE(dev->Closed());
  // Close leaves the TWaveOut object in place, so a late Write gets an error code instead of
  // reaching a device that is gone.
  EXPECT_EQ(out->Write(&blocks[1]->hdr), MMSYSERR_INVALHANDLE);
}

TEST_F(VirtualWave, ACallbackThatQueuesItsBufferAgainKeepsTheDeviceGoing) {
  std::unique_ptr<TWaveOut> out;
  int calls = 0;
  // The callback needs the device, which exists only once the open has returned. Setting raw
  // afterwards is early enough, as no callback comes before the first Write.
  TWaveOut* raw = nullptr;
  ASSERT_EQ(WaveOutOpen(out, -1, MakePcmFormat(22050),
                        [&](uint32_t, TWaveHdr* h) {
                          // Calls 1 to 4 queue the block again and call 5 does not, so one block
                          // plays five times.
                          if (++calls < 5) raw->Write(h);
                        }),
            MMSYSERR_NOERROR);
  raw = out.get();
  Block a(2048, 'q');
  out->Write(&a.hdr);
  auto dev = VirtualAudio().LastOutput();
  // Only one block was queued, yet three are counted: a block written from the callback is played
  // within the same Step. The next Step asks for 10 and gets the 2 that remain.
  EXPECT_EQ(dev->Step(3), 3);
  EXPECT_EQ(dev->Step(10), 2);
  EXPECT_EQ(calls, 5);
}

TEST_F(VirtualWave, WhatComesFromOutsideBetweenBackToBackBlocksActsBeforeTheNextOneMoves) {
  // A player's way: every returned block is queued again from its callback. Meanwhile a
  // block written from another thread goes before the refill, and a pause holds the
  // blocks still queued.
  std::unique_ptr<TWaveOut> out;
  TWaveOut* raw = nullptr;
  Block a(64, 'a'), b(64, 'b'), c(64, 'c'), d(64, 'd'), e(64, 'e');
  int calls = 0;
  ASSERT_EQ(WaveOutOpen(out, -1, MakePcmFormat(22050),
                        [&](uint32_t, TWaveHdr* h) {
                          ++calls;
                          // Joining the thread fixes the order: e is in the queue before the
                          // callback writes a again. It also means that Write from another thread
                          // must not wait for a running callback, or the join would never end.
                          if (h == &a.hdr && calls == 1) std::thread([&] { raw->Write(&e.hdr); }).join();
                          if (h == &c.hdr) raw->Pause();
                          // Only the first callback refills, so a returns to the queue once,
                          // behind e.
                          if (calls == 1) raw->Write(h);
                        }),
            MMSYSERR_NOERROR);
  raw = out.get();
  for (Block* k : {&a, &b, &c, &d}) ASSERT_EQ(out->Write(&k->hdr), MMSYSERR_NOERROR);
  auto dev = VirtualAudio().LastOutput();
  // After a, the queue is b, c, d, e, a. The callback for c pauses the device, so the step ends
  // after a, b and c although 100 were asked for, and d, e, a stay queued.
  EXPECT_EQ(dev->Step(100), 3);
  EXPECT_EQ(dev->Queued(), 3u);
  out->Restart();
  EXPECT_EQ(dev->Step(100), 3);
  EXPECT_EQ(dev->Played(), std::string(64, 'a') + std::string(64, 'b') + std::string(64, 'c') + std::string(64, 'd') +
                               std::string(64, 'e') + std::string(64, 'a'));
}

TEST_F(VirtualWave, AStepOfHundredsOfBackToBackBlocksPlaysThemInTheOrderTheyCameBack) {
  // A player's six blocks, each queued again from its callback, for far more blocks than
  // one step holds back to back without a call from outside: none is lost, doubled or
  // played out of turn however long the run.
  std::unique_ptr<TWaveOut> out;
  TWaveOut* raw = nullptr;
  int calls = 0;
  ASSERT_EQ(WaveOutOpen(out, -1, MakePcmFormat(22050),
                        [&](uint32_t, TWaveHdr* h) {
                          // Calls 1 to 199 queue their block again. With the six written at the
                          // start that makes 199 + 6 = 205 blocks played, after which the queue is
                          // empty.
                          if (++calls < 200) raw->Write(h);
                        }),
            MMSYSERR_NOERROR);
  raw = out.get();
  std::vector<std::unique_ptr<Block>> blocks;
  std::string expected;
  for (char tag : std::string("abcdef")) {
    blocks.push_back(std::make_unique<Block>(2, tag));
    ASSERT_EQ(out->Write(&blocks.back()->hdr), MMSYSERR_NOERROR);
  }
  // Each block returns to the back of the queue, so the tags repeat in a cycle of six. As 205 is
  // 34 * 6 + 1, the run ends on an 'a'.
  for (int i = 0; i < 205; ++i) expected += std::string(2, "abcdef"[i % 6]);
  auto dev = VirtualAudio().LastOutput();
  EXPECT_EQ(dev->Step(1000), 205);
  EXPECT_EQ(dev->Played(), expected);
  EXPECT_EQ(dev->Queued(), 0u);
}

TEST_F(VirtualWave, InputFillsBuffersFromTheSourceAndResetReturnsTheRestEmpty) {
  std::vector<int16_t> ramp(8000);
  // Each sample's value is its own index, so a value read back tells which place in the source it
  // came from.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
  VirtualAudio().SetInputSource(MakeSampleSource(ramp, 22050));
  Done done;
  std::unique_ptr<TWaveIn> in;
  std::vector<std::vector<char>> seen;
  ASSERT_EQ(WaveInOpen(in, WAVE_MAPPER, MakePcmFormat(22050),
                       [&](uint32_t m, TWaveHdr* h) {
                         done.Add(m, h);
                         // Copies only the recorded bytes, not the whole buffer, so a block
                         // returned empty adds an empty entry.
                         seen.emplace_back(h->lpData, h->lpData + h->dwBytesRecorded);
                       }),
            MMSYSERR_NOERROR);
  Block a(4096, 0, 1), b(4096, 0, 2), c(4096, 0, 3);
  in->AddBuffer(&a.hdr);
  in->AddBuffer(&b.hdr);
  in->AddBuffer(&c.hdr);
  auto dev = VirtualAudio().LastInput();
  EXPECT_EQ(dev->Step(1), 0);  // not started
  in->Start();
  EXPECT_EQ(dev->Step(2), 2);
  ASSERT_EQ(seen.size(), 2u);
  auto s = BytesToSamples(std::string(seen[1].begin(), seen[1].end()));
  // A block of 4096 bytes takes 2048 samples, so the second one holds samples 2048 to 4095. The
  // source has the device's rate, which leaves the values as they were.
  EXPECT_EQ(s.front(), 2048);
  EXPECT_EQ(s.back(), 4095);
  EXPECT_EQ(done.calls[1].first, MM_WIM_DATA);

  in->Reset();
  ASSERT_EQ(done.calls.size(), 3u);
  // The third block was still waiting when Reset came, so it returns with no bytes recorded.
  EXPECT_EQ(done.recorded[2], 0u);
  EXPECT_EQ(done.calls[2].second, 3u);
}

TEST_F(VirtualWave, ACapturedWavFileIsBroughtToTheDeviceRate) {
  // A constant level stays the same when the rate is changed, so the checks below depend on how
  // long the sound lasts and not on how samples are interpolated.
  std::vector<int16_t> samples(1000, 1234);
  std::string path = ::testing::TempDir() + "mic11025.wav";
  ASSERT_TRUE(WriteWavFile(path, MakePcmFormat(11025), SamplesToBytes(samples)));
  auto src = ParseInputSource(path);
  ASSERT_TRUE(src);
  // Going from 11025 to 22050 Hz turns 1000 samples into about 2000. Index 1990 is therefore still
  // inside the recording and 2050 is past its end.
  std::vector<int16_t> out(2100);
  src->Read(out.data(), out.size(), MakePcmFormat(22050));
  EXPECT_EQ(out[0], 1234);
  EXPECT_EQ(out[1990], 1234);
  EXPECT_EQ(out[2050], 0);  // past the end: silence
  auto looped = ParseInputSource("loop:" + path);
  ASSERT_TRUE(looped);
  looped->Read(out.data(), out.size(), MakePcmFormat(22050));
  EXPECT_EQ(out[2050], 1234);  // said again
  EXPECT_EQ(ParseInputSource(::testing::TempDir() + "missing.wav"), nullptr);
  std::remove(path.c_str());
}

TEST_F(VirtualWave, ClosingAClockedDeviceReturnsItsBlocksWithoutPlayingThemOut) {
  VirtualAudio().SetStepped(false);
  Done done;
  std::unique_ptr<TWaveOut> out;
  ASSERT_EQ(WaveOutOpen(out, -1, MakePcmFormat(22050), [&](uint32_t m, TWaveHdr* h) { done.Add(m, h); }), MMSYSERR_NOERROR);
  // 22050 samples a second * 2 bytes * 30 seconds. A Close that let the block play out would hold
  // the test for half a minute.
  Block longBlock(22050 * 2 * 30, 0, 7);  // thirty seconds
  out->Write(&longBlock.hdr);
  out->Close();
  ASSERT_EQ(done.calls.size(), 1u);
  EXPECT_EQ(done.calls[0].second, 7u);
}

// A program that ends by exit() while it plays (its X connection broken) closes its
// devices before what it registered for the exit before it opened them runs, and so
// before the statics it made before them (the card's hub, the clock) go.
TEST_F(VirtualWave, AProgramEndingByExitClosesItsDevicesBeforeItsStaticsGo) {
  // In this style gtest runs the test program afresh for the child process, rather than going on
  // from a fork of one that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's exit code tells how it went: 3 is the plain exit, 4 means the device still took a
  // block in the exit handler, and 5 means the open failed.
  EXPECT_EXIT(
      {
        static std::unique_ptr<TWaveOut> out;
        static auto* block = new Block(22050 * 2 * 30);  // thirty seconds: playing still at exit
        std::atexit([] {
          if (out->Write(&block->hdr) == MMSYSERR_NOERROR) {
            std::fputs("the device still plays while the statics go\n", stderr);
            // Ends the process at once, so that code 4 reaches the parent without further handlers
            // running.
            std::_Exit(4);
          }
        });
        VirtualAudio().SetStepped(false);
        if (WaveOutOpen(out, -1, MakePcmFormat(22050), [](uint32_t, TWaveHdr*) {}) != MMSYSERR_NOERROR) std::_Exit(5);
        out->Write(&block->hdr);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(VirtualWave, RefusesFormatsAndDevicesItDoesNotHave) {
  std::unique_ptr<TWaveOut> out;
  TWaveFormatEx eightBit = MakePcmFormat(22050, 1, 8);
  EXPECT_EQ(WaveOutOpen(out, -1, eightBit, nullptr), WAVERR_BADFORMAT);
  EXPECT_EQ(WaveOutOpen(out, 3, MakePcmFormat(22050), nullptr), MMSYSERR_BADDEVICEID);
  // A refused open leaves the caller's pointer empty.
  EXPECT_FALSE(out);
  TWaveFormatEx f = MakePcmFormat(48000, 2);
  EXPECT_EQ(TWaveFormatEx::Unpack(f.Pack().data()), f);
  // 48000 frames a second * 2 channels * 2 bytes.
  EXPECT_EQ(f.nAvgBytesPerSec, 192000u);
}

TEST_F(VirtualWave, NumberedDevicesEachHaveTheirOwnMicrophoneAndPlayedMemory) {
  VirtualAudio().SetDeviceCount(3);
  EXPECT_EQ(WaveInDeviceCount(), 3);
  EXPECT_EQ(WaveOutDeviceCount(), 3);
  // Device ids count from 0 but the names count from 1. The mapper goes by the name of the first
  // device, and an id past the end has an empty name.
  EXPECT_EQ(WaveInDeviceName(1), "Virtual input 2");
  EXPECT_EQ(WaveOutDeviceName(WAVE_MAPPER), "Virtual output 1");
  EXPECT_EQ(WaveInDeviceName(3), "");
  std::unique_ptr<TWaveIn> refused;
  EXPECT_EQ(WaveInOpen(refused, 3, MakePcmFormat(22050), nullptr), MMSYSERR_BADDEVICEID);

  // Device 2 has a microphone of its own; the others share the card's.
  VirtualAudio().SetInputSource(MakeSampleSource(std::vector<int16_t>(4096, 111), 22050));
  VirtualAudio().SetInputSource(2, MakeSampleSource(std::vector<int16_t>(4096, 222), 22050));
  std::vector<int16_t> first[3];
  std::unique_ptr<TWaveIn> in[3];
  std::vector<Block> blocks;
  // Without the reserve, growing the vector would move Blocks whose header addresses the devices
  // already hold.
  blocks.reserve(3);
  for (int id = 0; id < 3; ++id) {
    // Device 0 is opened through the mapper: it is found below as number 0, while its DeviceId
    // still says WAVE_MAPPER.
    ASSERT_EQ(WaveInOpen(in[id], id == 0 ? WAVE_MAPPER : id, MakePcmFormat(22050),
                         [&first, id](uint32_t, TWaveHdr* h) { first[id].push_back(reinterpret_cast<int16_t*>(h->lpData)[0]); }),
              MMSYSERR_NOERROR);
    blocks.emplace_back(4096);
    in[id]->AddBuffer(&blocks.back().hdr);
    in[id]->Start();
  }
  // Goes backwards, so that a lookup which simply returned the latest device opened would fail on
  // numbers 1 and 0.
  for (int number = 2; number >= 0; --number) {
    auto dev = VirtualAudio().LastInput(number);
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->Number(), number);
    EXPECT_EQ(dev->Step(1), 1);
  }
  EXPECT_EQ(VirtualAudio().LastInput(0)->DeviceId(), WAVE_MAPPER);
  EXPECT_EQ(first[0], std::vector<int16_t>{111});
  EXPECT_EQ(first[1], std::vector<int16_t>{111});
  EXPECT_EQ(first[2], std::vector<int16_t>{222});

  // Two outputs keep apart what each played.
  std::unique_ptr<TWaveOut> out0, out1;
  ASSERT_EQ(WaveOutOpen(out0, 0, MakePcmFormat(22050), nullptr), MMSYSERR_NOERROR);
  ASSERT_EQ(WaveOutOpen(out1, 1, MakePcmFormat(22050), nullptr), MMSYSERR_NOERROR);
  Block a(100, 'a'), b(100, 'b');
  out0->Write(&a.hdr);
  out1->Write(&b.hdr);
  VirtualAudio().LastOutput(0)->Step(1);
  VirtualAudio().LastOutput(1)->Step(1);
  EXPECT_EQ(VirtualAudio().LastOutput(0)->Played(), std::string(100, 'a'));
  EXPECT_EQ(VirtualAudio().LastOutput(1)->Played(), std::string(100, 'b'));
  EXPECT_FALSE(VirtualAudio().LastOutput(2));
}

namespace {

class TCountingListener : public INoSoundHardwareListener {
 public:
  void SoundHardwareGivenUp() override { ++told; }
  // Atomic, so the count may be raised on one thread and read on another.
  std::atomic<int> told{0};
};

}  // namespace

TEST_F(VirtualWave, HardwareThatRefusesADeviceGivesWayToTheVirtualCardWhichIsToldOfOnce) {
  standin::TRefusingSoundHardware hardware;
  TCountingListener listener;
  rtl::TInstallScope<INoSoundHardwareListener> useListener(listener);
  // The refusal shows only when a device is first opened, so until then the backend is still the
  // hardware.
  ASSERT_EQ(Backend(), TAudioBackend::Hardware);

  // The device the settings name stands for the virtual card's one, and its blocks come back.
  Done done;
  std::unique_ptr<TWaveOut> out;
  // Number 3 is past the end of a card with one device, and opening it there directly gives
  // MMSYSERR_BADDEVICEID. Here the open succeeds because the number was meant for the hardware.
  ASSERT_EQ(WaveOutOpen(out, 3, MakePcmFormat(22050), [&](uint32_t m, TWaveHdr* h) { done.Add(m, h); }),
            MMSYSERR_NOERROR);
  auto dev = VirtualAudio().LastOutput();
  ASSERT_TRUE(dev);
  Block a(4096, 'a', 1);
  ASSERT_EQ(out->Write(&a.hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(dev->Step(1), 1);
  EXPECT_EQ(done.calls.size(), 1u);
  EXPECT_EQ(listener.told, 1);
  EXPECT_EQ(Backend(), TAudioBackend::Virtual);
  EXPECT_EQ(WaveOutDeviceCount(), 1);

  // Later devices open on the virtual card without asking the hardware or telling again.
  std::unique_ptr<TWaveIn> in;
  ASSERT_EQ(WaveInOpen(in, WAVE_MAPPER, MakePcmFormat(16000), nullptr), MMSYSERR_NOERROR);
  EXPECT_TRUE(VirtualAudio().LastInput());
  // Still 1 after two opens: the second went straight to the virtual card.
  EXPECT_EQ(hardware.Opens, 1);
  EXPECT_EQ(listener.told, 1);
}

// The tape lays what a device played (left) and what the microphone gave (right) on
// one timeline that starts at the time its header gives: a tone written after half a
// second of the tape's own time lies there, as long as it sounded.
TEST_F(VirtualWave, TheTapeHoldsWhatPlayedAndWhatTheMicrophoneGaveWhereEachHappened) {
  using clock = std::chrono::steady_clock;
  VirtualAudio().SetStepped(false);
  VirtualAudio().SetInputSource(MakeToneSource(440, 8000));
  const std::string path = ::testing::TempDir() + "card-tape.wav";
  const auto wallBefore = std::chrono::system_clock::now();
  // Taken just before the tape starts, so times measured from it are ahead of the tape's own by as
  // long as SetTapeFile takes. The margins of 0.02 s below have to cover that.
  const auto taped = clock::now();
  VirtualAudio().SetTapeFile(path);
  const auto wallAfter = std::chrono::system_clock::now();

  // 0.3 s of a 1 kHz tone after 0.2 s of silence, in one block at 22.05 kHz.
  std::vector<int16_t> played(22050 / 2, 0);
  for (size_t i = 22050 / 5; i < played.size(); ++i) played[i] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 1000 * i / 22050.0));
  std::atomic<int> outDone{0}, inDone{0};
  std::unique_ptr<TWaveOut> out;
  ASSERT_EQ(WaveOutOpen(out, -1, MakePcmFormat(22050), [&](uint32_t m, TWaveHdr*) { outDone += m == MM_WOM_DONE; }),
            MMSYSERR_NOERROR);
  Block block(played.size() * 2);
  std::memcpy(block.data.data(), played.data(), block.data.size());
  const double writtenAt = std::chrono::duration<double>(clock::now() - taped).count();
  out->Write(&block.hdr);
  ASSERT_TRUE(standin::Eventually([&] { return outDone == 1; }));
  const double doneAt = std::chrono::duration<double>(clock::now() - taped).count();
  // A tenth of a second from the microphone.
  std::unique_ptr<TWaveIn> in;
  ASSERT_EQ(WaveInOpen(in, -1, MakePcmFormat(16000), [&](uint32_t m, TWaveHdr*) { inDone += m == MM_WIM_DATA; }),
            MMSYSERR_NOERROR);
  // 1600 samples at 16 kHz are 0.1 s, at two bytes each.
  Block heard(1600 * 2);
  in->AddBuffer(&heard.hdr);
  in->Start();
  ASSERT_TRUE(standin::Eventually([&] { return inDone == 1; }));
  // Whole once the devices are gone.
  in.reset();
  out.reset();

  std::string bytes;
  {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }
  rtl::TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  const TWavHeader header = ReadWavHeader(stream, true);
  ASSERT_TRUE(header.Complete());
  EXPECT_EQ(header.WaveFormat().nChannels, 2);
  EXPECT_EQ(header.WaveFormat().nSamplesPerSec, TVirtualAudio::kTapeRate);
  // The sample data must run to the very end of the file, so everything from DataStart on can be
  // read as frames.
  ASSERT_EQ(header.DataStart + header.DataSize, static_cast<int64_t>(bytes.size()));
  // Its start, as ICRD says, in UTC to the microsecond.
  const size_t icrd = bytes.find("ICRD");
  ASSERT_NE(icrd, std::string::npos);
  std::tm utc{};
  double fraction = 0;
  // The text starts 8 bytes after the tag's first letter, behind the four-letter tag and its
  // four-byte size. The date and time take 19 characters, so the fraction begins right after them:
  // ".250000" gives 250000 microseconds.
  ASSERT_TRUE(strptime(bytes.c_str() + icrd + 8, "%Y-%m-%dT%H:%M:%S", &utc));
  fraction = std::atof(bytes.c_str() + icrd + 8 + 19);
  // timegm reads the fields as UTC; mktime would shift them by the local time zone.
  const auto start = std::chrono::system_clock::from_time_t(timegm(&utc)) +
                     std::chrono::microseconds(static_cast<int64_t>(fraction * 1e6 + 0.5));
  // The two distances add up to the whole span only when start lies inside it. With a span from 0
  // to 10, a start at 4 gives 4 + 6 = 10, but one at 12 gives 12 + 2 = 14. The extra microsecond
  // allows for rounding.
  EXPECT_LE(std::chrono::abs(start - wallBefore) + std::chrono::abs(wallAfter - start), wallAfter - wallBefore + std::chrono::microseconds(1));

  // Where each channel sounds: its first and last loud frame, in seconds.
  const std::vector<int16_t> frames = BytesToSamples(bytes.substr(static_cast<size_t>(header.DataStart)));
  // Samples of the two channels alternate, so the channel number is the first index, the stride is
  // 2 and i / 2 is the frame. If nothing is loud both ends stay -1, and the length of 0 fails the
  // checks below.
  auto sounding = [&](int channel) {
    double first = -1, last = -1;
    for (size_t i = channel; i < frames.size(); i += 2)
      if (std::abs(frames[i]) > 2000) {
        const double at = static_cast<double>(i / 2) / TVirtualAudio::kTapeRate;
        if (first < 0) first = at;
        last = at;
      }
    return std::make_pair(first, last);
  };
  const auto [toneFrom, toneTo] = sounding(0);
  EXPECT_NEAR(toneTo - toneFrom, 0.3, 0.02);
  // The tone follows 0.2 s of silence inside its block, so it cannot sound sooner than that after
  // the write.
  EXPECT_GE(toneFrom, writtenAt + 0.2 - 0.02);
  EXPECT_LE(toneTo, doneAt + 0.02);
  const auto [micFrom, micTo] = sounding(1);
  EXPECT_NEAR(micTo - micFrom, 0.1, 0.02);
  // The input was opened only after the output block had come back, so its sound must lie behind
  // the tone on the tape.
  EXPECT_GE(micFrom, doneAt - 0.02);
  VirtualAudio().SetTapeFile("");
  std::remove(path.c_str());
}
