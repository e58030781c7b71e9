#include "mainwindow/QuizPage.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "rtl/Installed.h"
#include "rtl/Random.h"

using namespace vizu;

namespace {

const std::string kBegin = "<!--question block begin-->";
const std::string kEnd = "<!--question block end-->";

// The first draw picks the kind at a position the test names; later draws come
// from a seeded generator. A walk that keeps drawing is cut short with an exception.
class TFirstDraw : public rtl::IRandomSource {
 public:
  TFirstDraw(uint32_t position, uint32_t of, uint32_t seed) : engine_(seed) {
    // The smallest value that Random(of) maps to position.
    first_ = static_cast<uint32_t>(((static_cast<uint64_t>(position) << 32) + of - 1) / of);
  }
  uint32_t Next32() override {
    if (++draws_ > 100000) throw std::runtime_error("the thinning walk does not end");
    return draws_ == 1 ? first_ : static_cast<uint32_t>(engine_());
  }

 private:
  std::mt19937 engine_;
  uint32_t first_;
  int draws_ = 0;
};

// One question block of a kind marker ("" for single choice without a marker).
std::vector<std::string> Block(const std::string& kindMarker, const std::string& text) {
  return {kBegin, "<p><!--bianhao-->" + kindMarker + "</p>", text, kEnd};
}

rtl::TStringList Page(const std::vector<std::vector<std::string>>& blocks) {
  rtl::TStringList page{"<html>"};
  for (const auto& block : blocks)
    for (const auto& line : block) page.Add(line);
  page.Add("</html>");
  return page;
}

std::vector<std::string> Texts(const rtl::TStringList& lines) {
  std::vector<std::string> texts;
  for (const auto& line : lines.Lines())
    if (line.rfind("Q", 0) == 0) texts.push_back(line);
  return texts;
}

TEST(QuizPage, MarkersComeApartAndNumbersCountLines) {
  struct {
    rtl::TStringList in, out;
  } cases[] = {
      // no blocks: only numbered, two places on one line share the number
      {{"<!--bianhao--> a <!--bianhao-->", "x", "<!--bianhao-->"}, {"1. a 1.", "x", "2."}},
      // text around a marker goes to lines of its own, empty lines stay
      {{"", "a" + kBegin + "b<!--bianhao-->", "c" + kEnd, ""}, {"", "a", kBegin, "b1.", "c", kEnd, ""}},
      {{kBegin + kEnd + "t"}, {kBegin, kEnd, "t"}},
  };
  for (auto& c : cases) {
    TFirstDraw draws(0, 1, 1);
    rtl::TInstallScope<rtl::IRandomSource> use(draws);
    SelectQuizQuestions(c.in);
    EXPECT_EQ(c.in.Lines(), c.out.Lines());
  }
}

TEST(QuizPage, KindsAreDrawnByWeightAndOnlyTheChosenKindStays) {
  std::vector<std::vector<std::string>> blocks;
  for (int k = 0; k < 10; ++k) blocks.push_back(Block(k % 2 ? "" : "<!--danxuan-->", "Q" + std::to_string(k)));
  blocks.push_back(Block("<!--wanxing-->", "Qcloze"));
  // Ten single-choice blocks weigh 10, the cloze block 20: every position of the 30 once.
  int cloze = 0;
  for (uint32_t position = 0; position < 30; ++position) {
    TFirstDraw draws(position, 30, position);
    rtl::TInstallScope<rtl::IRandomSource> use(draws);
    rtl::TStringList page = Page(blocks);
    SelectQuizQuestions(page);
    const auto texts = Texts(page);
    if (texts == std::vector<std::string>{"Qcloze"}) {
      ++cloze;
      EXPECT_NE(page.IndexOf("<p>1.<!--wanxing--></p>"), -1);
    } else {
      EXPECT_EQ(texts.size(), 10u) << "all ten single-choice questions are within their limit";
      EXPECT_NE(page.IndexOf("<p>10.</p>"), -1);
    }
  }
  EXPECT_EQ(cloze, 20);
}

TEST(QuizPage, ThinningKeepsAtMostTheKindsLimit) {
  struct {
    std::string marker;
    int blocks;
    size_t kept;
  } cases[] = {{"<!--yuedu-->", 3, 3}, {"<!--yuedu-->", 9, 4}, {"<!--tiankong-->", 8, 5}, {"", 30, 20}};
  for (const auto& c : cases) {
    std::vector<std::vector<std::string>> blocks;
    for (int k = 0; k < c.blocks; ++k) blocks.push_back(Block(c.marker, "Q" + std::to_string(k)));
    for (uint32_t seed = 0; seed < 5; ++seed) {
      TFirstDraw draws(0, 1, seed);
      rtl::TInstallScope<rtl::IRandomSource> use(draws);
      rtl::TStringList page = Page(blocks);
      SelectQuizQuestions(page);
      EXPECT_EQ(Texts(page).size(), c.kept) << c.marker << " " << c.blocks;
    }
  }
}

TEST(QuizPage, NestedOrUnpairedBlocksLeaveThePageWhole) {
  const std::vector<std::string> pages[] = {
      {kBegin, "<!--bianhao--><!--wanxing-->", kBegin, "Q1", kBegin, "Q2", kEnd, kEnd, kEnd},
      {kBegin, "<!--bianhao--><!--wanxing-->", "Q1", kEnd, kBegin, "<!--bianhao--><!--wanxing-->", "Q2"},
      {kEnd, "<!--bianhao--><!--wanxing-->", "Q1", kBegin, "Q2", kEnd, kBegin, "Q3", kEnd},
  };
  for (const auto& lines : pages) {
    TFirstDraw draws(0, 1, 7);
    rtl::TInstallScope<rtl::IRandomSource> use(draws);
    rtl::TStringList page;
    for (const auto& line : lines) page.Add(line);
    ASSERT_NO_THROW(SelectQuizQuestions(page));
    EXPECT_EQ(page.Count(), static_cast<int>(lines.size()));
    EXPECT_EQ(page[1], "1.<!--wanxing-->");
  }
}

}  // namespace
