// The page snapshot: the English layer at a play position saved as a JPEG picture of
// the page width by 450, the current sentence in red and its read part in blue.
#include <gtest/gtest.h>

#include <QImage>

#include "../page/PageTestSupport.h"
#include "BookUiApp.h"
#include "book/PageGeometry.h"
#include "book/PageSnapshot.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"

using namespace vizu;
using namespace vizu::pagetest;

namespace {

int Count(const QImage& image, bool (*kind)(const QColor&)) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += kind(image.pixelColor(x, y));
  return n;
}
bool Reddish(const QColor& c) { return c.red() > 150 && c.green() < 120 && c.blue() < 120; }
bool Bluish(const QColor& c) { return c.blue() > 150 && c.red() < 120 && c.green() < 120; }

TEST(PageSnapshot, TheEnglishLayerAtAPlayPositionIsSavedAsAJpegWithItsSentenceHighlighted) {
  vizu::uitest::App();
  TOpenLesson open(FlowingLesson({{3, 0, "Good morning, Anna.", rtl::Gbk("早上好，安娜。")},
                                  {4, 1, "Where are you going this fine morning?", rtl::Gbk("你要去哪儿？")}}));
  ASSERT_TRUE(open.Opened());
  StudyState().ShowLayers = {1, 0, 0, 0};
  SetPageZoom(4);
  TFakePane english{0, 550, 400}, chinese{0, 100, 400};
  TFakeScrollBar bar;
  ArrangeTextPanes(chinese, english, bar);
  // Half-way through the second sentence.
  LocateTextItemAtPosition(9000);
  ASSERT_EQ(StudyState().CurSentencePos, 7000);
  GetCurrentSentenceCharTime();

  standin::TTempFolder folder;
  const std::string file = folder.Path() + "/snap.bmp";
  ASSERT_TRUE(RenderPageSnapshot(9000, file));
  EXPECT_FALSE(rtl::FileExists(file));
  QImage shot(QString::fromStdString(folder.Path() + "/snap.jpg"), "JPEG");
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(550, 450));
  EXPECT_GT(Count(shot, Reddish), 30);  // the rest of the sentence read
  EXPECT_GT(Count(shot, Bluish), 30);   // what was read of it
  PageViewState().TextPanes = {};
  PageViewState().TextScrollBar = nullptr;
}

}  // namespace
