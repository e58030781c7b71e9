// Each lesson played whole from its pane, as the learner plays it: the card receives
// the lesson's own audio from its first sentence to its last, and nothing after.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>

#include "ReaderWindow.h"
#include "mainwindow/LessonPanels.h"
#include "audio/WavFile.h"
#include "authoring/BookWriter.h"
#include "authoring/SolidJpeg.h"
#include "authoring/WaveConvert.h"
#include "foundation/VekButton.h"
#include "mainwindow/ReadingModes.h"
#include "rtl/ByteRecord.h"
#include "rtl/Streams.h"
#include "testing/SpokenVoice.h"

namespace vizu::lessontest {

namespace {

using standin::spoken::Likeness;

class LessonEndTest : public ReaderWindowTest {
 protected:
  void SetUp() override {
    virtualAudio.SetKeepPlayed(true);
    ReaderWindowTest::SetUp();
    form->show();
    QCoreApplication::sendPostedEvents();
  }

  // Enters the lesson, presses Play as the learner does and lets the card play until
  // the player is done. audio holds the book's audio data as 16-bit PCM; alike is
  // how close each sentence heard must be to its audio (a coded book is not exact).
  void PlaysToItsOwnEnd(int32_t index, const std::string& audio, double alike) {
    SCOPED_TRACE("lesson " + std::to_string(index));
    auto& s = StudyState();
    s.CurLessonIndex = index;
    form->EnterMode(0);
    const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(index);
    const int64_t start = lesson.AudioStart, end = start + lesson.AudioLength;
    // Inside the audio: the player cuts a range at the audio's end, and would play
    // what lies before a range that starts too early.
    ASSERT_GE(start, 0);
    ASSERT_LE(end, static_cast<int64_t>(audio.size()));
    std::vector<std::pair<int64_t, int64_t>> sentences;
    for (int n = 1; n <= lesson.SentenceCount; ++n) {
      const TSentenceRecord* sentence = LessonSentence(n);
      ASSERT_TRUE(sentence);
      if (sentence->Length <= 0) continue;  // an operation of the page
      sentences.push_back({sentence->Start, int64_t{sentence->Start} + sentence->Length});
      ASSERT_GE(sentences.back().first, start) << n;
      ASSERT_LE(sentences.back().second, end) << n;
    }
    ASSERT_FALSE(sentences.empty());
    // An operation page plays its pieces from the page, never the lesson whole.
    if (s.StudyMode == 12) return;
    // A lesson with a test opens on it: continuous play is one tab away.
    if (s.StudyMode != 1) {
      QWidget* tab = form->Lesson().VekImageButton_T[1];
      ASSERT_TRUE(tab->isVisible());
      Press(tab, tab->rect().center());
    }
    ASSERT_EQ(s.StudyMode, 1);

    if (auto before = virtualAudio.LastOutput()) before->ClearPlayed();
    ASSERT_TRUE(form->Reading().Vek_Play_1->isVisible());
    Press(form->Reading().Vek_Play_1, form->Reading().Vek_Play_1->rect().center());
    ASSERT_TRUE(s.PlayingFlag);
    services().Advance(200);  // the voice form starts the player
    ASSERT_TRUE(Form3->Player->Playing());
    EXPECT_EQ(Form3->Player->StartPos(), start);
    EXPECT_EQ(Form3->Player->EndPos(), end);
    auto card = virtualAudio.LastOutput();
    ASSERT_TRUE(card);
    // Stepped blocks: a player that never ends runs out of them long before the bound.
    for (int64_t blocks = 0; Form3->Player->Playing() && blocks < (end - start) / 512 + 100; ++blocks) Slice();
    ASSERT_FALSE(Form3->Player->Playing());
    const std::string played = card->Played();
    ASSERT_NEAR(static_cast<double>(played.size()), static_cast<double>(end - start), 4096);

    // Each sentence where it lies in the range; between and around them, quiet.
    int64_t quietFrom = start;
    int loudestElse = 0;
    const std::vector<int16_t> samples = standin::spoken::Samples(played);
    auto peak = [&](int64_t from, int64_t to) {
      int m = 0;
      for (int64_t k = (from - start) / 2; k < (to - start) / 2 && k < static_cast<int64_t>(samples.size()); ++k)
        m = std::max(m, std::abs(int{samples[static_cast<size_t>(k)]}));
      return m;
    };
    std::sort(sentences.begin(), sentences.end());
    for (const auto& [from, to] : sentences) {
      SCOPED_TRACE("sentence at " + std::to_string(from));
      const std::string heard = played.substr(static_cast<size_t>(from - start), static_cast<size_t>(to - from));
      EXPECT_GT(Likeness(heard, audio.substr(static_cast<size_t>(from), static_cast<size_t>(to - from))), alike);
      if (from > quietFrom) loudestElse = std::max(loudestElse, peak(quietFrom, from));
      quietFrom = std::max(quietFrom, to);
    }
    loudestElse = std::max(loudestElse, peak(quietFrom, end));
    EXPECT_LT(loudestElse, 1000);
    form->Reading().Vek_Stop_1->Click();
  }
};

TEST_F(LessonEndTest, EachLessonOfTheDefaultBookPlaysToItsOwnEnd) {
  SetDefaultUserSettings();
  const int32_t first = AddBook(defaultBook);
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(defaultBook, bytes));
  const std::string audio = bytes.substr(44, rtl::GetI32(bytes.data() + 40));
  for (int32_t i = first; i <= LessonState().BokInfos->Count; ++i) PlaysToItsOwnEnd(i, audio, 0.99);
}

// A tone of its own pitch for each sentence, silence between: a range a few samples
// off plays another pitch's phase.
TEST_F(LessonEndTest, AMakerMadeBookPlaysItsLessonToItsOwnEnd) {
  SetDefaultUserSettings();
  std::string audio(22050, '\0');
  TBookLesson lesson;
  for (int k = 0; k < 3; ++k) {
    TSentenceRecord s{};
    s.Start = static_cast<int32_t>(audio.size());
    for (int i = 0; i < 22050 / 2; ++i) {
      const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * (300 + 150 * k) * i / 22050.0));
      audio += static_cast<char>(v & 0xFF);
      audio += static_cast<char>((v >> 8) & 0xFF);
    }
    s.Length = static_cast<int32_t>(audio.size()) - s.Start;
    s.EnglishTextIndex = static_cast<int16_t>(lesson.Strings.Add("Tone " + std::to_string(k + 1) + "."));
    lesson.Sentences.push_back(s);
    audio += std::string(22050, '\0');
  }
  lesson.Entry.PageFlag = 1;
  lesson.Entry.BackColor = 0xFFFFFF;
  lesson.Extras = TExtrasWriter().Seen(std::vector<TSentenceExtra>(3)).Npwd(550).Pnma({}, {}).Data();
  lesson.Pictures.push_back(TBookPicture{0, MakeSolidJpeg(550, 300, 255)});
  const std::string working = folder.Path("work.wav"), made = folder.Path("made.mivo");
  ASSERT_TRUE(audio::WriteWavFile(working, audio::MakePcmFormat(22050), audio));
  std::string error;
  ASSERT_TRUE(SaveMakerBook(working, made, lesson, TBookInfoRecord{}, &error)) << error;
  // Opened as the window opens the maker's book: brought back to PCM.
  const std::string opened = folder.Path("made-pcm.mivo");
  TWaveFormatInfo pcm;
  MakePcmFormat(2, pcm);
  ASSERT_TRUE(ConvertWavFormat(made, opened, pcm));
  PlaysToItsOwnEnd(AddBook(opened), audio, 0.8);
}

}  // namespace

}  // namespace vizu::lessontest
