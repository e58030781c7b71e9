#include "foundation/UiMap.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "vcl/Controls.h"
#include "vcl/Forms.h"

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

}  // namespace
