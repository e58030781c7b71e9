/*
 * Builds the form bodies that send homework, reads the tagged reply, and supplies the Chinese
 * instruction and name for each kind of homework. The three body builders gather their texts
 * through the sheet's own functions and share one layout, Content followed by Items, with Content
 * percent-encoded.
 */
#include "study/HomeworkForms.h"

#include "book/BookListFile.h"
#include "book/HomeworkSheet.h"
#include "rtl/Strings.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

constexpr int kTagActUrl = 20;
constexpr int kTagError = 29;

}  // namespace

THomeworkActReply ReadHomeworkActReply(const rtl::TStringList& lines) {
  THomeworkActReply reply;
  // Lines with other tags are passed over, and a repeated tag replaces the earlier value. Both
  // fields keep their defaults when their tags are absent.
  for (const std::string& line : lines.Lines()) {
    std::string value;
    const int tag = ParseBookListTag(value, line);
    if (tag == kTagActUrl) reply.NextPage = value;
    if (tag == kTagError) reply.Error = rtl::HttpDecode(value);
  }
  return reply;
}

int32_t HomeworkPointsTotal() {
  int32_t total = 0;
  // The sum is taken afresh from the shared homework state, so it follows edits to the questions
  // at once.
  for (const THomeworkQuestion& q : HomeworkState().HomeworkQuestions) total += q.Points;
  return total;
}

// The sheet's texts carry titles and answers the learner or teacher typed: a "&" or
// "=" in them must not start another form field.
std::string HomeworkComposeBody() {
  std::string questions, points;
  FormatHomeworkQuestions(questions);
  FormatHomeworkPoints(points);
  return "Content=" + rtl::PercentEncode(questions) + "&Items=" + rtl::PercentEncode(points);
}

std::string HomeworkMarkingBody() {
  std::string remarks, scores;
  JoinHomeworkRemarks(remarks);
  JoinHomeworkItemScores(scores);
  // The scores go in unencoded, so the joined text must hold no "&" or "=" of its own.
  return "Content=" + rtl::PercentEncode(remarks) + "&Items=" + scores;
}

std::string HomeworkAnswerBody() {
  std::string answers, scores;
  CollectHomeworkAnswers(answers);
  JoinHomeworkScores(scores);
  return "Content=" + rtl::PercentEncode(answers) + "&Items=" + scores;
}

std::string HomeworkPlayerPage(const std::string& PlayerUrl, const std::string& AnswerUrl) {
  // Without an answer there is nothing to play, so the caller gets a built-in page address instead
  // of the player's.
  if (AnswerUrl.empty()) return "about:Tabs";
  // The answer's address is itself a parameter here; encoding keeps its own "?" and "&" from
  // ending it early.
  return PlayerUrl + "?Url=" + rtl::PercentEncode(AnswerUrl);
}

std::string HomeworkInstruction(int32_t Kind) {
  // The kinds are powers of two but are matched whole, so a combined value such as 3 gives an
  // empty text.
  switch (Kind) {
    case 1: return rtl::Gbk("请点“开始”完成下面的录音题目");
    case 2: return rtl::Gbk("请完成下面的题目");
    case 4: return rtl::Gbk("请点“开始”开始全文跟读");
    case 8: return rtl::Gbk("请点“开始”开始全文背诵");
    case 16: return rtl::Gbk("请点“开始”听写这段课文");
    case 32: return rtl::Gbk("请默写这段课文");
    default: return "";
  }
}

std::string HomeworkKindName(int32_t Kind) {
  // Uses the same values as HomeworkInstruction; a new kind needs a case in both.
  switch (Kind) {
    case 1: return rtl::Gbk("录音");
    case 2: return rtl::Gbk("练习");
    case 4: return rtl::Gbk("全文跟读");
    case 8: return rtl::Gbk("全文背诵");
    case 16: return rtl::Gbk("听写课文");
    case 32: return rtl::Gbk("默写课文");
    default: return "";
  }
}

}  // namespace vizu
