// The lesson's texts read as a string list of the same text does, whether their
// lines lie in bytes they share or in a copy of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "book/LessonTexts.h"

using namespace vizu;

TEST(LessonTexts, ReadAsAStringListOfTheSameText) {
  for (const std::string& text : {std::string("a\r\nb\nc\rd"), std::string("one\r\n\r\n"), std::string("\n\n"),
                                  std::string(), std::string("LF only\nends\n"), std::string(100, 'x') + "\r\ny"}) {
    rtl::TStringList list;
    list.SetText(text);
    auto bytes = std::make_shared_for_overwrite<char[]>(text.size() + 1);
    std::memcpy(bytes.get(), text.data(), text.size());
    TLessonTexts shared, own;
    shared.Take(bytes, std::string_view(bytes.get(), text.size()));
    own.SetText(text);
    for (TLessonTexts* texts : {&shared, &own}) {
      EXPECT_EQ(*texts, list) << text;
      EXPECT_EQ(texts->Lines(), list.Lines()) << text;
      EXPECT_EQ(texts->TextLength(), list.TextLength()) << text;
      EXPECT_EQ(texts->Text(), list.Text()) << text;
      EXPECT_EQ(texts->List(), list) << text;
      EXPECT_THROW(texts->View(texts->Count()), std::out_of_range);
      EXPECT_THROW(texts->View(-1), std::out_of_range);
      list.Add("added");
      EXPECT_EQ(texts->Add("added"), list.Count() - 1);
      EXPECT_EQ(*texts, list) << text;
      list.Delete(list.Count() - 1);
    }
    EXPECT_EQ(TLessonTexts(list), list);
    TLessonTexts cleared = shared;
    cleared.Clear();
    EXPECT_EQ(cleared, rtl::TStringList());
    EXPECT_EQ(bytes.use_count(), 2) << "the cleared texts let go of the shared bytes";
  }
}

// Texts taken from read bytes are split only when their lines are first looked at:
// their length, copies and moves read the same before that as after.
TEST(LessonTexts, TextsNotYetSplitReadAsSplitOnes) {
  const std::string block(63, 'x');
  for (const std::string& text :
       {std::string("a\r\nb\nc\rd"), std::string("one\r\n\r\n"), std::string("\r\r\n\n\r"), std::string("no end"),
        std::string(), block + "\r\n" + block + "\n",  // a CR LF across two blocks of 64 bytes
        block + "\r" + std::string(64, 'y') + "\r", std::string(200, '\n')}) {
    rtl::TStringList list;
    list.SetText(text);
    auto bytes = std::make_shared_for_overwrite<char[]>(text.size() + 1);
    std::memcpy(bytes.get(), text.data(), text.size());
    TLessonTexts taken;
    taken.Take(bytes, std::string_view(bytes.get(), text.size()));
    EXPECT_EQ(taken.TextLength(), list.TextLength()) << text;
    TLessonTexts copied = taken, moved;
    moved = std::move(copied);
    EXPECT_EQ(moved, list) << text;
    EXPECT_EQ(moved.TextLength(), list.TextLength()) << text;
    EXPECT_EQ(taken.Text(), list.Text()) << text;
  }
}
