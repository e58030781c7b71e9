#pragma once
// Stand-ins for the page view's surfaces: a canvas on which every byte is 10 pixels
// wide and every line 20 high, so layouts are exact, and which keeps what was drawn;
// a pane, a scroll bar and a text control; and a lesson written by the book writer,
// opened as the current lesson for the length of a test.
#include <string>
#include <vector>

#include "BookFixtures.h"
#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageSurface.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "study/StudyState.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "voice/VizuVoiceControl.h"

namespace vizu::pagetest {

constexpr int kCharWidth = 10;
constexpr int kLineHeight = 20;

struct TDrawn {
  int X, Y;
  std::string Text;
  TPageColor Color;
  uint8_t Style;
};

class TFixedCanvas : public TPageCanvas {
 public:
  std::vector<TDrawn> Texts;
  struct TLine {
    int X1, Y1, X2, Y2;
    bool NotXor;
  };
  std::vector<TLine> Lines;
  std::vector<std::pair<int, TPageRect>> Pictures;  // number, where
  std::vector<TPageRect> Covers;                     // sentences covered until recited

  int32_t TextWidth(std::string_view text) override { return static_cast<int32_t>(text.size()) * kCharWidth; }
  int32_t TextHeight(std::string_view) override { return kLineHeight; }
  void TextOut(int32_t x, int32_t y, std::string_view text) override {
    Texts.push_back(TDrawn{x, y, std::string(text), Font.Color, Font.Style});
  }
  void TextRect(const TPageRect&, int32_t x, int32_t y, std::string_view text) override { TextOut(x, y, text); }
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override { Lines.push_back(TLine{x1, y1, x2, y2, PenNotXor}); }
  std::vector<std::pair<TPageRect, TPageColor>> Fills;
  void FillRect(const TPageRect& r) override { Fills.emplace_back(r, BrushColor); }
  void DrawLessonPicture(int32_t number, int32_t x, int32_t y) override {
    const TJpegPicture& p = LessonState().LessonPictures[static_cast<size_t>(number - 1)];
    Pictures.emplace_back(number, TPageRect{x, y, x + p.Width, y + p.Height});
  }
  void DrawCoverBar(const TPageRect& r, int32_t, int32_t) override { Covers.push_back(r); }
};

class TFakePane : public TPagePane {
 public:
  TFakePane(int left, int width, int height) : left_(left), width_(width), height_(height) {}
  int32_t Left() const override { return left_; }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  void SetLeftWidth(int32_t left, int32_t width) override {
    left_ = left;
    width_ = width;
  }
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  TPageCanvas& Canvas() override { return canvas; }
  void Refresh() override { ++refreshes; }

  TFixedCanvas canvas;
  int refreshes = 0;

 private:
  int left_, width_, height_;
  bool visible_ = true;
};

class TFakeScrollBar : public TPageScrollBar {
 public:
  int32_t Position() const override { return position; }
  void SetPosition(int32_t p) override { position = p; }
  int32_t Max() const override { return max; }
  void SetMax(int32_t m) override { max = m; }
  void SetLargeChange(int32_t c) override { largeChange = c; }
  void SetSmallChange(int32_t c) override { smallChange = c; }
  bool Visible() const override { return visible; }
  void SetVisible(bool v) override { visible = v; }
  int32_t position = 0, max = 100, largeChange = 10, smallChange = 1;
  bool visible = false;
};

class TFakeText : public TTextControl {
 public:
  explicit TFakeText(bool multiLine = true) : multiLine(multiLine) {}
  bool MultiLine() const override { return multiLine; }
  std::vector<std::string> Lines() const override { return lines; }
  std::string Text() const override {
    std::string t;
    for (size_t k = 0; k < lines.size(); ++k) t += (k ? "\r\n" : "") + lines[k];
    return t;
  }
  void SetText(const std::string& text) override {
    lines.clear();
    size_t from = 0;
    for (;;) {
      size_t at = text.find("\r\n", from);
      lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) break;
      from = at + 2;
    }
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  }
  void Clear() override { lines.clear(); }
  TPageRect Bounds() const override { return bounds; }
  void SetBounds(const TPageRect& r) override { bounds = r; }
  bool Visible() const override { return visible; }
  void SetVisible(bool v) override { visible = v; }
  int32_t MaxLength() const override { return maxLength; }
  void SetMaxLength(int32_t n) override { maxLength = n; }
  void SetColor(TPageColor c) override { color = c; }
  void SetFontHeight(int32_t h) override { fontHeight = h; }
  void Focus() override { ++focused; }
  bool multiLine;
  std::vector<std::string> lines;
  TPageRect bounds{};
  bool visible = false;
  int32_t maxLength = 0, fontHeight = 0, focused = 0;
  TPageColor color = kPageWhite;
};

// A sentence record of the given kind, role and audio range, with its English text
// at index 2k and its Chinese text at 2k + 1.
inline TSentenceRecord MakeSentence(int k, int16_t kind, int16_t tag, int32_t start, int32_t length) {
  TSentenceRecord s{};
  s.Kind = kind;
  s.Tag = tag;
  s.Start = start;
  s.Length = length;
  s.EnglishTextIndex = static_cast<int16_t>(2 * k);
  s.ChineseTextIndex = static_cast<int16_t>(2 * k + 1);
  return s;
}

// One lesson of flowing text: (kind, role, English, Chinese) per sentence, each
// sentence 4000 bytes of audio from 1000 on, 2000 bytes apart.
struct TLine {
  int16_t Kind;
  int16_t Role;
  std::string English, Chinese;
};
inline TBookLesson FlowingLesson(const std::vector<TLine>& lines) {
  TBookLesson lesson;
  lesson.Entry.LessonId = 7;
  lesson.Entry.AudioStart = 0;
  lesson.Entry.AudioLength = 1000 + 6000 * static_cast<int32_t>(lines.size());
  lesson.Entry.Title1 = "The Title";
  lesson.Entry.Title2 = "Title Two";
  for (size_t k = 0; k < lines.size(); ++k) {
    lesson.Sentences.push_back(MakeSentence(static_cast<int>(k), lines[k].Kind, lines[k].Role,
                                            1000 + 6000 * static_cast<int32_t>(k), 4000));
    lesson.Strings.Add(lines[k].English);
    lesson.Strings.Add(lines[k].Chinese);
  }
  return lesson;
}

// The lesson written into a throw-away program folder and opened as lesson 1.
class TOpenLesson {
 public:
  explicit TOpenLesson(TBookLesson lesson) {
    TBookContent book;
    book.Samples = std::string(static_cast<size_t>(lesson.Entry.AudioLength), '\0');
    book.Info.SetVersionTime(46000);
    book.Lessons.push_back(std::move(lesson));
    int index = folder_.AddBook("page.mivo", book);
    opened_ = ReadBookDirectory(index).Ok();
    StudyState().CurLessonIndex = 1;
    opened_ = opened_ && LoadLessonData(1);
    LessonState().BokInfos->GetStudyBlock(1).EntryCount = LessonState().BokInfos->GetLesson(1).SentenceCount;
  }
  ~TOpenLesson() {
    for (int layer = 1; layer <= kTextLayers; ++layer) FreeLayerItems(layer);
    FreeLessonData(1);
    StudyState().Reset();
    LessonState().Reset();
  }
  bool Opened() const { return opened_; }
  rtl::TManualServices& Services() { return services_; }

 private:
  rtl::TManualServices services_;
  fixtures::TFixtureFolder folder_;
  bool opened_ = false;
};

// The real voice engine on the stepped virtual sound card: book audio of silence at
// 11025 Hz (one rate unit: a length in 1/11025 s is half its bytes) and a recording
// file of its own. Takes come from a tone on the virtual microphone.
class TVoiceEngine {
 public:
  TVoiceEngine() {
    virtualAudio_.SetStepped(true);
    virtualAudio_.SetInputSource(audio::MakeToneSource(220, 5000));
    const std::string book = folder_.Path() + "/book.wav";
    rtl::WriteFileBytes(book, audio::MakeWavBytes(audio::MakePcmFormat(11025), std::string(400000, '\0')));
    form_ = std::make_unique<TForm3>();
    InitVoiceEngine(folder_.Path() + "/user.rec", book, "");
  }
  ~TVoiceEngine() { form_.reset(); }
  TForm3& Form() { return *form_; }
  // The recording index grows until it has segment n.
  void HoldSegment(int32_t n) {
    for (int i = 0; i <= n && !IsRecordSegment(n); ++i) AddRecordSegment();
  }
  // Four buffers of tone as the take of segment n.
  void RecordTake(int32_t n, rtl::TManualServices& services) {
    HoldSegment(n);
    VoiceState().ImmediateRecordStart = 1;
    StartRecordSegment(n, 22050);
    virtualAudio_.LastInput()->Step(5);  // the first buffer only sets the level
    FinishRecording();
    services.Drain();
  }

 private:
  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio_;
  standin::TTempFolder folder_;
  std::unique_ptr<TForm3> form_;
};

// The texts drawn, in order.
inline std::vector<std::string> Texts(const TFixedCanvas& canvas) {
  std::vector<std::string> t;
  for (const TDrawn& d : canvas.Texts) t.push_back(d.Text);
  return t;
}
inline std::vector<std::string> ItemTexts(int layer) {
  std::vector<std::string> t;
  for (const TTextItem& it : PageViewState().TextItems[static_cast<size_t>(layer - 1)]) t.push_back(it.Text);
  return t;
}

// The page follows the program's or the e-book pane's rules for one scope.
class TRulesScope {
 public:
  explicit TRulesScope(TContentRules rules) : before_(ProgramState().Rules) { ProgramState().Rules = rules; }
  ~TRulesScope() { ProgramState().Rules = before_; }
  TRulesScope(const TRulesScope&) = delete;
  TRulesScope& operator=(const TRulesScope&) = delete;

 private:
  TContentRules before_;
};
inline const char* RulesName(TContentRules rules) { return rules == TContentRules::BookPane ? "pane" : "program"; }

}  // namespace vizu::pagetest
