// The pane's homework panel: a set opened by the page's homework link, its strip of
// questions, and the composed set sent to the set's action address through the
// pane's transfers.
#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <algorithm>
#include <vector>

#include "HomeworkPanel.h"
#include "PaneCommands.h"
#include "PaneFormFixture.h"
#include "book/HomeworkSheet.h"
#include "book/LessonState.h"
#include "foundation/VekButton.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"

namespace {

using bookpane_test::Press;

vizu::THomeworkQuestion Question(int32_t lessonId, uint8_t kind, uint8_t points, const std::string& title = "") {
  vizu::THomeworkQuestion q;
  q.ListId = 1;
  q.LessonId = lessonId;
  q.ItemNumber = 1;
  q.Kind = kind;
  q.Points = points;
  q.Title = title;
  return q;
}

// The homework service as the stand-in plays it: a composed set is taken only when its
// points come to 100; it then names the set's list page.
standin::TReply HomeworkService(const standin::TRequest& r) {
  const size_t items = r.Body.find("&Items=");
  int total = 0;
  if (items != std::string::npos) {
    const std::string points = rtl::HttpDecode(r.Body.substr(items + 7));
    for (size_t at = 0; at < points.size();) {
      const size_t end = points.find_first_of(",;", at);
      const std::string entry = points.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!entry.empty()) total += rtl::StrToIntDef(entry.substr(0, entry.find('_')), 0);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  if (total != 100) return standin::TextReply("<error>" + rtl::HttpEncode(rtl::Gbk("总分必须为100")) + "\r\n");
  return standin::TextReply("<Homeworkacturl>http://www.mivo.example/homework/list.aspx\r\n");
}

class PaneHomework : public bookpane_test::TPaneForm {
 protected:
  bookpane::THomeworkPanel& Panel() { return Book->Homework(); }
  int32_t LessonId(int32_t index) {
    int32_t id = 0;
    In([&] { id = vizu::LessonState().BokInfos->GetLesson(index).LessonId; });
    return id;
  }
  int32_t Current() {
    int32_t n = 0;
    In([&] { n = vizu::HomeworkState().CurrentHomeworkQuestion; });
    return n;
  }
  // The page's homework link, taken by the pane's command timer: the service answers
  // with the set of these questions, for the teacher to compose (action 1).
  void OpenSet(const std::vector<vizu::THomeworkQuestion>& questions, int action) {
    std::string content;
    In([&] {
      vizu::HomeworkState().HomeworkQuestions = questions;
      vizu::FormatHomeworkQuestions(content);
      vizu::HomeworkState().Reset();
    });
    Server.On("/MyHomeWork/open.aspx",
              standin::TextReply("<Homeworkact>" + std::to_string(action) + "\r\n<Filehost>http://f.test\r\n" +
                                 "<Homeworkacturl>" + Server.Url("/homework/act.aspx") + "\r\n<Homeworkcontent>" +
                                 content + "\r\n"));
    Book->SetPendingCommand(Server.Url("/MyHomeWork/open.aspx?id=1"));
    Services.Advance(500);
    // The set comes on its own thread.
    ASSERT_TRUE(Services.RunUntil([&] { return !Book->Commands().HomeworkComing(); }));
  }
};

TEST_F(PaneHomework, ALinkOpensTheSetAndTheStripScrollsOneQuestionPerArrowClick) {
  const int32_t lesson = LessonId(1);
  OpenSet(std::vector<vizu::THomeworkQuestion>(12, Question(lesson, 16, 5)), 2);
  EXPECT_EQ(Panel().PageMarkingMode(), 2);
  EXPECT_FALSE(Panel().Panel_HomeWork()->isHidden());
  ASSERT_EQ(Current(), 1);

  vcl::TPaintBox& strip = *Panel().PaintBox_Homework_T();
  const int w = 70;  // the selection picture's width: one cell
  ASSERT_EQ((strip.width() - 250) / w, 10);
  // Where the right arrow stands with ten cells in view.
  const QRect arrow(w * 10 + 80, 30, 32, 32);
  auto shown = [&] {
    strip.grab();
    return strip.Image().copy(arrow);
  };
  const QImage withArrow = shown();

  Press(strip, arrow.center().x(), arrow.center().y());
  EXPECT_EQ(Panel().HomeworkFirstShown, 1);
  EXPECT_EQ(shown(), withArrow);  // two more than fit: the arrow stays
  Press(strip, arrow.center().x(), arrow.center().y());
  EXPECT_EQ(Panel().HomeworkFirstShown, 2);
  EXPECT_NE(shown(), withArrow);  // the last question is in view: no arrow
  Press(strip, arrow.center().x(), arrow.center().y());
  EXPECT_EQ(Panel().HomeworkFirstShown, 2);

  // The first cell now holds question 3; a click on it shows it.
  Press(strip, w + w / 2, 40);
  EXPECT_EQ(Current(), 3);
  EXPECT_FALSE(Panel().Memo_HomeWork()->isHidden());  // a dictation is written down
}

TEST_F(PaneHomework, AComposedSetIsSentEncodedOnlyAtOneHundredPointsAndItsPageOpened) {
  Server.Handle("/homework/act.aspx", HomeworkService);
  const int32_t lesson = LessonId(1);
  OpenSet({Question(lesson, 16, 60, "A&B=C"), Question(lesson, 32, 30)}, 1);
  ASSERT_EQ(Panel().PageMarkingMode(), 1);
  ASSERT_EQ(Current(), 1);

  Panel().Button("Button_Conform_Homework")->Click();
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"题目总分不等于100，不能完成。"});

  // Spread automatically, the points come to 100.
  QCheckBox* autoScore = Panel().Panel_HomeWork()->findChild<QCheckBox*>("CheckBox_Homework_AutoScore");
  ASSERT_TRUE(autoScore);
  autoScore->click();
  Panel().Button("Button_Conform_Homework")->Click();
  ASSERT_EQ(Posts().size(), 1u);
  const std::string body = Posts()[0].Body;
  // The title the teacher typed starts no form field of its own.
  EXPECT_EQ(std::count(body.begin(), body.end(), '&'), 1);
  std::string questions;
  In([&] { vizu::FormatHomeworkQuestions(questions); });
  EXPECT_EQ(rtl::HttpDecode(body.substr(8, body.find("&Items=") - 8)), questions);
  EXPECT_NE(questions.find("A&B=C"), std::string::npos);
  EXPECT_EQ(Opener.Opened, std::vector<std::string>{"http://www.mivo.example/homework/list.aspx"});
  EXPECT_EQ(Boxes().size(), 1u);

  // A reply that names no web page opens nothing.
  Server.On("/homework/act.aspx", standin::TextReply("<Homeworkacturl>file:///etc/passwd\r\n"));
  Panel().Button("Button_Conform_Homework")->Click();
  EXPECT_EQ(Opener.Opened.size(), 1u);
  EXPECT_EQ(Boxes().back(), "上传失败");
}

// The question's buttons stand in their row once the question shows, before the row's
// first paint: a click that comes first lands on the button the learner sees there.
TEST_F(PaneHomework, TheQuestionsButtonsStandInTheirRowBeforeItsFirstPaint) {
  const int32_t lesson = LessonId(1);
  OpenSet({Question(lesson, 1, 50), Question(lesson, 1, 50)}, 2);
  ASSERT_EQ(Current(), 1);
  std::vector<QWidget*> row;
  for (const char* name : {"Button_Homework_Start", "Button_Homework_Play", "Button_Homework_Stop",
                           "Button_Homework_Pre", "Button_Homework_Next"}) {
    row.push_back(Panel().Panel_HomeWork()->findChild<QWidget*>(name));
    ASSERT_NE(row.back(), nullptr) << name;
  }
  for (size_t i = 1; i < row.size(); ++i)
    EXPECT_GT(row[i]->x(), row[i - 1]->x() + row[i - 1]->width())
        << row[i]->objectName().toStdString() << " over " << row[i - 1]->objectName().toStdString();
}

// Handed in, the learner's set closes; a refusal is shown as the service words it.
TEST_F(PaneHomework, AnAnswerSetHandedInClosesARefusedOneStays) {
  Server.On("/homework/act.aspx",
            std::vector<standin::TReply>{standin::TextReply("<error>" + rtl::HttpEncode(rtl::Gbk("已过期")) + "\r\n"),
                                         standin::TextReply("<Homeworkacturl>http://www.mivo.example/done.aspx\r\n")});
  const int32_t lesson = LessonId(1);
  OpenSet({Question(lesson, 16, 100)}, 2);
  ASSERT_EQ(Current(), 1);
  Services.BoxAnswers.push_back(rtl::mrYes);
  Panel().Button("Button_HandUp_Homework")->Click();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"是否确认提交作业？", "已过期"}));
  EXPECT_EQ(Panel().PageMarkingMode(), 2);
  Services.BoxAnswers.push_back(rtl::mrYes);
  Panel().Button("Button_HandUp_Homework")->Click();
  EXPECT_EQ(Opener.Opened, std::vector<std::string>{"http://www.mivo.example/done.aspx"});
  EXPECT_EQ(Panel().PageMarkingMode(), 0);
  EXPECT_TRUE(Panel().Panel_HomeWork()->isHidden());
  EXPECT_TRUE(Panel().HomeworkPostUrl().empty());
}

}  // namespace
