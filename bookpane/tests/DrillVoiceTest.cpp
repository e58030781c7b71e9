// The drills on the pane's voice engine, on the stepped virtual card: what a panel
// asks reaches the shared player and recorder, and what they raise comes back into
// the drill through the pane, as in the program.
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <string_view>
#include <memory>
#include <vector>

#include "Book.h"
#include "Drill.h"
#include "PaneDrillFixture.h"
#include "DrillPanelViews.h"
#include "PaneChrome.h"
#include "PaneFixtures.h"
#include "PaneTestSupport.h"
#include "PaneVoice.h"
#include "audio/VirtualAudio.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageSurface.h"
#include "book/SentencePieces.h"
#include "book/TextLayout.h"
#include "book/StudyRecord.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "net/Cookies.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "vcl/Forms.h"
#include "voice/VizuVoiceControl.h"
#include "voice/VoiceMessages.h"

namespace {

using bookpane::TDrill;

class DrillVoice : public bookpane_test::TPaneDrillTest {};

TEST_F(DrillVoice, ContinuousPlayReachesThePlayerAndItsEndComesBackIntoTheDrill) {
  TDrill& d = book_->Drill();
  int32_t end = 0;
  book_->Enter([&] {
    const auto& lesson = vizu::LessonState().BokInfos->GetLesson(1);
    end = lesson.AudioStart + lesson.AudioLength;
    // The last half second of the lesson's audio.
    d.PlayPos = end - 22050;
    d.ImgPlay_1Click();
  });
  ASSERT_EQ(d.Running, 1);
  EXPECT_EQ(bookpane::PaneVoice().PlayFile(), book_->PlayerBook);
  EXPECT_EQ(bookpane::PaneVoice().Owner(), book_);
  ASSERT_TRUE(PlayUntil(bookpane::kMsgPlayDone));
  EXPECT_FALSE(audio::VirtualAudio().LastOutput()->Played().empty());
  EXPECT_EQ(d.Running, 0) << "the end of the lesson's audio stops continuous play";
  EXPECT_TRUE(d.Labels.Vek_Play_1);
}

TEST_F(DrillVoice, AFollowReadingTakeIsRecordedIntoItsSegmentAndScoredLocally) {
  TDrill& d = book_->Drill();
  std::vector<std::pair<int32_t, int32_t>> usage;
  d.OnUsage = [&](int32_t panel, int32_t score) { usage.push_back({panel, score}); };
  book_->Enter([&] {
    vizu::StudyState().StudyMode = 2;
    d.Switches.AutoFollow = 0;
    d.ImgStart_2Click(true);
  });
  ASSERT_EQ(d.Running, 1);
  const int32_t segment = d.CurrentSegment;
  ASSERT_GT(segment, 0);
  ASSERT_TRUE(PlayUntil(bookpane::kMsgPlayDone));
  // Once the sentence has played, the learner says something for a second, then is silent.
  std::vector<int16_t> voice(22050);
  for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<int16_t>((i / 5) % 2 ? 20000 : -20000);
  audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(std::move(voice), 22050));
  ASSERT_TRUE(PlayUntil(bookpane::kMsgRecordEnded));
  EXPECT_EQ(Seen(bookpane::kMsgRecordStarted), 1);
  book_->Enter([&] { EXPECT_TRUE(vizu::RecordingExists(segment)); });
  EXPECT_EQ(d.CurrentSegment, segment);
  // A local score is 45..100; a take that could not be scored would be below 0.
  EXPECT_GE(d.LastScore, 45);
  EXPECT_LE(d.LastScore, 100);
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back().first, 2);
  EXPECT_EQ(usage.back().second, d.LastScore);
  EXPECT_FALSE(d.Labels.LblScore_2.empty());
  // Shown as the take ends, not once the replays are over.
  const QLabel* shown = book_->Chrome().Find<QLabel>("LblScore_2");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), vcl::ToQString(d.Labels.LblScore_2));
}

// The ordering panel on the engine: Start plays a sentence, its right order is heard
// again, and that replay's end brings the next sentence two seconds later.
TEST_F(DrillVoice, ASolvedOrderIsHeardAgainAndTheReplaysEndBringsTheNextSentence) {
  TDrill& d = book_->Drill();
  std::vector<std::pair<int32_t, int32_t>> usage;
  d.OnUsage = [&](int32_t panel, int32_t score) { usage.push_back({panel, score}); };
  int32_t first = 0;
  book_->Enter([&] {
    // The lesson's text laid out in panel 1's box gives each sentence its words.
    auto* english = book_->Chrome().Find<vcl::TPaintBox>("PbEnglish_1");
    ASSERT_NE(english, nullptr);
    english->resize(560, 400);
    vizu::TPaintBoxPane pane(*english);
    vizu::LayoutLessonText(pane, 1);
    vizu::LayoutLessonText(pane, 2);
    book_->DrillViews().Image_5HClick();
    ASSERT_EQ(vizu::StudyState().StudyMode, 5);
    d.ImgStart_5Click();
    first = d.CurrentSentence;
  });
  ASSERT_EQ(d.Running, 1);
  ASSERT_GE(first, 1);
  ASSERT_TRUE(PlayUntil(bookpane::kMsgPlayDone));
  EXPECT_FALSE(d.Timer4Enabled()) << "the question waits for the learner";

  // The tiles put in the sentence's order: the paint books it and plays it again.
  book_->Enter([&] {
    auto& tiles = vizu::StudyState().SentencePieces;
    std::sort(tiles.begin(), tiles.begin() + vizu::StudyState().PieceCount,
              [](const auto& a, const auto& b) { return a.First < b.First; });
    struct TCanvas : vizu::TPageCanvas {
      int32_t TextWidth(std::string_view t) override { return static_cast<int32_t>(t.size()) * 10; }
      int32_t TextHeight(std::string_view) override { return 20; }
      void TextOut(int32_t, int32_t, std::string_view) override {}
      void TextRect(const vizu::TPageRect&, int32_t, int32_t, std::string_view) override {}
      void Line(int32_t, int32_t, int32_t, int32_t) override {}
      void FillRect(const vizu::TPageRect&) override {}
      void DrawLessonPicture(int32_t, int32_t, int32_t) override {}
      void DrawCoverBar(const vizu::TPageRect&, int32_t, int32_t) override {}
    } canvas;
    d.PbDisplay_5Paint(canvas, vizu::TPageRect{0, 0, 600, 200}, 600);
  });
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back(), (std::pair<int32_t, int32_t>{5, 1}));
  EXPECT_FALSE(d.Ordering.PbDisplay_5);
  seen_.clear();
  ASSERT_TRUE(PlayUntil(bookpane::kMsgPlayDone));  // the replay's end
  EXPECT_TRUE(d.Timer4Enabled());
  services_.Advance(2000);
  services_.Drain();
  EXPECT_FALSE(d.Timer4Enabled());
  EXPECT_TRUE(d.Ordering.PbDisplay_5);
  EXPECT_FALSE(d.Ordering.PaintBox_Right_5);
  seen_.clear();
  ASSERT_TRUE(PlayUntil(bookpane::kMsgPlayDone)) << "the next sentence plays";
}

// The model's blocks fill the model chart, and the take is armed for as long as the
// model lasted on it: a learner who pauses early is not cut short.
TEST_F(DrillVoice, AFollowReadingTakeIsNotCutShortByAPauseBeforeTheModelsLength) {
  TDrill& d = book_->Drill();
  book_->Enter([&] {
    vizu::StudyState().StudyMode = 2;
    d.Switches.AutoFollow = 0;
    d.ImgStart_2Click(true);
  });
  ASSERT_TRUE(PlayUntil(bookpane::kMsgPlayDone));
  const int32_t segment = d.CurrentSegment;
  int32_t length = 0, rateFactor = 1;
  book_->Enter([&] {
    length = vizu::LessonSentence(d.CurrentSentence)->Length;
    rateFactor = std::max(vizu::VoiceState().RateFactor, 1);
  });
  const size_t points = vizu::GetWavChartSeries(book_->Chrome().ModelChartState())->size();
  // One point for every 44 samples of the model, give or take the group under way.
  EXPECT_NEAR(static_cast<double>(points) * 88, length, 4 * 88 + 1);
  // A word, then a pause.
  std::vector<int16_t> voice(4410);
  for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<int16_t>((i / 5) % 2 ? 20000 : -20000);
  audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(std::move(voice), 22050));
  ASSERT_TRUE(PlayUntil(bookpane::kMsgRecordEnded));
  int32_t start = 0, end = 0;
  book_->Enter([&] { ASSERT_TRUE(d.Voice.GetSegment(segment, start, end)); });
  EXPECT_GE(end - start, length / rateFactor) << "the take ended before the model's length";
}

// With auto-follow the model is heard again after the learner's take and the same
// sentence is armed again; two seconds of silence bring the next one. The model heard
// again only moves its chart's cursor, and a new sentence's chart starts empty, so
// every take is armed with the length of its own sentence's model.
TEST_F(DrillVoice, EveryFollowReadingTakeIsArmedWithItsOwnSentencesLength) {
  TDrill& d = book_->Drill();
  struct TNow {
    int step = 0;
    int32_t armed = 0, length = 0;
  };
  auto now = [&] {
    TNow n;
    book_->Enter([&] {
      n.step = vizu::StudyState().PlayState;
      n.armed = d.Voice.RecordTargetLength();
      n.length = vizu::LessonSentence(d.CurrentSentence)->Length;
    });
    return n;
  };
  book_->Enter([&] {
    vizu::StudyState().StudyMode = 2;
    d.Switches.AutoFollow = 1;
    d.ImgStart_2Click(true);
  });
  ASSERT_TRUE(PlayUntil(bookpane::kMsgPlayDone));
  const int32_t first = d.CurrentSentence;
  const TNow armed = now();
  EXPECT_NEAR(armed.armed, armed.length, 6 * 88);
  std::vector<int16_t> voice(22050);
  for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<int16_t>((i / 5) % 2 ? 20000 : -20000);
  audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(std::move(voice), 22050));
  ASSERT_TRUE(PlayUntil(bookpane::kMsgRecordEnded));
  // The take heard back, then the model again: the sentence is armed again.
  ASSERT_TRUE(PlayUntil(bookpane::kMsgPlayDone, 3));
  const TNow again = now();
  EXPECT_EQ(again.step, 1);
  EXPECT_EQ(d.CurrentSentence, first);
  EXPECT_EQ(again.armed, armed.armed) << "the model heard again grew its curve";
  // No voice within two seconds: the next sentence plays and is armed for its own length.
  ASSERT_TRUE(PlayUntil(bookpane::kMsgPlayDone, 4));
  ASSERT_NE(d.CurrentSentence, first);
  const TNow next = now();
  EXPECT_EQ(next.step, 1);
  EXPECT_NEAR(next.armed, next.length, 6 * 88) << "the last sentence's curve was kept";
}

// A song is sung in one take, and its end cuts the take into the sentences'
// recitation takes over the music and mixes them: a song of more than 800 sentences
// stops at 800, and one without lesson audio cannot be matched to its music.
TEST_F(DrillVoice, ASongsTakeIsCutIntoAtMostEightHundredSentencesAndNeedsLessonAudio) {
  TDrill& d = book_->Drill();
  struct Case {
    uint16_t sentences;
    bool audio;
    int32_t mixed;
  };
  const Case cases[] = {{900, true, 800}, {12, false, 0}, {12, true, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentences);
    int32_t musicEnd = 0;
    vizu::TLessonRecord saved;
    book_->Enter([&] {
      vizu::TLessonRecord& lesson = vizu::LessonState().BokInfos->GetLesson(1);
      saved = lesson;
      lesson.Flags = lesson.AudioStart + 1000;
      lesson.PageFlags = lesson.AudioLength / 2;
      musicEnd = lesson.Flags + lesson.PageFlags;
      lesson.SentenceCount = c.sentences;
      if (!c.audio) lesson.AudioLength = 0;
      vizu::VoiceState().DubMixPositions = {};
      bookpane::PaneVoice().Form()->Recorder->SetSegment(3, 44, 44 + 400000);
      vizu::StudyState().StudyMode = 8;
      vizu::StudyState().PlayState = 7;
    });
    d.Running = 1;
    d.Voice.RecState->store(2);
    book_->AppMessage(d.RecorderWindow, bookpane::kMsgRecordEnded, 0, 0);
    EXPECT_EQ(d.Running, 0) << "the song's take ends the drill";
    book_->Enter([&] {
      const auto& dub = vizu::VoiceState().DubMixPositions;
      int32_t mixed = 0;
      while (mixed < 800 && dub[static_cast<size_t>(801 + mixed)][1] != 0) ++mixed;
      EXPECT_EQ(mixed, c.mixed);
      // The last sentence's part of the music ends where the music does.
      if (c.mixed > 0) {
        EXPECT_EQ(dub[static_cast<size_t>(800 + c.mixed)][1], musicEnd);
      }
      vizu::LessonState().BokInfos->GetLesson(1) = saved;
    });
  }
}

}  // namespace
