#include "foundation/UiMap.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "testing/QtLoop.h"

namespace {

// The words of one control's layout line, by their keys.
std::map<std::string, std::string> LayoutOf(const std::string& map, const std::string& name) {
  std::istringstream lines(map);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("layout ", 0) != 0 || line.find(" name=" + name + " ") == std::string::npos) continue;
    std::map<std::string, std::string> fields;
    const size_t text = line.find(" text=");
    fields["text"] = line.substr(text + 6);
    std::istringstream words(line.substr(7, text - 7));
    std::string word;
    while (words >> word)
      if (const size_t eq = word.find('='); eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
    return fields;
  }
  return {};
}

int Width(const std::string& rect) { return std::stoi(rect.substr(rect.find(',', rect.find(',') + 1) + 1)); }

template <typename T>
T* Named(QWidget* parent, const char* name, QRect at) {
  T* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(at);
  return w;
}

// One window holding each case a learner meets: a label too narrow for its text, a
// button under a panel, a title that lets the mouse through to the clickable ground
// under it, and a plain box on that ground.
TEST(UiMapTest, TheLayoutLinesSayWhatAPersonCanReadAndReach) {
  vcl::Application().Initialize();
  QWidget window;
  window.setObjectName(QStringLiteral("Window"));
  window.resize(300, 200);
  auto* narrow = Named<QLabel>(&window, "Narrow", QRect(10, 10, 40, 20));
  narrow->setText(QStringLiteral("A label far too long for its place"));
  Named<QPushButton>(&window, "Covered", QRect(10, 50, 80, 30))->setText(QStringLiteral("Go"));
  Named<QWidget>(&window, "Panel", QRect(0, 40, 120, 60))->setAutoFillBackground(true);
  Named<vcl::TPaintBox>(&window, "Ground", QRect(150, 10, 140, 80))->OnClick = [](QObject*) {};
  auto* title = Named<QLabel>(&window, "Title", QRect(160, 20, 60, 20));
  title->setText(QStringLiteral("Title"));
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  Named<vcl::TPaintBox>(&window, "Box", QRect(230, 50, 40, 20));
  window.show();

  const std::string map = vizu::LayoutLines();
  EXPECT_NE(map.find("window name=Window "), std::string::npos) << map;
  const auto label = LayoutOf(map, "Narrow");
  ASSERT_FALSE(label.empty()) << map;
  EXPECT_GT(Width(label.at("room")), 40) << "the text's room, measured with the label's font";
  EXPECT_EQ(label.at("text"), "A label far too long for its place");

  const auto covered = LayoutOf(map, "Covered");
  ASSERT_FALSE(covered.empty()) << map;
  EXPECT_EQ(covered.at("click"), "1");
  EXPECT_EQ(covered.at("hit"), "Window:Panel");
  EXPECT_EQ(covered.at("shows"), "0");

  EXPECT_EQ(LayoutOf(map, "Title").at("hit"), "self") << "what lies under a control the mouse passes through";
  EXPECT_EQ(LayoutOf(map, "Ground").at("click"), "1");
  const auto box = LayoutOf(map, "Box");
  EXPECT_EQ(box.at("blank"), "1");
  EXPECT_EQ(box.at("under"), "Window:Ground");
  EXPECT_EQ(box.at("path"), "Window");
}

// The lines of one window's controls of a class, by their texts.
std::vector<std::string> TextsOf(const std::string& map, const std::string& window, const std::string& cls) {
  std::vector<std::string> texts;
  std::istringstream lines(map);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("layout window=" + window + " ", 0) == 0 && line.find(" class=" + cls + " ") != std::string::npos)
      texts.push_back(line.substr(line.find(" text=") + 6));
  return texts;
}

// Qt's dialogs name neither their buttons nor their prompts, and those are what says
// "OK" to a Chinese learner when Qt's translations are missing: the map lists them.
TEST(UiMapTest, TheButtonsAndPromptsOfQtsDialogsAreListedWithTheirTexts) {
  vcl::Application().Initialize();
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Title"), QStringLiteral("The note"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  box.setObjectName(QStringLiteral("Box"));
  box.show();
  QInputDialog prompt;
  prompt.setObjectName(QStringLiteral("Prompt"));
  prompt.setLabelText(QStringLiteral("Your word:"));
  prompt.show();

  const std::string map = vizu::LayoutLines();
  std::vector<std::string> buttons = TextsOf(map, "Box", "QPushButton");
  std::sort(buttons.begin(), buttons.end());
  EXPECT_EQ(buttons, (std::vector<std::string>{"Cancel", "OK"})) << map;
  const std::vector<std::string> labels = TextsOf(map, "Prompt", "QLabel");
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Your word:"), labels.end()) << map;
  EXPECT_EQ(TextsOf(map, "Prompt", "QPushButton").size(), 2u) << map;
}

// A map that walked every widget on every tick cost a busy class program most of its
// window thread. The map is described again only when something it lists may have
// changed: a picture repainted the same stays quiet, while a new text, a box that is
// no longer one colour, a moved control and the program's watched state each bring it.
TEST(UiMapTest, TheMapIsDescribedAgainOnlyWhenWhatItListsChanged) {
  vcl::Application().Initialize();
  QTemporaryDir dir;
  const std::string file = QDir(dir.path()).filePath(QStringLiteral("map")).toStdString();
  QWidget window;
  window.setObjectName(QStringLiteral("Window"));
  window.resize(300, 200);
  auto* said = Named<QLabel>(&window, "Said", QRect(10, 10, 120, 20));
  said->setText(QStringLiteral("Hello"));
  auto* level = Named<vcl::TPaintBox>(&window, "Level", QRect(150, 10, 100, 40));
  window.show();
  ASSERT_TRUE(standin::LoopUntil([&] { return window.isVisible() && level->isVisible(); }));

  int described = 0;
  std::string state = "state 1";
  vizu::TUiMapFile map(
      file, [&] { return ++described, state + '\n'; }, [&] { return state; });
  auto read = [&] {
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  };
  ASSERT_TRUE(map.Refresh());
  ASSERT_EQ(LayoutOf(read(), "Level").at("blank"), "1");
  // Each change is followed by the paint it brings before the tick.
  auto tick = [&] {
    QCoreApplication::processEvents();
    return map.Refresh();
  };
  // What showing the window brought settles.
  ASSERT_TRUE(standin::LoopUntil([&] { return !tick(); }));
  EXPECT_FALSE(tick()) << "nothing changed";

  struct TCase {
    const char* what;
    std::function<void()> change;
    bool described;
  } cases[] = {
      {"the box painted as it was", [&] { vcl::ClearedCanvas(*level); level->repaint(); }, false},
      {"the box no longer one colour",
       [&] {
         vcl::TCanvas& c = level->Canvas();
         c.Brush = vcl::TBrush{vcl::clRed, vcl::bsSolid};
         c.FillRect(vcl::Rect(0, 0, 20, 20));
         level->repaint();
       },
       true},
      {"the box painted again as it now is", [&] { level->repaint(); }, false},
      {"a label's new text", [&] { said->setText(QStringLiteral("Goodbye")); said->repaint(); }, true},
      {"a control moved", [&] { said->move(20, 30); }, true},
      {"the program's state", [&] { state = "state 2"; }, true},
      {"a window hidden", [&] { level->hide(); }, true},
  };
  for (const TCase& c : cases) {
    const int before = described;
    c.change();
    EXPECT_EQ(tick(), c.described) << c.what;
    EXPECT_EQ(described - before, c.described ? 1 : 0) << c.what;
    EXPECT_FALSE(tick()) << "after " << c.what;
  }
  const std::string written = read();
  EXPECT_EQ(LayoutOf(written, "Said").at("text"), "Goodbye");
  EXPECT_EQ(written.rfind("state 2\n", 0), 0u) << written;
  EXPECT_TRUE(LayoutOf(written, "Level").empty()) << written;
}

}  // namespace
