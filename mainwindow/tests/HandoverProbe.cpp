// Started from a program folder by SecondStartTest, as a learner: a running instance
// of this program file and a second start of it, in one process; prints the link the
// running one received from the second.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <string>

#include "foundation/AppGlobals.h"
#include "mainwindow/LinkHandover.h"
#include "testing/HangBound.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string program = vizu::RunningProgramFile();
  auto noCookie = [] { return std::string("null"); };
  vizu::TLinkHandoverServer running(vizu::HandoverServerName(program), vizu::HandoverFilePath(program));
  std::string received;
  running.SetOnLink([&](int32_t, const std::string& text) {
    received = text;
    app.quit();
  });
  if (running.Start({}, noCookie)) return 2;
  // The running one goes on to prepare the learner's files, as the program does.
  vizu::InitAppGlobals();
  vizu::TLinkHandoverServer second(vizu::HandoverServerName(program), vizu::HandoverFilePath(program));
  if (!second.Start({"mivo://lesson"}, noCookie)) return 3;
  QTimer::singleShot(standin::kHangBoundMs, &app, &QCoreApplication::quit);
  app.exec();
  std::printf("%s\n", received.c_str());
  return 0;
}
