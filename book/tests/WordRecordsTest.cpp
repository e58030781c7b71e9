/*
 * Builds small word book files in memory, writes them to the fixture's folder and runs them
 * through import, drill list building, question picking and sound extraction. Records live in the
 * shared WordState(), sorted by word, while the drill list holds indices into them in book order.
 * The tests load the records before importing a book, and an import both saves the records and
 * makes its book the loaded one. Questions then come from the drill list, by queued random draws
 * or by walking on from the last question.
 */
#include "ListsTestFolder.h"

#include <deque>

#include "book/WordRecords.h"
#include "rtl/ByteRecord.h"
#include "rtl/Strings.h"
#include "testing/CapturedLog.h"

using namespace vizu;

namespace {

struct Word {
  // A word with SoundSize 0 is a silent one, which the import leaves out.
  std::string Text;
  int32_t Group = 1;
  int32_t SoundSize = 4;
};

// A word book file: header, entries, texts (word, meaning and choice line per word),
// then the sounds ("S" + word number + padding).
std::string WordBook(const std::vector<Word>& words) {
  rtl::TStringList texts;
  for (const auto& w : words) {
    texts.Add(w.Text);
    texts.Add("meaning of " + w.Text);
    texts.Add("choice " + w.Text);
  }
  const std::string text = texts.Text();
  // The header is three 32-bit values, 12 bytes, and each packed entry takes 28, so the texts of a
  // two-word book start at 12 + 2 * 28 = 68.
  const int32_t textsOffset = 12 + static_cast<int32_t>(words.size()) * 28;
  int32_t soundAt = textsOffset + static_cast<int32_t>(text.size());
  rtl::TByteWriter w;
  w.I32(static_cast<int32_t>(words.size())).I32(textsOffset).I32(static_cast<int32_t>(text.size()));
  std::string sounds;
  for (size_t i = 0; i < words.size(); ++i) {
    TWordBookEntry e;
    e.Link = 77;  // ignored in the file
    e.Group = words[i].Group;
    e.WordLine = static_cast<int32_t>(3 * i);
    e.MeaningLine = e.WordLine + 1;
    e.ChoiceLine = e.WordLine + 2;
    e.SoundOffset = soundAt;
    e.SoundSize = words[i].SoundSize;
    // Padded with dots or cut to the size: word 2 with size 3 gives "S2.". A negative size gives
    // no bytes here, though the entry keeps the number as it was given.
    std::string s = "S" + std::to_string(i + 1);
    s.resize(static_cast<size_t>(std::max(words[i].SoundSize, 0)), '.');
    sounds += s;
    // Sound offsets count from the start of the file, so this moves on by the bytes really added,
    // not by the size in the entry.
    soundAt += static_cast<int32_t>(s.size());
    w.Bytes(e.Pack());
  }
  w.Bytes(text).Bytes(sounds);
  return w.Data();
}

// The words in record order, so one comparison covers content, count and sorting.
std::vector<std::string> RecordWords() {
  std::vector<std::string> out;
  for (const auto& r : WordState().WordRecords) out.push_back(r.Word);
  return out;
}

// 32-bit values that make rtl::Random(n) give k.
class RandomQueue : public rtl::IRandomSource {
 public:
  uint32_t Next32() override {
    // A draw beyond the queued ones gets 0 and does not fail, so an extra draw shows only through
    // the question it produces.
    if (picks_.empty()) return uint32_t{0};
    uint32_t v = picks_.front();
    picks_.pop_front();
    return v;
  }
  // Rounds k * 2^32 / n up, so that the value times n, shifted right by 32 bits, is k again.
  // Pick(2, 5) queues 1717986919, and five times that is just above 2 * 2^32; rounded down it
  // would fall just below and give 1. k must be less than n, or the value does not fit 32 bits.
  void Pick(int k, int n) { picks_.push_back(static_cast<uint32_t>(((uint64_t(k) << 32) + uint64_t(n) - 1) / uint64_t(n))); }

 private:
  std::deque<uint32_t> picks_;
  // Declared after picks_, so the queue exists before the source is installed and outlives the
  // installation.
  rtl::TInstallScope<rtl::IRandomSource> use_{*this};
};

using WordRecordsTest = ListsFolderTest;

TEST_F(WordRecordsTest, RecordIsTwentyThreeBytesAsStored) {
  TWordRecord r;
  r.BookId = 0x0102;
  r.Group = -2;
  r.WordNumber = 7;
  r.Active = 1;
  r.Counter1 = -1;
  r.Counter2 = 30;
  r.Word = "abandonments";  // twelve letters: the field keeps eleven
  const std::string packed = r.Pack();
  ASSERT_EQ(packed.size(), TWordRecord::kSize);
  // Little-endian and without gaps: book 02 01, group FE FF FF FF, word number 07 00, active 01,
  // counters FF and 1E, length byte 0B, then eleven letters. That is 2 + 4 + 2 + 1 + 1 + 1 + 1 +
  // 11 = 23 bytes.
  EXPECT_EQ(rtl::HexOf(packed), "0201FEFFFFFF070001FF1E0B6162616E646F6E6D656E74");
  TWordRecord back = TWordRecord::Unpack(packed);
  EXPECT_EQ(back.Word, "abandonment");
  // The counter is one signed byte: stored as FF, it must come back as -1 and not as 255.
  EXPECT_EQ(back.Counter1, -1);
  EXPECT_EQ(back.Group, -2);
}

TEST_F(WordRecordsTest, RecordsFileIsCreatedRoundTripsAndIsRefusedWhenDamaged) {
  EXPECT_TRUE(LoadWordRecords());
  // With no records the file is just its 32-bit count.
  EXPECT_EQ(Get("User/user.whr"), std::string(4, '\0'));

  WordState().WordRecords = {TWordRecord{3, 1, 1, 1, 5, 0, "apple"}, TWordRecord{4, 2, 9, 0, 0, 12, "pear"},
                 TWordRecord{3, 1, 2, 1, 0, 0, "zoo"}};
  SaveWordRecords();
  EXPECT_EQ(Get("User/user.whr").size(), 4u + 3 * 23);
  ASSERT_TRUE(LoadWordRecords());
  EXPECT_EQ(RecordWords(), (std::vector<std::string>{"apple", "pear", "zoo"}));
  EXPECT_EQ(WordState().WordRecords[1].Counter2, 12);
  // Loading derives the book table from the records, one row per book: the two records of book 3
  // share a row, and book 4, whose only record is inactive, gets an inactive one.
  ASSERT_EQ(WordState().WordBookTable.size(), 2u);
  EXPECT_EQ(WordState().WordBookTable[0].BookId, 3);
  EXPECT_TRUE(WordState().WordBookTable[0].Active);
  EXPECT_FALSE(WordState().WordBookTable[1].Active);

  // A shorter list leaves the old tail behind; the count decides.
  WordState().WordRecords.resize(1);
  SaveWordRecords();
  ASSERT_TRUE(LoadWordRecords());
  EXPECT_EQ(RecordWords(), (std::vector<std::string>{"apple"}));

  std::string damaged = Get("User/user.whr");
  // A count of 1000 asks for 23000 bytes of records, far more than the file has. The failure is
  // placed at byte 4, where the records start after the count.
  rtl::PutI32(damaged.data(), 1000);
  Put("User/user.whr", damaged);
  standin::TCapturedLog log;
  const rtl::TReadResult read = LoadWordRecords();
  EXPECT_EQ(read.What, rtl::TReadFailure::Truncated);
  EXPECT_EQ(read.Where(), "word records at byte 4");
  EXPECT_TRUE(log.Lines().empty());  // the reader's caller logs
  EXPECT_TRUE(WordState().WordRecords.empty());
  // The damaged file is kept whole under a second name and an empty one takes its place, so the
  // next load starts from a valid file.
  EXPECT_EQ(Get("User/user.whr.bak"), damaged);
  EXPECT_EQ(Get("User/user.whr"), std::string(4, '\0'));
}

TEST_F(WordRecordsTest, ImportKeepsTextOrderSkipsSilentWordsAndAddsNoDuplicates) {
  ASSERT_TRUE(LoadWordRecords());
  // "mute" has no sound. "Apple" and "apple" differ only in case but are two entries, and both
  // must become records.
  Put("MyBook/Word0007.mivo", WordBook({{"pear"}, {"Apple"}, {"mute", 1, 0}, {"apple"}, {"Zebra", 2}}));
  ASSERT_TRUE(ImportWordBook(root + "MyBook/Word0007.mivo", 7));
  // Letter case does not order: the two apples sort as equals, ahead of the pear.
  ASSERT_EQ(WordState().WordRecords.size(), 4u);
  EXPECT_TRUE(rtl::SameText(WordState().WordRecords[0].Word, "apple") &&
              rtl::SameText(WordState().WordRecords[1].Word, "apple"));
  EXPECT_EQ(WordState().WordRecords[2].Word, "pear");
  EXPECT_EQ(WordState().WordRecords[3].Word, "Zebra");
  // The silent word is gone and the words after it move up.
  EXPECT_EQ(WordState().WordRecords[3].WordNumber, 4);
  EXPECT_EQ(WordState().WordRecords[3].Group, 2);
  for (const auto& r : WordState().WordRecords) EXPECT_EQ(r.Active, 1);
  ASSERT_EQ(WordState().WordBookTable.size(), 1u);
  // The drill list of the loaded book follows its entries.
  ASSERT_EQ(WordState().WordDrillList.Items.size(), 4u);
  // Items are indices into the sorted records: the first leads to "pear", first in the book
  // although it is third in the records.
  EXPECT_EQ(WordState().WordRecords[static_cast<size_t>(WordState().WordDrillList.Items[0])].Word, "pear");
  EXPECT_EQ(WordState().WordRecords[static_cast<size_t>(WordState().WordDrillList.Items[3])].Word, "Zebra");
  EXPECT_EQ(Get("User/user.whr").size(), 4u + 4 * 23);

  // Marks "pear" with a counter value and switches the book off, so that the second import has
  // something to lose if it rebuilt the records.
  WordState().WordRecords[2].Counter1 = 40;
  SetWordBookActive(7, false);
  Put("MyBook/Word0007.mivo", WordBook({{"pear"}, {"Apple"}, {"mute", 1, 0}, {"apple"}, {"Zebra", 2}, {"kiwi"}}));
  ASSERT_TRUE(ImportWordBook(root + "MyBook/Word0007.mivo", 7));
  // Of the five words with sound, four are already known and only "kiwi" is added. It sorts ahead
  // of "pear", which moves from index 2 to 3 and takes its counter along.
  EXPECT_EQ(RecordWords().size(), 5u);
  EXPECT_EQ(WordState().WordRecords[3].Word, "pear");
  EXPECT_EQ(WordState().WordRecords[3].Counter1, 40);
  for (const auto& r : WordState().WordRecords)
    EXPECT_EQ(r.Active, 0) << r.Word;  // flags kept, the new word inactive too
  EXPECT_FALSE(ImportWordBook(root + "MyBook/none.mivo", 8));
}

TEST_F(WordRecordsTest, RecordsKeptInMemoryNeitherReadNorChangeTheLearnersFile) {
  Put("MyBook/Word0007.mivo", WordBook({{"pear"}, {"apple"}}));
  ASSERT_TRUE(LoadWordRecords());
  ASSERT_TRUE(ImportWordBook(root + "MyBook/Word0007.mivo", 7));
  const std::string learners = Get("User/user.whr");
  ASSERT_EQ(learners.size(), 4u + 2 * 23);

  WordState().InMemory = true;
  // Reset clears the records but leaves InMemory set. The load that follows succeeds with an empty
  // list, although the file on disk holds two records.
  WordState().Reset();
  EXPECT_TRUE(WordState().InMemory);
  ASSERT_TRUE(LoadWordRecords());
  EXPECT_TRUE(WordState().WordRecords.empty());
  Put("MyBook/Word0008.mivo", WordBook({{"kiwi"}, {"fig"}, {"plum"}}));
  ASSERT_TRUE(ImportWordBook(root + "MyBook/Word0008.mivo", 8));
  EXPECT_EQ(WordState().WordRecords.size(), 3u);
  EXPECT_EQ(Get("User/user.whr"), learners);
  // Since Reset does not clear the flag, it is put back by hand for whatever uses the shared state
  // next.
  WordState().InMemory = false;
}

TEST_F(WordRecordsTest, DamagedWordBooksAreRefused) {
  ASSERT_TRUE(LoadWordRecords());
  const std::string good = WordBook({{"one"}, {"two"}});
  // Overwrites one 32-bit value of a good file: 0 is the word count, 4 the texts' offset, 8 their
  // size, and 12 the start of the first entry.
  auto patched = [&](size_t at, int32_t v) { return WithI32(good, at, v); };
  const std::string damaged[] = {
      good.substr(0, 10),
      patched(0, 0x10000000),  // entries past the end
      patched(0, -3),
      patched(4, 1 << 30),     // texts outside
      patched(8, 1 << 30),
      patched(12 + 8, 99),     // a word line the texts do not have
  };
  for (const auto& bytes : damaged) {
    Put("MyBook/Word0009.mivo", bytes);
    EXPECT_FALSE(ImportWordBook(root + "MyBook/Word0009.mivo", 9));
    // A refused book must leave no record behind, even when its header and some of its entries
    // could be read.
    EXPECT_TRUE(WordState().WordRecords.empty());
  }
}

TEST_F(WordRecordsTest, RandomPickGivesFourDistinctChoicesWithTheRightOneInPlace) {
  ASSERT_TRUE(LoadWordRecords());
  Put("MyBook/Word0005.mivo", WordBook({{"ant"}, {"bee"}, {"cat"}, {"dog"}, {"eel"}}));
  ASSERT_TRUE(ImportWordBook(root + "MyBook/Word0005.mivo", 5));
  for (auto& r : WordState().WordRecords) r.Counter1 = 50;
  WordState().WordRecords[2].Counter1 = 3;  // "cat": below 10, so the draw ends with it
  // The draws have to be queued in the order the picker makes them: first the word, then the three
  // other choices, and last the place of the right answer.
  RandomQueue random;
  random.Pick(2, 5);  // drill list position 2 = entry 3 = "cat"
  random.Pick(0, 4);  // other words, drawn from {1, 2, 4, 5}: 1 (ant)
  random.Pick(2, 3);  // ... from {2, 4, 5}: 5 (eel)
  random.Pick(0, 2);  // ... from {2, 4}: 2 (bee)
  random.Pick(3, 4);  // the right answer goes to place 4, the word there to place 1
  TWordQuestion q;
  PickNextWordQuestion(q);
  ASSERT_GE(q.RecordIndex, 0);
  EXPECT_EQ(q.Word, "cat");
  EXPECT_EQ(q.Meaning, "meaning of cat");
  EXPECT_EQ(q.BookId, 5);
  EXPECT_EQ(q.WordNumber, 3);
  EXPECT_EQ(q.RightChoice, 4);
  // The choices start as cat, ant, eel, bee; exchanging places 1 and 4 gives bee, ant, eel, cat.
  EXPECT_EQ(q.Choices, (std::array<std::string, 4>{"choice bee", "choice ant", "choice eel", "choice cat"}));
  // The question is also kept in the shared state, where the sequential orders find the word to go
  // on from.
  EXPECT_EQ(WordState().LastWordQuestion.Word, "cat");
}

TEST_F(WordRecordsTest, BooksOfFewerThanFourWordsGiveFewerChoices) {
  ASSERT_TRUE(LoadWordRecords());
  for (int words = 1; words <= 3; ++words) {
    std::vector<Word> list{{"one"}, {"two"}, {"three"}};
    list.resize(static_cast<size_t>(words));
    Put("MyBook/Word0006.mivo", WordBook(list));
    // The same book number is imported again with one word more each time, so the records grow
    // from one to three.
    ASSERT_TRUE(ImportWordBook(root + "MyBook/Word0006.mivo", 6));
    // The shared setting is itself the loop variable, so each round picks under order 0, 1 or 2.
    for (WordState().WordDrillOrder = 0; WordState().WordDrillOrder <= 2; ++WordState().WordDrillOrder) {
      TWordQuestion q;
      PickNextWordQuestion(q);
      ASSERT_GE(q.RecordIndex, 0);
      ASSERT_GE(q.RightChoice, 1);
      ASSERT_LE(q.RightChoice, words);
      // RightChoice counts from 1 and the array from 0; the two assertions above keep this index
      // inside the filled part.
      EXPECT_EQ(q.Choices[q.RightChoice - 1u], "choice " + q.Word);
      int filled = 0;
      for (const auto& c : q.Choices) filled += !c.empty();
      // The places without a word stay empty strings; no choice is repeated to fill them.
      EXPECT_EQ(filled, words);
    }
  }
}

TEST_F(WordRecordsTest, SequentialOrdersWalkOnFromThePreviousWord) {
  ASSERT_TRUE(LoadWordRecords());
  Put("MyBook/Word0005.mivo", WordBook({{"ant"}, {"bee"}, {"cat"}, {"dog"}}));
  ASSERT_TRUE(ImportWordBook(root + "MyBook/Word0005.mivo", 5));
  // The position is kept in WordState() and not in the lambda, so a later call goes on from where
  // the last one stopped.
  auto sequence = [](int picks) {
    std::string s;
    for (int i = 0; i < picks; ++i) {
      TWordQuestion q;
      PickNextWordQuestion(q);
      s += q.Word + " ";
    }
    return s;
  };
  // Every word at 30 or more: the limit is 200 and each word comes in turn.
  for (auto& r : WordState().WordRecords) r.Counter1 = 35;
  WordState().WordDrillOrder = 1;
  EXPECT_EQ(sequence(5), "ant bee cat dog ant ");
  WordState().WordDrillOrder = 2;
  EXPECT_EQ(sequence(5), "ant bee cat dog ant ");
  // A word below 10 is the only one taken while it stays there.
  WordState().WordRecords[2].Counter1 = 4;  // cat
  WordState().WordDrillOrder = 1;
  EXPECT_EQ(sequence(3), "cat cat cat ");
  // By the second counter: the one word below 30 is asked again (the limit grows
  // past it) before any word at 45.
  WordState().WordDrillCounter = 1;
  for (auto& r : WordState().WordRecords) r.Counter2 = 45;
  WordState().WordRecords[0].Counter2 = 20;  // ant
  // Forgets "cat" as the previous word, so the walk by the second counter starts afresh.
  WordState().LastWordQuestion = {};
  EXPECT_EQ(sequence(3), "ant ant ant ");
}

TEST_F(WordRecordsTest, QuestionsOfAnotherBookComeFromItsFile) {
  ASSERT_TRUE(LoadWordRecords());
  Put("MyBook/Word0005.mivo", WordBook({{"ant"}, {"bee"}, {"cat"}, {"dog"}}));
  Put("MyBook/Word0006.mivo", WordBook({{"yak"}}));
  ASSERT_TRUE(ImportWordBook(root + "MyBook/Word0005.mivo", 5));
  // Importing book 6 makes it the loaded book, so the question about "ant" has to get its meaning
  // and choices from the file of book 5.
  ASSERT_TRUE(ImportWordBook(root + "MyBook/Word0006.mivo", 6));
  SetWordBookActive(6, false);
  BuildWordDrillList(0);
  // With book 6 switched off, the list holds just the four words of book 5 and "yak" is left out.
  ASSERT_EQ(WordState().WordDrillList.Items.size(), 4u);
  WordState().WordDrillOrder = 1;
  TWordQuestion q;
  PickNextWordQuestion(q);
  EXPECT_EQ(q.Word, "ant");
  EXPECT_EQ(q.Meaning, "meaning of ant");
  EXPECT_EQ(q.Choices[q.RightChoice - 1u], "choice ant");
}

TEST_F(WordRecordsTest, ExtractWordSoundCopiesTheWordsBytes) {
  Put("MyBook/Word0005.mivo", WordBook({{"ant", 1, 6}, {"bee", 1, 3}}));
  // An earlier temporary file is in the way and must be overwritten.
  Put("temp/1.tmp", "old");
  std::string temp;
  ASSERT_TRUE(ExtractWordSound(root + "MyBook/Word0005.mivo", 2, temp));
  EXPECT_EQ(temp, root + "temp/1.tmp");
  EXPECT_EQ(Get("temp/1.tmp"), "S2.");
  // The book has two words, so number 3 fails and the result names the missing entry. The path
  // from the successful call is cleared, so a caller cannot play the earlier sound by mistake.
  // Numbers start at 1, which is why 0 fails too.
  EXPECT_EQ(ExtractWordSound(root + "MyBook/Word0005.mivo", 3, temp).Structure, "word entry 3");
  EXPECT_TRUE(temp.empty());
  EXPECT_FALSE(ExtractWordSound(root + "MyBook/Word0005.mivo", 0, temp));
}

}  // namespace
