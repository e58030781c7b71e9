/*
 * Keeps a homework sheet as questions plus string lists that share one numbering: question k,
 * counted from 1, owns entry k - 1 of each list. BuildLessonHomeworkItems finds what the open
 * lesson offers, AddMarkedItemsToHomework turns marked items into questions, and the Format and
 * Parse functions carry questions to and from text. Answers and remarks move between the controls
 * and the lists for the current question, then are joined into one text for the sheet. Questions
 * must be in place before answers or remarks are parsed, because those are matched by position.
 */
#include "book/HomeworkSheet.h"

#include <algorithm>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/PageView.h"
#include "book/SentenceText.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "study/StudyState.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

THomeworkState& THomeworkState::Default() {
  static THomeworkState state;
  return state;
}

namespace {

// Attempts at a free name for the temporary MP3 file of a recorded answer.
constexpr int kTempNameAttempts = 100;

// Returns at least one part, so parts[0] exists even for empty text. Neighbouring separators give
// empty parts: "a__b" split at '_' is "a", "", "b", which keeps later fields at their positions.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (size_t k = 0; k < parts.size(); ++k) text += (k ? separator : "") + parts[k];
  return text;
}

// Entry k - 1 of a list kept by question number, the list grown to reach it.
std::string& Entry(rtl::TStringList& list, int32_t k) {
  while (list.Count() < k) list.Add("");
  // k counts from 1, so callers must pass 1 or more. Asking for entry 4 of an empty list first
  // adds four empty texts.
  return list[k - 1];
}

// A current number of 0, or one past the end of the list, means no question and gives null. The
// pointer leads into the vector, so it must not be kept across a change of the question list.
THomeworkQuestion* CurrentQuestion() {
  if (HomeworkState().CurrentHomeworkQuestion < 1 ||
      HomeworkState().CurrentHomeworkQuestion > static_cast<int32_t>(HomeworkState().HomeworkQuestions.size()))
    return nullptr;
  return &HomeworkState().HomeworkQuestions[static_cast<size_t>(HomeworkState().CurrentHomeworkQuestion - 1)];
}

// Each sub-item gets points div count, the first points mod count one more.
void SpreadPoints(THomeworkQuestion& q) {
  // Without sub-items there is nothing to divide by. Otherwise 10 points over 3 items become 4, 3,
  // 3, which add up to 10 again.
  if (q.Count <= 0) return;
  for (int32_t s = 0; s < q.Count; ++s)
    q.SubItems[static_cast<size_t>(s)].Points = static_cast<uint8_t>(q.Points / q.Count + (s < q.Points % q.Count ? 1 : 0));
}

// The ";"-terminated numbers at the start of text (at most max of them); returns the rest.
std::string LeadingScores(const std::string& text, int32_t max, std::vector<int32_t>& scores) {
  // For "5;x;abc" and max 2 the scores are 5 and 0, and "abc" is returned. Scanning also stops
  // when no ';' is left, so fewer scores than max may come back, and the unread text goes to the
  // caller.
  scores.clear();
  size_t from = 0;
  while (static_cast<int32_t>(scores.size()) < max) {
    size_t at = text.find(';', from);
    if (at == std::string::npos) break;
    scores.push_back(rtl::StrToIntDef(text.substr(from, at - from), 0));
    from = at + 1;
  }
  return text.substr(from);
}

// How many leading scores a question's text carries: one per sub-item for kind 2, a single one for
// the other kinds.
int32_t ScoreCount(const THomeworkQuestion& q) { return q.Kind == 2 ? q.Count : 1; }

// A score as the sheet keeps it: never below 0, never above the question's points
// (texts from the web pages may say anything).
uint8_t ScoreWithin(int64_t score, const THomeworkQuestion& q) {
  // The clamp happens in 64 bits before the narrowing, so 300 on a 10 point question becomes 10
  // and not the low byte of 300.
  return static_cast<uint8_t>(std::clamp<int64_t>(score, 0, q.Points));
}

// The sub-item index is not checked here: callers must have limited scores to q.Count, as
// LeadingScores does when given that maximum. Items without a score in the list keep the one they
// had.
void TakeScores(THomeworkQuestion& q, const std::vector<int32_t>& scores) {
  if (q.Kind == 2) {
    for (size_t s = 0; s < scores.size(); ++s) q.SubItems[s].Score = ScoreWithin(scores[s], q);
  } else if (!scores.empty()) {
    q.Score = ScoreWithin(scores[0], q);
  }
}

// Summed wide because several one-byte scores together can exceed a byte; callers bring the result
// back through ScoreWithin.
int64_t SubItemScoreSum(const THomeworkQuestion& q) {
  int64_t sum = 0;
  for (int32_t s = 0; s < q.Count; ++s) sum += q.SubItems[static_cast<size_t>(s)].Score;
  return sum;
}

// The counterpart of LeadingScores: sub-item scores 4, 0 and 3 become "4;0;3;". The closing ';'
// matters, since LeadingScores counts a number only when a ';' follows it.
std::string LeadingScoreText(const THomeworkQuestion& q) {
  if (q.Kind != 2) return rtl::IntToStr(q.Score) + ";";
  std::string text;
  for (int32_t s = 0; s < q.Count; ++s) text += rtl::IntToStr(q.SubItems[static_cast<size_t>(s)].Score) + ";";
  return text;
}

// Exercise item numbers are taken wide: first + count of a question from a web page
// may lie beyond int32.
const TExerciseGroup* Group(int64_t i) {
  return i >= 1 && i <= kLessonTableSlots ? LessonState().ExerciseGroups[static_cast<size_t>(i - 1)].get() : nullptr;
}
TExerciseResult* Result(int64_t i) {
  return i >= 1 && i <= kLessonTableSlots ? StudyRecordState().ExerciseResults[static_cast<size_t>(i - 1)].get()
                                          : nullptr;
}

// The page rectangle (page units) of an answer item's field: the item's origin
// moved by the field's offset, and the field's size.
TPageRect AnswerField(const TExerciseGroup& g) {
  const int32_t left = g.X() + g.FieldX(), top = g.Top() + g.FieldY();
  return TPageRect{left, top, left + g.FieldWidth(), top + g.FieldHeight()};
}

// Key and answer pass through the same normalization before they are compared. The kind then picks
// the test: exact text, text without regard to case, or a point inside the answer field. A kind in
// none of these groups is never correct.
bool AnswerIsCorrect(const TExerciseGroup& g, const std::string& answerText) {
  const int16_t keyIndex = g.KeyIndex();
  std::string key, answer;
  NormalizeSentenceText(
      keyIndex >= 0 && keyIndex < LessonState().LessonStrings.Count() ? LessonState().LessonStrings[keyIndex] : " ",
      key);
  NormalizeSentenceText(answerText, answer);
  const int kind = g.Kind();
  if (kind == 0 || kind == -4 || (kind >= -12 && kind <= -8)) return answer == key;
  if (kind >= 1 && kind <= 5) return rtl::SameText(answer, key);
  if (kind == -2) {
    TIntPair point;
    if (!ParseIntPair(answer, point)) return false;
    // The right and bottom edges are outside: a field with Left 100 and width 50 accepts X from
    // 100 to 149. Text that is no pair of numbers has already been judged wrong.
    const TPageRect field = AnswerField(g);
    return point.X >= field.Left && point.X < field.Right && point.Y >= field.Top && point.Y < field.Bottom;
  }
  return false;
}

// The open book list's own service addresses go before the default ones, and only the first
// address is used. An empty result means neither source had one.
std::string UploadUrl() {
  const rtl::TStringList urls = BookListState().OpenBookList.ServiceUrls.Empty()
                                    ? DefaultServiceUrls()
                                    : BookListState().OpenBookList.ServiceUrls;
  return urls.Empty() ? std::string() : urls[0];
}

// The recorded answer as an MP3 file on the file service; the link the service
// gives back, or "" when encoding or the upload failed.
std::string UploadRecordedAnswer(const std::string& segments) {
  std::string path;
  // A name is accepted when it is free or when the old file under it can be deleted. If 100
  // attempts find none, path stays empty and the upload is given up.
  for (int attempt = 0; attempt < kTempNameAttempts && path.empty(); ++attempt) {
    std::string candidate = ProgramState().DataRoot() + "Temp/Temp" + rtl::IntToStr(rtl::Random(9999)) + ".mp3";
    if (!rtl::FileExists(candidate) || rtl::DeleteFile(candidate)) path = candidate;
  }
  if (path.empty() || !XaudioPlayerThread || XaudioPlayerThread->EncodeRecordingsToMp3(path, segments) == 0) return "";
  // Lesson id 0 stands in the upload's texts when no lesson is open.
  const int32_t lessonId = LessonIsOpen() ? LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LessonId : 0;
  const std::string contentType =
      ProgramState().LoginAccount.UserName + "." + rtl::IntToStr(ProgramState().LoginAccount.UserID) + "." +
      ProgramState().LoginAccount.Code + "." + ProgramState().LoginAccount.CpuId + "." + rtl::IntToStr(lessonId) + ".1";
  const std::string fileName = ProgramState().LoginAccount.UserName + "." + rtl::IntToStr(lessonId) + "_1.mp3";
  rtl::TStringList reply;
  bool sent = false;
  try {
    // The account's texts go into the query encoded, so none of them can add a parameter.
    sent = HttpUploadFile(UploadUrl() + "?Type=Homework&ContentType=" + rtl::HttpEncode(contentType), path, reply,
                          contentType, fileName);
  } catch (const rtl::EFileError&) {
    // A file error counts as a failed upload, so control still reaches the deletion of the
    // temporary file below.
    sent = false;
  }
  // Deleted before the reply is judged, so a refused upload leaves no temporary file behind
  // either.
  rtl::DeleteFile(path);
  // rfind with position 0 matches only at the very start, so a reply that mentions "OK" further on
  // is still a failure.
  if (!sent || reply.Empty() || reply[0].rfind("OK", 0) != 0) return "";
  // The helper hands the reply over as one text: its first line ends at a line break.
  const std::string line = reply[0].substr(0, reply[0].find_first_of("\r\n"));
  // Whatever stands before the link on the line is dropped. A line that begins with "OK" but holds
  // no link gives "", the same result as a failed upload.
  const size_t http = line.find("http");
  return http == std::string::npos ? std::string() : rtl::HttpEncode(line.substr(http));
}

// The page rectangle (page units, as authored) of answer items first ..
// first + count - 1 together; empty when none of them exists.
TPageRect AnswerItemsArea(int32_t first, int32_t count) {
  TPageRect area;
  bool any = false;
  // Computed in 64 bits, so a first near the int32 limit cannot wrap. A count of 0 makes last =
  // first - 1, and the loop does not run.
  const int64_t last = int64_t{first} + std::clamp(count, 0, kLessonTableSlots) - 1;
  for (int64_t i = std::max(first, 1); i <= std::min<int64_t>(last, kLessonTableSlots); ++i) {
    const TExerciseGroup* g = LessonState().ExerciseGroupCopies[static_cast<size_t>(i - 1)].get();
    if (!g) continue;
    const TPageRect r = AnswerField(*g);
    // The first field found is taken as it is; joining it with the starting rectangle would mix in
    // corners that belong to no answer item.
    area = any ? TPageRect{std::min(area.Left, r.Left), std::min(area.Top, r.Top), std::max(area.Right, r.Right),
                           std::max(area.Bottom, r.Bottom)}
               : r;
    any = true;
  }
  return area;
}

}  // namespace

// Empties the questions and the four lists together, since they share one numbering and an entry
// left behind would attach itself to a new question. The lesson's HomeworkItems are not touched;
// BuildLessonHomeworkItems renews those.
void CreateHomeworkLists() {
  HomeworkState().HomeworkQuestions.clear();
  HomeworkState().HomeworkMode = 0;
  HomeworkState().CurrentHomeworkQuestion = 0;
  THomeworkState& sheet = HomeworkState();
  for (rtl::TStringList* list :
       {&sheet.HomeworkAnswers, &sheet.HomeworkRecordings, &sheet.HomeworkScores, &sheet.HomeworkRemarks})
    list->Clear();
}

// The fields are title, list id, lesson id, item number, kind, points, first, count and then one
// flag per sub-item. "Unit1_7_12_3_2_10_5_3_1_0_1" is list 7, lesson 12, item 3, kind 2, 10
// points, items 5 to 7 with flags 1, 0, 1. The title ends at the first '_'.
THomeworkQuestion ParseHomeworkDescriptor(const std::string& text) {
  THomeworkQuestion q;
  const std::vector<std::string> parts = Split(text, '_');
  q.Title = parts[0].substr(0, 15);
  // A missing field and one that is no number both read as 0, so a descriptor cut short before its
  // kind fails the test at the end.
  auto number = [&](size_t k) { return k < parts.size() ? rtl::StrToIntDef(parts[k], 0) : 0; };
  q.ListId = number(1);
  q.LessonId = number(2);
  q.ItemNumber = number(3);
  // A kind the sheet does not know is no question; points are a share of 100.
  const int32_t kind = number(4);
  const bool knownKind = kind == 1 || kind == 2 || kind == 4 || kind == 8 || kind == 16 || kind == 32;
  q.Kind = knownKind ? static_cast<uint8_t>(kind) : 0;
  // Clamped before the cast: 300 becomes 100, where a bare cast to a byte would leave 44.
  q.Points = static_cast<uint8_t>(std::clamp(number(5), 0, 100));
  q.First = number(6);
  // A descriptor comes from a web page: its count never exceeds the sub-item table.
  q.Count = std::clamp(number(7), 0, kMaxHomeworkSubItems);
  for (size_t k = 8; k < parts.size() && k - 8 < kMaxHomeworkSubItems; ++k)
    q.SubItems[k - 8].Objective = number(k) == 1 ? 1 : 0;
  // Needs Points and Count in their final form. In the example of 10 points and 3 items the
  // sub-items get 4, 3 and 3.
  SpreadPoints(q);
  // ListId 0 is the mark of an unusable descriptor, and ParseHomeworkQuestions drops questions
  // that carry it.
  if (q.LessonId <= 0 || q.ItemNumber <= 0 || q.Kind == 0) q.ListId = 0;
  return q;
}

// Replaces the current questions. Unusable descriptors are left out without a gap, so question
// numbers count only the kept ones; empty text leaves the sheet without questions.
void ParseHomeworkQuestions(const std::string& text) {
  HomeworkState().HomeworkQuestions.clear();
  for (const std::string& part : Split(text, ',')) {
    if (HomeworkState().HomeworkQuestions.size() >= kMaxHomeworkQuestions) break;
    THomeworkQuestion q = ParseHomeworkDescriptor(part);
    if (q.ListId != 0) HomeworkState().HomeworkQuestions.push_back(std::move(q));
  }
}

// Writes the form ParseHomeworkDescriptor reads. Sub-item points are not written, because
// SpreadPoints derives them again from the question's points and count.
void FormatHomeworkQuestions(std::string& text) {
  std::vector<std::string> parts;
  for (const THomeworkQuestion& q : HomeworkState().HomeworkQuestions) {
    std::string d = q.Title;
    for (int32_t v : {q.ListId, q.LessonId, q.ItemNumber, int32_t{q.Kind}, int32_t{q.Points}, q.First, q.Count})
      d += "_" + rtl::IntToStr(v);
    if (q.Kind == 2)
      for (int32_t s = 0; s < q.Count; ++s) d += "_" + rtl::IntToStr(q.SubItems[static_cast<size_t>(s)].Objective);
    parts.push_back(std::move(d));
  }
  text = Join(parts, ",");
}

// A double comma separates questions and a single one separates sub-items. A kind 1 question worth
// 20 and a kind 2 question worth 10 with flags 1, 0, 1 give "20_1,,4_1,3_0,3_1".
void FormatHomeworkPoints(std::string& text) {
  std::vector<std::string> parts;
  for (THomeworkQuestion& q : HomeworkState().HomeworkQuestions) {
    if (q.Kind != 2) {
      parts.push_back(rtl::IntToStr(q.Points) + "_1");
      continue;
    }
    // The question's points may have changed since the last spread, for instance through the
    // points edit in StoreHomeworkAnswer, so the shares are renewed in the questions themselves
    // before they are written.
    SpreadPoints(q);
    std::vector<std::string> items;
    for (int32_t s = 0; s < q.Count; ++s) {
      const THomeworkSubItem& sub = q.SubItems[static_cast<size_t>(s)];
      items.push_back(rtl::IntToStr(sub.Points) + "_" + rtl::IntToStr(sub.Objective));
    }
    parts.push_back(Join(items, ","));
  }
  text = Join(parts, ",,");
}

// Shares 100 points evenly over units, where a kind 2 question counts once per sub-item and other
// questions once. This overwrites points set earlier.
void DistributeHomeworkPoints() {
  int32_t units = 0;
  for (const THomeworkQuestion& q : HomeworkState().HomeworkQuestions) units += q.Kind == 2 ? q.Count : 1;
  if (units == 0) return;  // no question, or only exercise groups without items
  // One unit counter runs through the whole sheet, so the spare points go to its first units. A
  // kind 1 question followed by a kind 2 question with two items makes 3 units of 33 with 1 spare:
  // the questions get 34 and 33 + 33 = 66.
  const int32_t each = 100 / units, extra = 100 % units;
  int32_t unit = 0;
  for (THomeworkQuestion& q : HomeworkState().HomeworkQuestions) {
    if (q.Kind != 2) {
      q.Points = static_cast<uint8_t>(each + (unit++ < extra ? 1 : 0));
      continue;
    }
    int32_t sum = 0;
    for (int32_t s = 0; s < q.Count; ++s) {
      const int32_t p = each + (unit++ < extra ? 1 : 0);
      q.SubItems[static_cast<size_t>(s)].Points = static_cast<uint8_t>(p);
      sum += p;
    }
    q.Points = static_cast<uint8_t>(sum);
  }
}

// Appends the marked items as questions of the open lesson and then removes repeats. Calling it
// twice with the same marks therefore adds nothing new.
void AddMarkedItemsToHomework() {
  if (!LessonIsOpen()) return;
  const int32_t lessonId = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LessonId;
  // A pane names a question after the lesson's book file, the program after the lesson.
  const std::string title = ProgramState().Rules == TContentRules::BookPane
                                ? LessonState().CurrentBookFileName.substr(0, 14)
                            : StudyState().CurLessonIndex - 1 < LessonState().LessonTitles.Count()
                                ? LessonState().LessonTitles[StudyState().CurLessonIndex - 1].substr(0, 14)
                                : std::string();
  for (const THomeworkItem& item : HomeworkState().HomeworkItems) {
    if (item.InHomework != 1) continue;
    if (HomeworkState().HomeworkQuestions.size() >= kMaxHomeworkQuestions) break;
    THomeworkQuestion q;
    q.ListId = BookListState().OpenBookList.Header.ListId;
    q.LessonId = lessonId;
    q.Title = title;
    q.ItemNumber = item.ItemNumber;
    q.Kind = item.Kind;
    q.Points = item.Points;
    q.First = item.First;
    q.Count = std::clamp(item.Count, 0, kMaxHomeworkSubItems);
    HomeworkState().HomeworkQuestions.push_back(std::move(q));
  }
  // Two questions are the same when lesson, item number and kind agree. The kind is needed because
  // one type 5 sentence yields four items under one number. The earlier question stays with its
  // points, so a repeat does not overwrite them.
  for (size_t i = 0; i < HomeworkState().HomeworkQuestions.size(); ++i) {
    const THomeworkQuestion& a = HomeworkState().HomeworkQuestions[i];
    const int32_t lesson = a.LessonId, number = a.ItemNumber, kind = a.Kind;
    for (size_t j = i + 1; j < HomeworkState().HomeworkQuestions.size();) {
      const THomeworkQuestion& b = HomeworkState().HomeworkQuestions[j];
      if (b.LessonId == lesson && b.ItemNumber == number && b.Kind == kind) {
        HomeworkState().HomeworkQuestions.erase(HomeworkState().HomeworkQuestions.begin() +
                                                static_cast<std::ptrdiff_t>(j));
      } else {
        // Advances only when nothing was erased, because an erase moves the next question into
        // place j.
        ++j;
      }
    }
  }
}

// Turns a page row into the row it has when folded sections take no room. With folded sections at
// 100 (height 80) and 600 (height 50), row 500 becomes 420. Boxes are compared with the original
// y, not with the running result, so the order of the sections does not matter.
int32_t AdjustForFoldedBlocks(int32_t y) {
  const int32_t sections = std::clamp<int32_t>(LessonState().LessonSections.Header.Count, 0, kLessonTableSlots);
  int32_t r = y;
  for (int32_t k = 1; k <= sections; ++k) {
    const TSectionBox box = LessonSectionBox(k);
    if (box.Folded() && box.Y < y) r -= box.Height;
  }
  return r;
}

// Works in four passes: collect items from the sentences' operations, sort them by Top, give them
// places in rows, and mark those the sheet already holds. The sort must come before the rows,
// which are laid out in one walk down the page.
void BuildLessonHomeworkItems() {
  HomeworkState().HomeworkItems.clear();
  if (!LessonIsOpen()) return;
  const int32_t sentences = std::min<int32_t>(
      LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount, kLessonTableSlots);
  for (int32_t b = 1; b <= sentences; ++b) {
    const TSentenceRecord* s = LessonSentence(b);
    if (!s) continue;
    const TOperationRecord op = OperationOf(b);
    const int32_t type = op.Type();
    // Only operations of types 4, 5 and 6 offer homework: type 4 gives kind 1, type 6 gives kind
    // 2, and type 5 gives kinds 4, 8, 16 and 32.
    if (type != 4 && type != 5 && type != 6) continue;
    THomeworkItem item;
    item.ItemNumber = b;
    item.First = op.First();
    item.Count = op.Count();
    int32_t top = 0, bottom = 0;
    PageSentenceExtent(b, top, bottom);
    // The extent is relative to the sentence, so its PageY turns it into page rows.
    item.Top = s->PageY + top;
    item.Bottom = s->PageY + bottom;
    if (type == 5) {
      // The whole-text tasks answer on the section the operation shows.
      const TSectionBox box = LessonSectionBox(op.Target());
      item.AreaX = box.X;
      item.AreaY = box.Y;
      item.AreaWidth = box.Width;
      item.AreaHeight = box.Height;
      for (uint8_t kind : {4, 8, 16, 32}) {
        item.Kind = kind;
        HomeworkState().HomeworkItems.push_back(item);
      }
      // Section tasks skip the distance test below, which concerns areas made from answer items.
      continue;
    }
    // A recording answers its one answer item; a submit covers its answer items.
    item.Kind = type == 4 ? 1 : 2;
    const TPageRect area = AnswerItemsArea(item.First, type == 4 ? 1 : item.Count);
    item.AreaX = area.Left;
    item.AreaY = area.Top;
    item.AreaWidth = area.Right - area.Left;
    item.AreaHeight = area.Bottom - area.Top;
    // An answer area far from its sentence belongs to another part of the page.
    if (AdjustForFoldedBlocks(area.Bottom) + 50 < AdjustForFoldedBlocks(item.Top) ||
        AdjustForFoldedBlocks(item.Bottom) + 50 < AdjustForFoldedBlocks(area.Top))
      continue;
    HomeworkState().HomeworkItems.push_back(item);
  }
  // Sorts by swapping in place. Items with equal Top may trade places when a third one is swapped
  // past them: tops 5a, 5b, 3 end as 3, 5b, 5a.
  for (size_t i = 0; i < HomeworkState().HomeworkItems.size(); ++i)
    for (size_t j = i + 1; j < HomeworkState().HomeworkItems.size(); ++j)
      if (HomeworkState().HomeworkItems[j].Top < HomeworkState().HomeworkItems[i].Top)
        std::swap(HomeworkState().HomeworkItems[i], HomeworkState().HomeworkItems[j]);
  // next is the first free position after the items placed so far. With tops 100, 100, 105 and
  // 200, the first opens a row at 100 with offset 4, the next two join it at offsets 20 and 36,
  // and the last opens its own row, since 152 < 200.
  int32_t next = 4, rowTop = 0;
  for (THomeworkItem& item : HomeworkState().HomeworkItems) {
    // Kind 32 takes no place in a row and does not push later items on.
    if (item.Kind == 32) continue;
    if (next < item.Top) {
      rowTop = item.Top;
      item.RowTop = item.Top;
      item.RowOffset = 4;
      next = item.Top + 20;
    } else {
      item.RowTop = rowTop;
      item.RowOffset = next - rowTop;
      next += 16;
    }
  }
  // The list was built anew, so marks and points are taken back from the questions. A mark that
  // AddMarkedItemsToHomework has not yet made a question does not survive the rebuild.
  const int32_t lessonId = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LessonId;
  for (const THomeworkQuestion& q : HomeworkState().HomeworkQuestions) {
    if (q.LessonId != lessonId) continue;
    for (THomeworkItem& item : HomeworkState().HomeworkItems)
      if (item.ItemNumber == q.ItemNumber && item.Kind == q.Kind) {
        item.InHomework = 1;
        item.Points = q.Points;
      }
  }
}

// Scores the lesson's current answers and writes "score_correct" pairs to text. The results also
// go into the current question, if there is one, so first, count and points should be that
// question's own.
void ScoreHomeworkExercise(int32_t first, int32_t count, int32_t points, std::string& text) {
  // Keeps i - first inside the sub-item table. The division by count below happens only inside the
  // loop, where count is at least 1.
  count = std::clamp(count, 0, kMaxHomeworkSubItems);
  THomeworkQuestion* q = CurrentQuestion();
  std::vector<std::string> parts;
  int32_t j = 0;
  for (int64_t i = first; i < int64_t{first} + count; ++i) {
    const TExerciseGroup* g = Group(i);
    const TExerciseResult* r = Result(i);
    const bool correct = g && AnswerIsCorrect(*g, r ? r->AnswerText() : std::string());
    int32_t score = 0;
    // j counts correct answers, not items, so spare points go to the first correct ones. With 10
    // points and 3 items answered right, wrong, right, text becomes "4_1,0_0,3_1"; three right
    // answers would earn 4 + 3 + 3 = 10.
    if (correct) score = points / count + (j++ < points % count ? 1 : 0);
    if (q) {
      q->SubItems[static_cast<size_t>(i - first)].Score = ScoreWithin(score, *q);
      q->SubItems[static_cast<size_t>(i - first)].Correct = correct ? 1 : 0;
    }
    parts.push_back(rtl::IntToStr(score) + "_" + (correct ? "1" : "0"));
  }
  text = Join(parts, ",");
}

// Takes the current question's answer from where the user gave it into the lists. It must run
// before CurrentHomeworkQuestion changes, because both list entries are chosen by that number.
void StoreHomeworkAnswer() {
  THomeworkQuestion* q = CurrentQuestion();
  if (!q) return;
  const int32_t k = HomeworkState().CurrentHomeworkQuestion;
  std::string answer, score = "0_0";
  switch (q->Kind) {
    case 1:
      // The recording number is stored as text, in the same form as one entry of the list that
      // kinds 4 and 8 build. CollectHomeworkAnswers passes either on to be encoded and uploaded.
      answer = rtl::IntToStr(q->RecordingNumber);
      break;
    case 2: {
      std::vector<std::string> parts;
      const int32_t count = std::clamp(q->Count, 0, kMaxHomeworkSubItems);
      for (int64_t i = q->First; i < int64_t{q->First} + count; ++i) {
        const TExerciseResult* r = Result(i);
        // Each answer is encoded by itself before the parts are joined with ';'. A missing result
        // still adds an empty part, so later answers keep their item numbers.
        parts.push_back(rtl::HttpEncode(r ? r->AnswerText() : std::string()));
      }
      answer = Join(parts, ";");
      ScoreHomeworkExercise(q->First, q->Count, q->Points, score);
      break;
    }
    case 4:
    case 8: {
      std::vector<std::string> segments;
      const int32_t sentences =
          LessonIsOpen()
              ? std::min<int32_t>(LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount,
                                  kSentenceEntrySlots)
              : 0;
      for (int32_t s = 1; s <= sentences; ++s) {
        const TSentenceRecord* r = LessonSentence(s);
        // Sentences without audio of their own are passed over.
        if (!r || r->Length <= 0) continue;
        const TSentenceEntry& e = StudyRecordState().SentenceEntries[static_cast<size_t>(s - 1)];
        const int32_t segment = q->Kind == 4 ? e.ReadSlot : e.ReciteSlot;
        // Only recordings that exist go into the list, so an answer with none recorded becomes ""
        // and nothing is uploaded for it.
        if (RecordingExists(segment)) segments.push_back(rtl::IntToStr(segment));
      }
      answer = Join(segments, ";");
      break;
    }
    case 16:
    case 32: {
      // Leaves before the lists are written, so an answer stored earlier stays when there is no
      // memo to read.
      if (!HomeworkState().HomeworkAnswerMemo) return;
      GetEditText(HomeworkState().HomeworkAnswerMemo, answer);
      answer = rtl::HttpEncode(answer);
      break;
    }
    default:
      break;
  }
  Entry(HomeworkState().HomeworkAnswers, k) = answer;
  Entry(HomeworkState().HomeworkScores, k) = score;
  // In mode 1 the points edit belongs to the question too. Text that is no number keeps the
  // present points, and the clamp to 0..255 comes before the cast to a byte.
  if (HomeworkState().HomeworkMode == 1 && HomeworkState().HomeworkPointsEdit)
    q->Points = static_cast<uint8_t>(
        std::clamp(rtl::StrToIntDef(HomeworkState().HomeworkPointsEdit->Text(), q->Points), 0, 255));
}

// Puts a stored answer back into the exercise results or the memo. Kinds 1, 4 and 8 hold recording
// numbers and have nothing to restore here.
void RestoreHomeworkAnswer() {
  THomeworkQuestion* q = CurrentQuestion();
  if (!q) return;
  const std::string& answer = Entry(HomeworkState().HomeworkAnswers, HomeworkState().CurrentHomeworkQuestion);
  if (q->Kind == 2) {
    int64_t i = q->First;
    for (const std::string& part : Split(answer, ';')) {
      // Surplus parts are ignored, so the answers of items outside this question are not
      // overwritten.
      if (i >= int64_t{q->First} + q->Count) break;
      if (TExerciseResult* r = Result(i)) r->SetAnswerText(rtl::HttpDecode(part).substr(0, 200));
      // Advances even when the result is missing, which keeps parts and items in step.
      ++i;
    }
    // Scoring reads the exercise results, so it has to follow the loop that fills them.
    ScoreHomeworkExercise(q->First, q->Count, q->Points,
                          Entry(HomeworkState().HomeworkScores, HomeworkState().CurrentHomeworkQuestion));
  } else if ((q->Kind == 16 || q->Kind == 32) && HomeworkState().HomeworkAnswerMemo) {
    HomeworkState().HomeworkAnswerMemo->Clear();
    HomeworkState().HomeworkAnswerMemo->SetText(rtl::HttpDecode(answer));
  }
}

// Builds one entry per question, empty ones included, since ParseHomeworkAnswers matches by
// position. Scores 4, 0, 3 with answers "a;b;c" give "4;0;3;a;b;c". Recordings are uploaded during
// this call and the entry is the returned link, or "" after a failure.
void CollectHomeworkAnswers(std::string& text) {
  std::vector<std::string> parts;
  for (size_t k = 1; k <= HomeworkState().HomeworkQuestions.size(); ++k) {
    const THomeworkQuestion& q = HomeworkState().HomeworkQuestions[k - 1];
    const std::string answer = Entry(HomeworkState().HomeworkAnswers, static_cast<int32_t>(k));
    std::string entry;
    if ((q.Kind == 1 || q.Kind == 4 || q.Kind == 8) && !answer.empty()) {
      entry = UploadRecordedAnswer(answer);
    } else if (q.Kind == 2) {
      entry = LeadingScoreText(q) + answer;
    } else if (q.Kind == 16 || q.Kind == 32) {
      entry = answer;
    }
    parts.push_back(std::move(entry));
  }
  text = Join(parts, ",");
}

namespace {

// A question without sub-items gives false, so it does not count as scored automatically.
bool AllScoredAutomatically(const THomeworkQuestion& q) {
  const int32_t count = std::clamp(q.Count, 0, kMaxHomeworkSubItems);
  for (int32_t k = 0; k < count; ++k)
    if (q.SubItems[static_cast<size_t>(k)].Objective != 1) return false;
  return count > 0;
}

}  // namespace

// Spreads the joined entries over the existing questions by position; a question beyond the last
// part gets empty text. Links of kinds 1, 4 and 8 go to HomeworkRecordings, while the other known
// kinds fill HomeworkAnswers and clear their recording entry.
void ParseHomeworkAnswers(const std::string& text) {
  const std::vector<std::string> parts = Split(text, ',');
  for (size_t k = 1; k <= HomeworkState().HomeworkQuestions.size(); ++k) {
    THomeworkQuestion& q = HomeworkState().HomeworkQuestions[k - 1];
    const int32_t n = static_cast<int32_t>(k);
    const std::string part = k <= parts.size() ? parts[k - 1] : std::string();
    if (q.Kind == 1 || q.Kind == 4 || q.Kind == 8) {
      Entry(HomeworkState().HomeworkRecordings, n) = part;
      if (HomeworkState().HomeworkMode == 3) q.State = 2;
    } else if (q.Kind == 2) {
      std::vector<int32_t> scores;
      // "4;0;3;a;b;c" with a Count of 3 leaves "a;b;c" as the answer and hands 4, 0 and 3 to
      // TakeScores.
      Entry(HomeworkState().HomeworkAnswers, n) = LeadingScores(part, q.Count, scores);
      TakeScores(q, scores);
      Entry(HomeworkState().HomeworkRecordings, n).clear();
      // Follows TakeScores because it sums the sub-items just filled.
      q.Score = ScoreWithin(SubItemScoreSum(q), q);
      // Below full marks the sheet decides by an objective flag that handed-in
      // sheets always leave clear: such questions wait for the marker. The pane asks
      // the question's own items: only one of them scored by hand leaves work for the
      // marker; scored automatically, it is answered (marking) or done (review).
      const int32_t mode = HomeworkState().HomeworkMode;
      if (mode == 3 || mode == 4) {
        // Take 7 of 10 points: the state stays 1, except under pane rules with only objective
        // items, where it becomes 2 in mode 3 and 0 in mode 4. Full marks give 0 in both modes.
        q.State = 1;
        if (q.Score == q.Points)
          q.State = 0;
        else if (PaneRules() && AllScoredAutomatically(q))
          q.State = mode == 3 ? 2 : 0;
      }
    } else if (q.Kind == 16 || q.Kind == 32) {
      Entry(HomeworkState().HomeworkAnswers, n) = part;
      Entry(HomeworkState().HomeworkRecordings, n).clear();
      if (HomeworkState().HomeworkMode == 3) q.State = 2;
    }
  }
}

// Joined with ",," because a kind 2 entry already has single commas between its sub-items. A
// question never stored counts as "0_0".
void JoinHomeworkScores(std::string& text) {
  std::vector<std::string> parts;
  for (size_t k = 1; k <= HomeworkState().HomeworkQuestions.size(); ++k) {
    const std::string& s = Entry(HomeworkState().HomeworkScores, static_cast<int32_t>(k));
    parts.push_back(s.empty() ? "0_0" : s);
  }
  text = Join(parts, ",,");
}

// A flat list without question borders: hand-scored sub-items are left out. A kind 1 question with
// score 15 and a kind 2 question with scores 4, 0, 3 and flags 1, 0, 1 give "15,4,3".
void JoinHomeworkItemScores(std::string& text) {
  std::vector<std::string> parts;
  for (const THomeworkQuestion& q : HomeworkState().HomeworkQuestions) {
    if (q.Kind != 2) {
      parts.push_back(rtl::IntToStr(q.Score));
      continue;
    }
    for (int32_t s = 0; s < q.Count; ++s)
      if (q.SubItems[static_cast<size_t>(s)].Objective == 1)
        parts.push_back(rtl::IntToStr(q.SubItems[static_cast<size_t>(s)].Score));
  }
  text = Join(parts, ",");
}

// Stores the remark behind its leading scores, the form ParseHomeworkRemarks takes in. For kind 2
// those are the sub-item scores, not the total typed into the edit. Nothing changes unless both
// controls exist.
void StoreHomeworkRemark() {
  THomeworkQuestion* q = CurrentQuestion();
  if (!q || !HomeworkState().HomeworkRemarkMemo) return;
  const std::string remark = Join(HomeworkState().HomeworkRemarkMemo->Lines(), "\r\n");
  if (!HomeworkState().HomeworkScoreEdit) return;
  q->Score = ScoreWithin(rtl::StrToIntDef(HomeworkState().HomeworkScoreEdit->Text(), 0), *q);
  Entry(HomeworkState().HomeworkRemarks, HomeworkState().CurrentHomeworkQuestion) =
      LeadingScoreText(*q) + rtl::HttpEncode(remark);
}

// The scores in the stored text are split off only so that the memo shows the remark alone. The
// edit shows the question's own score, which for kind 2 is first summed again from the sub-items.
void ShowHomeworkRemark() {
  THomeworkQuestion* q = CurrentQuestion();
  if (!q) return;
  if (HomeworkState().HomeworkRemarkMemo) {
    std::vector<int32_t> scores;
    const std::string remark = LeadingScores(
        Entry(HomeworkState().HomeworkRemarks, HomeworkState().CurrentHomeworkQuestion), ScoreCount(*q), scores);
    HomeworkState().HomeworkRemarkMemo->Clear();
    HomeworkState().HomeworkRemarkMemo->SetText(rtl::HttpDecode(remark));
  }
  if (q->Kind == 2) q->Score = ScoreWithin(SubItemScoreSum(*q), *q);
  if (HomeworkState().HomeworkScoreEdit) HomeworkState().HomeworkScoreEdit->SetText(rtl::IntToStr(q->Score));
}

void JoinHomeworkRemarks(std::string& text) {
  std::vector<std::string> parts;
  for (size_t k = 1; k <= HomeworkState().HomeworkQuestions.size(); ++k)
    parts.push_back(Entry(HomeworkState().HomeworkRemarks, static_cast<int32_t>(k)));
  text = Join(parts, ",");
}

// Run it after ParseHomeworkAnswers: in mode 4 both set the state of kind 2 questions, and the
// answers would otherwise overwrite the 2 set here. Questions beyond the last part keep their
// remark and scores.
void ParseHomeworkRemarks(const std::string& text) {
  const std::vector<std::string> parts = Split(text, ',');
  for (size_t k = 1; k <= HomeworkState().HomeworkQuestions.size() && k <= parts.size(); ++k) {
    THomeworkQuestion& q = HomeworkState().HomeworkQuestions[k - 1];
    // The entry keeps its leading scores, which ShowHomeworkRemark splits off again.
    Entry(HomeworkState().HomeworkRemarks, static_cast<int32_t>(k)) = parts[k - 1];
    std::vector<int32_t> scores;
    const std::string remark = LeadingScores(parts[k - 1], ScoreCount(q), scores);
    TakeScores(q, scores);
    if (HomeworkState().HomeworkMode == 4) {
      std::string compact;
      NormalizeSentenceText(rtl::HttpDecode(remark), compact);
      // The test is made on the decoded and normalized remark, so an entry with scores but no
      // remark text leaves the state alone.
      if (!compact.empty()) q.State = 2;
    }
  }
}

}  // namespace vizu
