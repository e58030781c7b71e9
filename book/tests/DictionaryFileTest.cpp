/*
 * Writes a small dictionary into a fresh book folder, then checks it along two paths. The raw
 * bytes of Dict.lib yield the key base, while LookupDictionary leaves its hit in the shared
 * StudyRecordState, whose offset and length point back into those same bytes. Unscrambling that
 * slice must give the text that was written.
 */
#include <gtest/gtest.h>

#include "BookTestFolder.h"
#include "book/DictionaryFile.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "rtl/Streams.h"

using namespace vizu;

namespace {

class DictionaryFileTest : public BookFolderTest {};

// What the look-up finds is the text written for it, stored scrambled with the key
// base the file records.
TEST_F(DictionaryFileTest, WrittenWordsAreFoundAndTheirTextsReadBackWithTheRecordedKey) {
  std::string error;
  const std::vector<TDictWord> words = {
      {"walk", rtl::Gbk("走 [zou3] to walk\r\n")}, {"Book", rtl::Gbk("书 [shu1] book\r\n")}, {"apple", "x"},
      {"WALK", "a second spelling is dropped"}};
  ASSERT_TRUE(WriteDictionary(folder.Root(), words, 77, error)) << error;

  std::string lib;
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("Dict.lib"), lib));
  uint8_t keyBase = 0;
  ASSERT_TRUE(ReadDictKeyBase(lib, keyBase));
  EXPECT_EQ(keyBase, 77);
  for (const auto& [word, text] : {std::pair{"BOOK", words[1].Text}, std::pair{"walk", words[0].Text}}) {
    SCOPED_TRACE(word);
    // The look-up ignores case: "BOOK" finds the entry written as "Book".
    ASSERT_EQ(LookupDictionary(word), 0);
    const int32_t offset = StudyRecordState().DictCurrentEntry.Offset;  // packed fields: copied
    const int16_t length = StudyRecordState().DictCurrentEntry.Length;
    ASSERT_EQ(length, static_cast<int16_t>(text.size()));
    std::string stored = lib.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    EXPECT_NE(stored, text);
    // The entry's offset in the file takes part in the scrambling, so it must be passed along with
    // the key base.
    ScrambleDictText(stored, offset, keyBase);
    EXPECT_EQ(stored, text);
  }
  EXPECT_EQ(LookupDictionary("walked"), 1);
  EXPECT_EQ(StudyRecordState().DictCurrentEntry.WordText(), "walk");

  EXPECT_FALSE(ReadDictKeyBase("VZDICT", keyBase));
  EXPECT_FALSE(ReadDictKeyBase("Dict.lib", keyBase));
  EXPECT_FALSE(WriteDictionary(folder.Root(), {{std::string(31, 'a'), "x"}}, 1, error));
  // Length is a 16-bit signed field, so 32767 is the largest size it can hold.
  EXPECT_FALSE(WriteDictionary(folder.Root(), {{"long", std::string(32768, 'a')}}, 1, error));
}

}  // namespace
