#include "StudyLesson.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "Speech.h"
#include "authoring/WaveConvert.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"

namespace vizu::tools {

namespace {

struct TLine {
  int Role;             // 0 title, 1 Tom, 2 the clerk, 3 Mary
  const char* English;  // UTF-8 here, GBK in the book
  const char* Chinese;
  const char* Spoken = nullptr;  // what espeak-ng reads when the text has pinyin
};

// Sections of four sentences each: 1-4, 5-8, 9-12.
const TLine kDialogue[] = {
    {0, "At the Post Office", "在邮局"},
    {1, "Excuse me, where is the post office?", "请问，邮局在哪儿？"},
    {3, "It is next to the bank, on Green Street.", "在格林街，银行旁边。"},
    {1, "Thank you. I want to send a letter to China.", "谢谢。我想寄一封信到中国。"},
    {2, "Good afternoon. How can I help you?", "下午好。我能帮您什么？"},
    {1, "I would like to send this letter to Beijing.", "我想把这封信寄到北京。"},
    {2, "That is six yuan. It will take five days.", "六元。要五天。"},
    {3, "The letter is for his mother. In Chinese, mother is mā.", "这封信是给他妈妈的。中文里，妈妈是 mā。",
     "The letter is for his mother. In Chinese, mother is ma."},
    {2, "Please write the address clearly.", "请把地址写清楚。"},
    {1, "Here you are. Is this right?", "给您。这样对吗？"},
    {2, "Yes, that is fine. Have a nice day.", "是的，没问题。祝您愉快。"},
    {3, "Let's go home now, Tom.", "汤姆，我们现在回家吧。"},
};
constexpr int kSpoken = static_cast<int>(std::size(kDialogue));
constexpr int kSectionSize = 4;
constexpr int kPinyinSentence = 8;  // its fifth word, "mā", is the one dictation takes
constexpr int kPinyinWord = 11;
// Page operations behind the dialogue, sentences without audio.
constexpr int kRecordSentence = kSpoken + 1;  // records the answer of the recording item
constexpr int kSubmitSentence = kSpoken + 2;  // hands in the objective answers
const char* const kRoles[] = {"Tom", "Clerk", "Mary"};
const char* const kVoices[] = {"en-us", "en-us+m3", "en-gb+m1", "en-us+f3"};

struct TChoiceQuestion {
  const char* Text;
  std::vector<const char*> Options;
  const char* Key;
  int Points;
};
const TChoiceQuestion kChoices[] = {
    {"1. Where is the post office?", {"A. next to the bank", "B. next to the school", "C. next to the park"}, "A", 2},
    {"2. How much does Tom pay?", {"A. five yuan", "B. six yuan", "C. nine yuan", "D. ten yuan"}, "B", 3},
};
const char* const kPinyinQuestion = "3. Write \"mother\" in pinyin (type ma1 for mā):";
// A fill-in blank: the learner types the tone as a digit, as the question says.
const char* const kPinyinKey = "ma1";
constexpr int kPinyinPoints = 5;
const char* const kRecordQuestion = "4. Read the last line aloud and record it.";
constexpr int kRecordingItem = 4;  // answer items: two choices, the pinyin blank, the recording

struct TWordText {
  const char* Word;
  const char* Meaning;
  const char* Choice;
};
const TWordText kWords[] = {
    {"post office", "n. 邮局", "邮局"}, {"letter", "n. 信；字母", "信"},     {"address", "n. 地址", "地址"},
    {"bank", "n. 银行", "银行"},        {"street", "n. 街道", "街道"},       {"mother", "n. 母亲；妈妈", "妈妈"},
    {"send", "v. 寄；发送", "寄"},      {"home", "n. 家 adv. 回家", "家"},
};

// Page units: the page is 550 wide; text in 16-unit type takes 8 a letter, 16 a
// Chinese character, 22 a line.
constexpr int kPageWidth = 550;
constexpr int kLeft = 20;
constexpr int kFontHeight = 16;
constexpr int kLineHeight = 22;
constexpr int kLineWidth = 500;

int ByteWidth(unsigned char c) { return c >= 0x81 ? kFontHeight : kFontHeight / 2; }

// Cuts text (GBK) into up to four one-line boxes from (0, 0); a line breaks at the
// last blank that fits, or anywhere in a run of Chinese characters.
std::vector<TWordBox> LineBoxes(const std::string& text) {
  std::vector<TWordBox> boxes;
  size_t from = 0;
  while (from < text.size() && boxes.size() < 4) {
    size_t at = from, lastBreak = std::string::npos;
    int width = 0;
    while (at < text.size()) {
      const size_t step = static_cast<unsigned char>(text[at]) >= 0x81 ? 2 : 1;
      const int w = ByteWidth(static_cast<unsigned char>(text[at]));
      if (width + w > kLineWidth) break;
      if (text[at] == ' ' || step == 2) lastBreak = at + step;
      width += w;
      at += step;
    }
    if (at < text.size() && lastBreak != std::string::npos && lastBreak > from) at = lastBreak;
    if (boxes.size() == 3) at = text.size();  // the fourth box takes the rest
    int boxWidth = 0;
    for (size_t k = from; k < at; k += static_cast<unsigned char>(text[k]) >= 0x81 ? 2 : 1)
      boxWidth += ByteWidth(static_cast<unsigned char>(text[k]));
    const auto line = static_cast<int16_t>(boxes.size());
    boxes.push_back(TWordBox{static_cast<int16_t>(from + 1), static_cast<int16_t>(at - from), 0,
                             static_cast<int16_t>(line * kLineHeight), static_cast<int16_t>(boxWidth),
                             static_cast<int16_t>(kLineHeight - 2)});
    from = at;
  }
  return boxes;
}

int BoxesHeight(const std::vector<TWordBox>& boxes) { return static_cast<int>(boxes.size()) * kLineHeight; }

// A sentence on the page at (x, y): its English and Chinese boxes from the same
// origin (the page shows one language at a time).
int PlaceSentence(TSentenceRecord& s, const std::string& english, const std::string& chinese, int y, int x = kLeft) {
  s.PageX = static_cast<int16_t>(x);
  s.PageY = static_cast<int16_t>(y);
  s.PageFontHeight = kFontHeight;
  const std::vector<TWordBox> en = LineBoxes(english), zh = LineBoxes(chinese);
  int width = 0;
  for (size_t k = 0; k < en.size(); ++k) {
    s.EnglishBoxes[k] = en[k];
    width = std::max<int>(width, en[k].Width);
  }
  for (size_t k = 0; k < zh.size(); ++k) s.ChineseBoxes[k] = zh[k];
  const int height = std::max(BoxesHeight(en), BoxesHeight(zh));
  s.LineX = 0;
  s.LineTop = 0;
  s.LineW = static_cast<int16_t>(width);
  s.LineHeight = static_cast<int16_t>(height);
  return height;
}

TExerciseItem PageText(int16_t textIndex, const std::string& text, int x, int y, uint8_t style = 0) {
  TExerciseItem item;
  uint8_t* b = item.Bytes.data();
  PokeI16(b, TExerciseItem::kTextIndex, textIndex);
  PokeI16(b, TExerciseItem::kX, static_cast<int16_t>(x));
  PokeI16(b, TExerciseItem::kY, static_cast<int16_t>(y));
  PokeI16(b, TExerciseItem::kFontHeight, kFontHeight);
  b[TExerciseItem::kStyleBits] = style;
  const std::vector<TWordBox> boxes = LineBoxes(text);
  for (size_t k = 0; k < boxes.size(); ++k)
    std::memcpy(b + TExerciseItem::PieceAt(static_cast<int>(k) + 1), &boxes[k], sizeof(TWordBox));
  return item;
}

// An answer item at (x, y) with its field at (fieldX, 0) from there.
TExerciseGroup AnswerItem(int8_t kind, int points, int16_t keyIndex, int x, int y, int fieldX, int fieldWidth) {
  TExerciseGroup g;
  uint8_t* b = g.Bytes.data();
  PokeI16(b, TExerciseGroup::kX, static_cast<int16_t>(x));
  PokeI16(b, TExerciseGroup::kY, static_cast<int16_t>(y));
  b[TExerciseGroup::kKind] = static_cast<uint8_t>(kind);
  b[TExerciseGroup::kKind + 1] = static_cast<uint8_t>(points);
  PokeI16(b, TExerciseGroup::kFontHeight, kFontHeight);
  PokeI16(b, TExerciseGroup::kKeyIndex, keyIndex);
  PokeI16(b, TExerciseGroup::kFieldX, static_cast<int16_t>(fieldX));
  PokeI16(b, TExerciseGroup::kFieldY, 0);
  PokeI16(b, TExerciseGroup::kFieldWidth, static_cast<int16_t>(fieldWidth));
  // The box holds a line of its 16-unit type whole: the editor over it shows what is typed.
  PokeI16(b, TExerciseGroup::kFieldHeight, kLineHeight);
  return g;
}

// Choice c (from 1): its letter code and where its circle goes, from the item's origin.
void SetChoice(TExerciseGroup& g, int c, int x, int y) {
  uint8_t* b = g.Bytes.data() + TExerciseGroup::ChoiceAt(c);
  PokeI16(b, 0, static_cast<int16_t>(c));
  PokeI16(b, 2, static_cast<int16_t>(x));
  PokeI16(b, 4, static_cast<int16_t>(y));
}

struct TBlock {
  int X, Y, FirstSentence, SentenceCount, FirstItem, ItemCount, AnswerSeconds, PauseSentence;
};
TExerciseMark QuestionBlock(const TBlock& q) {
  TExerciseMark m;
  uint8_t* b = m.Bytes.data();
  for (int k = 0; int v : {q.X, q.Y, q.FirstSentence, q.SentenceCount, q.FirstItem, q.ItemCount, q.AnswerSeconds,
                           q.PauseSentence})
    PokeI16(b, 2 * k++, static_cast<int16_t>(v));
  return m;
}

enum TStepKind : uint8_t { kPlay = 1, kWait = 2, kRecord = 3 };
TTmquEntry ScriptStep(TStepKind kind, int32_t milliseconds, int16_t seen, int32_t start, int32_t length) {
  TTmquEntry e;
  uint8_t* b = e.Bytes.data();
  b[2] = kind;
  PokeI32(b, 3, milliseconds);
  PokeI16(b, 7, seen);
  PokeI32(b, 9, start);
  PokeI32(b, 13, length);
  return e;
}

TLessonSection Section(int y, int height) {
  TLessonSection s;
  uint8_t* b = s.Bytes.data();
  PokeI16(b, 0, kLeft - 10);
  PokeI16(b, 2, static_cast<int16_t>(y));
  PokeI16(b, 4, kPageWidth - 2 * (kLeft - 10));
  PokeI16(b, 6, static_cast<int16_t>(height));
  PokeI16(b, 8, 1);  // a plain frame, never folded
  PokeI32(b, 10, 0xFFFFFF);  // on white, as the page around it
  b[25] = 1;         // shown
  return s;
}

// A soft plucked tune, eight notes of a pentatonic phrase repeated, of exactly
// `bytes` bytes of samples at rate, faded in and out.
bool Accompaniment(const std::string& work, int rate, size_t bytes, std::string& samples) {
  // sox runs in its repeatable mode (-R): its dither is then the same in every build of
  // the book, and so are the book's bytes.
  const double kNotes[] = {392.0, 440.0, 523.25, 587.33, 523.25, 440.0, 392.0, 329.63};
  std::vector<std::string> phrase = {"sox", "-R"};
  for (size_t k = 0; k < std::size(kNotes); ++k) {
    const std::string note = work + "/note" + std::to_string(k + 1) + ".wav";
    if (!Run({"sox", "-R", "-n", "-r", std::to_string(rate), "-c", "1", "-b", "16", "-e", "signed-integer", note, "synth",
              "0.5", "pluck", std::to_string(kNotes[k]), "fade", "0.01", "0.5", "0.3"}))
      return false;
    phrase.push_back(note);
  }
  const std::string phraseFile = work + "/phrase.wav", tune = work + "/accompaniment.wav";
  phrase.push_back(phraseFile);
  if (!Run(phrase)) return false;
  const size_t frames = bytes / 2;
  const size_t repeats = frames / (static_cast<size_t>(rate) * 4) + 1;  // the phrase lasts 4 s
  const std::string end = std::to_string(frames) + "s";
  if (!Run({"sox", "-R", phraseFile, tune, "repeat", std::to_string(repeats), "trim", "0", end, "fade", "t", "1", end, "2",
            "vol", "0.3"}))
    return false;
  if (!ReadMonoWav(tune, rate, samples)) return false;
  samples.resize(bytes, '\0');
  return true;
}

// The word's MP3 stream: spoken, then through the book writer's MP3 conversion,
// whose WAVE wrapping the word drill's player does not want.
bool WordSound(const std::string& work, int index, const std::string& word, int rate, std::string& sound) {
  std::string samples;
  const std::string stem = "w" + std::to_string(index);
  if (!Speak(work, stem, "en-us", word, rate, samples)) return false;
  const std::string mp3 = work + "/" + stem + "-mp3.wav";
  TWaveFormatInfo format;
  MakeMp3Format(format);
  if (!ConvertWavFormat(work + "/" + stem + ".wav", mp3, format)) return false;
  auto file = rtl::TFileStream::TryOpen(mp3, rtl::TFileMode::OpenRead);
  if (!file) return false;
  TWaveFormatInfo info;
  ReadRiffInfo(*file, info);
  if (info.FormatSize == 0 || info.DataSize <= 0) return false;
  sound.assign(static_cast<size_t>(info.DataSize), '\0');
  file->SetPosition(info.DataStart);
  return file->Read(sound.data(), info.DataSize) == info.DataSize;
}

}  // namespace

bool AddStudyLesson(TBookContent& book, const std::string& work, std::vector<TWordBookWord>& words,
                    std::string& error) {
  const int rate = book.SampleRate;
  const std::string lead(static_cast<size_t>(rate) * 2 * 4 / 10, '\0');
  const std::string gap(static_cast<size_t>(rate) * 2 * 6 / 10, '\0');
  TBookLesson lesson;
  const auto audioStart = static_cast<int32_t>(book.Samples.size());
  book.Samples += lead;

  // The dialogue, spoken line by line and set on the page one under another.
  int y = 10;
  std::vector<int> tops, bottoms;
  for (int k = 0; k < kSpoken; ++k) {
    const TLine& line = kDialogue[k];
    std::string samples;
    if (!Speak(work, "p" + std::to_string(k + 1), kVoices[line.Role], line.Spoken ? line.Spoken : line.English, rate,
               samples)) {
      error = "speaking line " + std::to_string(k + 1) + " of the study lesson failed (espeak-ng and sox are needed)";
      return false;
    }
    TSentenceRecord s{};
    s.Kind = line.Role == 0 ? 2 : 4;
    s.Tag = static_cast<int16_t>(line.Role);
    s.Start = static_cast<int32_t>(book.Samples.size());
    s.Length = static_cast<int32_t>(samples.size());
    book.Samples += samples;
    book.Samples += gap;
    const std::string english = rtl::Gbk(line.English), chinese = rtl::Gbk(line.Chinese);
    s.EnglishTextIndex = static_cast<int16_t>(lesson.Strings.Add(english));
    s.ChineseTextIndex = static_cast<int16_t>(lesson.Strings.Add(chinese));
    if (line.Role == 0) s.StyleBits = 1;
    tops.push_back(y);
    y += PlaceSentence(s, english, chinese, y);
    bottoms.push_back(y);
    y += line.Role == 0 ? 14 : 6;
    lesson.Sentences.push_back(s);
  }
  const auto audioEnd = static_cast<int32_t>(book.Samples.size());
  auto range = [&](int first, int last) {  // sentences first..last, from 1
    const TSentenceRecord& a = lesson.Sentences[static_cast<size_t>(first - 1)];
    const TSentenceRecord& b = lesson.Sentences[static_cast<size_t>(last - 1)];
    return std::pair<int32_t, int32_t>{a.Start, b.Start + b.Length - a.Start};
  };

  // The exercise page below the dialogue.
  y += 20;
  auto text = [&](const std::string& t) { return static_cast<int16_t>(lesson.Strings.Add(t)); };
  lesson.Items.push_back(PageText(text(rtl::Gbk("Exercises 练习")), rtl::Gbk("Exercises 练习"), kLeft, y, 1));
  y += kLineHeight + 8;
  std::vector<int> questionTops;
  for (size_t q = 0; q < std::size(kChoices); ++q) {
    const TChoiceQuestion& c = kChoices[q];
    const int top = y;
    questionTops.push_back(top);
    lesson.Items.push_back(PageText(text(c.Text), c.Text, kLeft, y));
    TExerciseGroup g = AnswerItem(static_cast<int8_t>(c.Options.size()), c.Points, text(c.Key), kLeft, top, 380, 40);
    for (size_t o = 0; o < c.Options.size(); ++o) {
      y += kLineHeight + 2;
      SetChoice(g, static_cast<int>(o) + 1, 10, y - top);
      lesson.Items.push_back(PageText(text(c.Options[o]), c.Options[o], kLeft + 30, y));
    }
    lesson.Groups.push_back(g);
    y += kLineHeight + 12;
  }
  // The pinyin blank shares the second block, whose audio is played twice around a
  // pause after its third sentence.
  const std::string pinyinQuestion = rtl::Gbk(kPinyinQuestion);
  lesson.Items.push_back(PageText(text(pinyinQuestion), pinyinQuestion, kLeft, y));
  y += kLineHeight + 2;
  lesson.Groups.push_back(AnswerItem(0, kPinyinPoints, text(kPinyinKey), kLeft + 30, y, 0, 80));
  y += kLineHeight + 4;
  const int handInY = y;  // each operation sits by its answers
  y += kLineHeight + 12;
  const int recordTop = y;
  lesson.Items.push_back(PageText(text(kRecordQuestion), kRecordQuestion, kLeft, y));
  y += kLineHeight + 2;
  lesson.Groups.push_back(AnswerItem(-7, 0, text(""), kLeft + 30, y, 0, 0));
  // Question blocks: each plays its part of the dialogue, then waits for its answers.
  for (const TBlock& b : {TBlock{440, questionTops[0], 2, 3, 1, 1, 8, 0},
                          TBlock{440, questionTops[1], 5, 4, 2, 2, 10, 7},
                          TBlock{440, recordTop, kSpoken, 1, kRecordingItem, 1, 15, 0}})
    lesson.Marks.push_back(QuestionBlock(b));

  // The page's two operations: record the last answer, hand in the others. The
  // recording stands at the right of its question, on its line: a voice item made
  // of it shows that line, the question it is the answer to.
  struct TOperationLine {
    const char* English;
    const char* Chinese;
    int Y, X;
  };
  constexpr int kRecordX = kPageWidth - kLeft - 18 * kFontHeight / 2;  // "Record your answer" ends at the margin
  for (const TOperationLine& line : {TOperationLine{"Record your answer", "录下你的回答", recordTop, kRecordX},
                                     TOperationLine{"Hand in", "提交", handInY, kLeft}}) {
    const std::string english = line.English, chinese = rtl::Gbk(line.Chinese);
    TSentenceRecord s{};
    s.Kind = 2;
    s.Start = audioEnd;
    s.EnglishTextIndex = text(english);
    s.ChineseTextIndex = text(chinese);
    s.StyleBits = 4;
    PlaceSentence(s, english, chinese, line.Y, line.X);
    lesson.Sentences.push_back(s);
  }
  lesson.ExerciseHeader.SetFillColor(0x00CCFFFF);

  // Per-sentence extras: every spoken sentence drills in all four ways (the pinyin
  // word is its sentence's only dictation word); the operations drill in none.
  const int total = static_cast<int>(lesson.Sentences.size());
  std::vector<TSentenceExercise> exercises(static_cast<size_t>(total));
  std::vector<TSentenceExtra> extras(static_cast<size_t>(total));
  for (int k = 1; k <= total; ++k) {
    TSentenceExercise& ex = exercises[static_cast<size_t>(k - 1)];
    uint8_t* op = extras[static_cast<size_t>(k - 1)].Bytes.data();
    if (k <= kSpoken) {
      for (int kind = 1; kind <= 4; ++kind) ex.SetKindOn(kind, 1);
      if (k == kPinyinSentence) SetWordMark(kPinyinWord, ex, true);
      PokeI16(op, 0, static_cast<int16_t>((k - 1) / kSectionSize + 1));
    }
  }
  PokeI32(extras[kRecordSentence - 1].Bytes.data(), 4, 4);
  PokeI16(extras[kRecordSentence - 1].Bytes.data(), 16, kRecordingItem);
  PokeI16(extras[kRecordSentence - 1].Bytes.data(), 18, 1);
  PokeI32(extras[kSubmitSentence - 1].Bytes.data(), 4, 6);
  PokeI16(extras[kSubmitSentence - 1].Bytes.data(), 16, 1);
  PokeI16(extras[kSubmitSentence - 1].Bytes.data(), 18, kRecordingItem - 1);
  std::vector<TLessonSection> sections;
  for (int first = 1; first <= kSpoken; first += kSectionSize) {
    const int last = std::min(first + kSectionSize - 1, kSpoken);
    const int top = tops[static_cast<size_t>(first - 1)] - 4;
    sections.push_back(Section(top, bottoms[static_cast<size_t>(last - 1)] + 4 - top));
  }

  // The timed script: listen, answer, listen, answer, then record the last line.
  std::vector<TTmquEntry> steps;
  rtl::TStringList stepTexts;
  auto step = [&](TTmquEntry e, const char* hint) {
    steps.push_back(e);
    stepTexts.Add(rtl::Gbk(hint));
  };
  const auto [part1, part1Length] = range(2, 4);
  const auto [part2, part2Length] = range(5, 8);
  const auto [last, lastLength] = range(kSpoken, kSpoken);
  step(ScriptStep(kPlay, 0, 0, part1, part1Length), "请听第一部分");
  step(ScriptStep(kWait, 3000, 0, 0, 0), "请回答第1题");
  step(ScriptStep(kPlay, 0, 0, part2, part2Length), "请听第二部分");
  step(ScriptStep(kWait, 5000, 0, 0, 0), "请回答第2、3题");
  step(ScriptStep(kPlay, 0, 0, last, lastLength), "请听最后一句");
  step(ScriptStep(kRecord, 8000, kRecordSentence, 0, 0), "请朗读最后一句");
  step(ScriptStep(kWait, 2000, 0, 0, 0), "测试结束");

  // The page's operations and its script work on the page only; the other entries
  // end with the dialogue.
  auto extrasOf = [&](size_t count, bool script) {
    TExtrasWriter w;
    w.Seex({exercises.begin(), exercises.begin() + static_cast<std::ptrdiff_t>(count)})
        .Seen({extras.begin(), extras.begin() + static_cast<std::ptrdiff_t>(count)})
        .Sepa(sections)
        .Npwd(kPageWidth);
    if (script) w.Tmqu(steps, stepTexts);
    return w.Data();
  };
  lesson.Strings2 = rtl::TStringList{kRoles[0], kRoles[1], kRoles[2]};
  lesson.Entry.PageFlag = 0;  // no page pictures: the page is drawn from its records
  lesson.Entry.BackColor = 0xFFFFFF;
  lesson.Entry.AudioStart = audioStart;
  lesson.Entry.AudioLength = audioEnd - audioStart;

  // The accompaniment follows the lesson's audio, as long as it, so that each
  // sentence's part of it lies where the sentence lies in the lesson.
  book.Samples += lead;
  const auto musicStart = static_cast<int32_t>(book.Samples.size());
  std::string music;
  if (!Accompaniment(work, rate, static_cast<size_t>(lesson.Entry.AudioLength), music)) {
    error = "making the accompaniment with sox failed";
    return false;
  }
  book.Samples += music;

  TBookLesson test = lesson, page = lesson, music_ = lesson;
  page.Extras = extrasOf(static_cast<size_t>(total), true);
  for (TBookLesson* l : {&test, &music_}) {
    l->Sentences.resize(kSpoken);
    l->Extras = extrasOf(kSpoken, false);
  }
  test.Entry.LessonId = kTestLessonId;
  test.Entry.Flags = -1;  // an exercise block, answered in the test modes
  test.Entry.Title1 = "At the Post Office";
  test.Entry.Title2 = rtl::Gbk("在邮局");
  page.Entry.LessonId = kPageLessonId;
  page.Entry.Flags = page.Entry.PageFlags = -1;  // the exercise block lies on the page
  page.Entry.Title1 = "At the Post Office: the Page";
  page.Entry.Title2 = rtl::Gbk("在邮局（课本页）");
  music_.Entry.LessonId = kMusicLessonId;
  music_.Entry.Flags = musicStart;  // both positive: where the accompaniment lies
  music_.Entry.PageFlags = static_cast<int32_t>(music.size());
  music_.Entry.Title1 = "At the Post Office: with Music";
  music_.Entry.Title2 = rtl::Gbk("在邮局（配乐）");
  music_.Items.clear();
  music_.Groups.clear();
  music_.Marks.clear();
  for (TBookLesson* l : {&test, &page, &music_}) book.Lessons.push_back(std::move(*l));

  for (size_t k = 0; k < std::size(kWords); ++k) {
    TWordBookWord w;
    w.Group = kTestLessonId;
    w.Word = kWords[k].Word;
    w.Meaning = rtl::Gbk(kWords[k].Meaning);
    w.Choice = rtl::Gbk(kWords[k].Choice);
    if (!WordSound(work, static_cast<int>(k + 1), w.Word, rate, w.Sound)) {
      error = "speaking the word \"" + w.Word + "\" failed";
      return false;
    }
    words.push_back(std::move(w));
  }
  return true;
}

}  // namespace vizu::tools
