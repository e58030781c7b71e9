#include "vcl/QtServices.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "rtl/Gbk.h"
#include "rtl/Timer.h"
#include "testing/QtLoop.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

namespace {

class QtServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::Application().Initialize(); }

  static bool LoopUntil(const std::function<bool()>& pred) { return standin::LoopUntil(pred); }
};

TEST_F(QtServicesTest, CallsFromAWorkerRunOnTheMainThreadInOrder) {
  std::vector<int> order;
  std::vector<bool> onMain;
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i)
      rtl::CallAfter([&, i] {
        order.push_back(i);
        onMain.push_back(rtl::IsMainThread());
      });
  });
  worker.join();
  rtl::ProcessMessages();  // one pass runs what was queued before it
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onMain[i]);
  }
}

// A pass that waits for its work ends with a call another thread queues, and one with
// a bound ends at it when nothing comes.
TEST_F(QtServicesTest, AWaitingPassEndsWithACallFromAnotherThreadOrAtItsBound) {
  std::promise<void> waiting;
  bool done = false;
  std::thread worker([&, started = waiting.get_future()]() mutable {
    started.wait();
    rtl::CallAfter([&] { done = true; });
  });
  waiting.set_value();
  rtl::ProcessMessagesUntil([&] { return done; });
  worker.join();
  EXPECT_TRUE(done);
  rtl::Services().WaitMessage(1);
}

TEST_F(QtServicesTest, TimerTicksOnTheMainThreadUntilDisabled) {
  rtl::TTimer timer;
  timer.SetInterval(1);
  int ticks = 0;
  bool allOnMain = true;
  timer.SetOnTimer([&](rtl::TTimer* t) {
    allOnMain = allOnMain && rtl::IsMainThread();
    if (++ticks == 3) t->SetEnabled(false);  // stopped from its own tick
  });
  ASSERT_TRUE(LoopUntil([&] { return ticks >= 3; }));
  EXPECT_TRUE(allOnMain);
  // A disabled timer stays quiet: give the loop a pass with a new tick queued behind it.
  bool passDone = false;
  rtl::TTimer marker;
  marker.SetInterval(5);
  marker.SetOnTimer([&](rtl::TTimer* t) {
    passDone = true;
    t->SetEnabled(false);
  });
  ASSERT_TRUE(LoopUntil([&] { return passDone; }));
  EXPECT_EQ(ticks, 3);
}

TEST_F(QtServicesTest, MessageBoxIsAnsweredByTheTest) {
  QString title, message, family;
  vcl::AnswerNextDialog([&](QDialog& d) {
    title = d.windowTitle();
    if (auto* label = d.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      message = label->text();
      family = QFontInfo(label->font()).family();
    }
    vcl::PressButton(d, QStringLiteral("No"));
  });
  int r = rtl::Services().MessageBox(rtl::Gbk("确认退出吗？"), rtl::Gbk("提示"), rtl::mbYes | rtl::mbNo);
  EXPECT_EQ(r, rtl::mrNo);
  EXPECT_EQ(title, QStringLiteral("提示"));
  EXPECT_EQ(message, QStringLiteral("确认退出吗？"));
  EXPECT_EQ(family, QStringLiteral("WenQuanYi Micro Hei"));
  EXPECT_EQ(vcl::PendingDialogAnswers(), 0u);
}

// The program may end before its loop runs (a start that gives up, a shutdown
// driven from outside Run): Run then returns at once, and boxes shown meanwhile
// still wait for their answer.
TEST_F(QtServicesTest, TerminateOutsideRunEndsTheComingRunAndLeavesModalBoxesWorking) {
  vcl::Application().Terminate();
  EXPECT_TRUE(vcl::Application().Terminated());
  bool answered = false;
  vcl::AnswerNextDialog([&](QDialog& d) {
    answered = true;
    vcl::PressButton(d, QStringLiteral("No"));
  });
  EXPECT_EQ(rtl::Services().MessageBox("end?", "caption", rtl::mbYes | rtl::mbNo), rtl::mrNo);
  EXPECT_TRUE(answered);
  EXPECT_EQ(vcl::Application().Run(), 0);
}

TEST_F(QtServicesTest, InputBoxConfirmedOrCancelled) {
  std::string value = rtl::Gbk("旧");
  vcl::AnswerNextDialog([](QDialog& d) { vcl::PressButton(d, QStringLiteral("Cancel")); });
  EXPECT_FALSE(rtl::Services().InputBox("caption", "prompt", value));
  EXPECT_EQ(value, rtl::Gbk("旧"));

  vcl::AnswerNextDialog([](QDialog& d) {
    d.findChild<QLineEdit*>()->setText(QStringLiteral("新的"));
    vcl::PressButton(d, QStringLiteral("OK"));
  });
  EXPECT_TRUE(rtl::Services().InputBox("caption", "prompt", value));
  EXPECT_EQ(value, rtl::Gbk("新的"));
}

}  // namespace

namespace {

TEST_F(QtServicesTest, AnExceptionInAQueuedCallReachesTheHandlerAndTheLoopGoesOn) {
  std::vector<std::string> caught;
  vcl::Application().OnException = [&](const std::string& text) { caught.push_back(text); };
  bool after = false;
  rtl::CallAfter([] { throw std::runtime_error("broken handler"); });
  rtl::CallAfter([&] { after = true; });
  EXPECT_TRUE(LoopUntil([&] { return after; }));
  vcl::Application().OnException = nullptr;
  EXPECT_EQ(caught, std::vector<std::string>{"broken handler"});
}

}  // namespace
