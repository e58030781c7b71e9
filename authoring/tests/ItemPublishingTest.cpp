#include "authoring_tools/ItemPublishing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "TransferTestSupport.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

using namespace vizu;

namespace {

TEST(ItemPublishing, TypeAndAnswerKeyComeFromTheGroupsQuestions) {
  struct Case {
    int32_t seenType;
    std::vector<TItemQuestion> group;
    int32_t typeId;
    std::string key;
  };
  // Seen types 4, 5 and 7 map straight to 3, 4 and 1. For 6 the group decides: those led by 0 and
  // -9 give 2, the one led by -8 gives 1.
  const std::vector<Case> cases = {
      {4, {}, 3, ""},
      {5, {}, 4, ""},
      {7, {}, 1, ""},
      {6, {{0, "Hello  world ,ok"}, {3, "x"}}, 2, "Hello%20world%2c%20ok_2;x_1"},
      {6, {{-9, "B. cat"}, {-12, "dog"}, {-10, ""}}, 2, "B.%20cat_7;dog_8;_8"},
      {6, {{-8, "cat"}, {-4, "a"}, {-3, "b"}, {-2, "c"}, {-1, "d"}}, 1, "cat_8;a_6;b_4;c_5;d_3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemTypeId(c.seenType, c.group), c.typeId) << c.key;
    // Answers are joined with ";" and end in "_" and a number that depends on the question's type;
    // an empty answer still leaves its "_8". In "Hello  world ,ok" the double space shrinks to
    // one, and the comma loses the space before it and gains one after it, before the text is
    // percent-encoded.
    EXPECT_EQ(ItemAnswerString(c.group), c.key);
  }
}

class ItemPublish : public vizu_test::TTransferTest {
 protected:
  ItemPublish() {
    saved_ = ProgramState().AppRootPath;
    ProgramState().AppRootPath = Dir + "/";
    BookListState().MediaMirrorRootUrl = Server.Url("/media");
    BookListState().UserServiceRootUrl = Server.Url("/user");
    Item = Dir + "/Temp_Mivoa1.mivo";
    // The content starts with a four-byte tag because publishing writes the item's type over those
    // bytes.
    EXPECT_TRUE(rtl::WriteFileBytes(Item, "RIFFbook"));
    EXPECT_TRUE(rtl::WriteFileBytes(Dir + "/Temp_Mivoa.wav", "RIFFwave"));
  }
  ~ItemPublish() override {
    ProgramState().AppRootPath = saved_;
    BookListState().Reset();
  }

  std::vector<standin::TRequest> Registered() {
    std::vector<standin::TRequest> r;
    for (const auto& q : Server.Requests())
      if (q.Path == "/user/Mivo_ForProduct/Update_Book_Items.asp") r.push_back(q);
    return r;
  }
  // Returns once at least n registrations are in, so a test that needs an exact number has to
  // count them again.
  bool WaitRegistered(size_t n) {
    return Services.RunUntil([&] { return Registered().size() >= n; });
  }
  std::function<std::string(const std::string&, const std::string&)> Encode = [](const std::string& wav,
                                                                                  const std::string& mp3) {
    return rtl::CopyFile(wav, mp3, false) ? mp3 : std::string();
  };

  std::string Item;
  std::vector<std::string> Memo;
  TMemoLine ToMemo = [this](const std::string& line) { Memo.push_back(line); };

 private:
  std::string saved_;
};

TEST_F(ItemPublish, ItemIsRegisteredWithItsUploadsAndANarrowPageCountsAs555) {
  Server.On("/media/Upload_HomeWorkFile.php", standin::TextReply("/usr/local/apache2/htdocs/items/x\r\n"));
  TBookItem item{Item, Dir + "/Temp_Mivoa.wav", 3, "a_1", 400, 185, 2, 1, 31, 7};
  ASSERT_TRUE(PublishBookItem(item, Encode, ToMemo));
  // Waiting before the second item is published fixes the order in which Registered() returns the
  // two.
  ASSERT_TRUE(WaitRegistered(1));  // each registration travels on a thread of its own
  item.WaveFile.clear();
  item.Width = 600;
  ASSERT_TRUE(PublishBookItem(item, Encode, ToMemo));
  ASSERT_TRUE(WaitRegistered(2));
  // The upload reply is a path on the server's disk. Its /usr/local/apache2/htdocs part gives way
  // to the media root, which leaves /media/items/x as the link.
  const std::string media = rtl::PercentEncode(Server.Url("/media") + "/items/x");
  EXPECT_EQ(Registered()[0].Query, "BookID=7&UnitID=31&Number=1&Number_N=2&TypeID=3&Link_mp3=" + media +
                                       "&Link_Mivo=" + media + "&AnswerString=a%5f1&Height=185&Width=555");
  EXPECT_NE(Registered()[1].Query.find("&Link_mp3=Mp3err&"), std::string::npos);  // no audio
  EXPECT_NE(Registered()[1].Query.find("&Width=600"), std::string::npos);
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(Item, bytes));
  int32_t type;
  std::memcpy(&type, bytes.data(), 4);
  EXPECT_EQ(type, 3);
  std::vector<std::string> names;
  // The audio goes up before the item, under a name made of unit 31 and number 1. The second item
  // has no audio and makes one upload.
  for (const auto& q : Server.Requests())
    if (q.Path == "/media/Upload_HomeWorkFile.php") names.push_back(q.Body.find("File31_1.mp3") != std::string::npos ? "mp3" : "mivo");
  EXPECT_EQ(names, (std::vector<std::string>{"mp3", "mivo", "mivo"}));
  EXPECT_TRUE(Memo.empty());
}

TEST_F(ItemPublish, AFailedUploadRegistersNothingAndIsReported) {
  Server.On("/media/Upload_HomeWorkFile.php", standin::TextReply("down", 500));
  // With audio, the run ends at the failed MP3 upload; without it, the item is the first upload.
  // Each run therefore leaves one memo line.
  for (const std::string& wave : {Dir + "/Temp_Mivoa.wav", std::string()}) {
    EXPECT_FALSE(PublishBookItem({Item, wave, 1, "", 550, 10, 1, 1, 31, 7}, Encode, ToMemo));
  }
  ASSERT_EQ(Memo.size(), 2u);
  EXPECT_TRUE(rtl::StartsText("Mp3 upload failed", Memo[0]));
  EXPECT_TRUE(rtl::StartsText("Item upload failed", Memo[1]));
  Server.On("/media/Upload_HomeWorkFile.php", standin::TextReply("/ok\r\n"));
  ASSERT_TRUE(PublishBookItem({Item, "", 1, "", 550, 10, 1, 1, 31, 7}, Encode, ToMemo));
  ASSERT_TRUE(WaitRegistered(1));
  EXPECT_EQ(Registered().size(), 1u);  // only the item that got through
}

TEST_F(ItemPublish, APageSectionIsFiveEntriesOfTypes4To8) {
  Server.On("/media/Upload_HomeWorkFile.php", standin::TextReply("/ok\r\n"));
  ASSERT_TRUE(rtl::WriteFileBytes(Dir + "/M.mivo", "RIFFmp3 package"));
  ASSERT_TRUE(rtl::WriteFileBytes(Dir + "/S.mivo", "RIFFsilent package"));
  // Passed by reference and counted on: the five entries take 5 to 9, and the caller gets 9 back.
  int32_t numberN = 4;
  ASSERT_TRUE(PublishSectionItems(Dir + "/M.mivo", Dir + "/S.mivo", Dir + "/Temp_Mivoa.wav", 100,
                                  {"", "", 0, "", 550, 0, 0, 9, 31, 7}, numberN, Encode, ToMemo));
  ASSERT_TRUE(WaitRegistered(5));
  std::vector<std::string> got;
  for (const auto& r : Registered()) {
    const std::string& q = r.Query;
    auto value = [&](const std::string& key) {
      // Including "&" and "=" in the search keeps Number from matching Number_N, and the 2 skips
      // those two signs. BookID has no "&" before it, so it cannot be read this way.
      const size_t at = q.find("&" + key + "=") + key.size() + 2;
      return q.substr(at, q.find('&', at) - at);
    };
    got.push_back(value("TypeID") + "/" + value("Number_N") + "/" + value("Number") + "/" + value("Height") + "/" +
                  (value("Link_mp3") == "Mp3err" ? "-" : "mp3"));
  }
  std::sort(got.begin(), got.end());  // the registrations travel on threads of their own
  EXPECT_EQ(got, (std::vector<std::string>{"4/5/0/185/-", "5/6/0/185/-", "6/7/0/300/mp3", "7/8/0/405/-", "8/9/0/185/-"}));
  EXPECT_EQ(numberN, 9);
}

TEST_F(ItemPublish, WordListsArePublishedPerUnitFromTheLastRecordBack) {
  std::string file(12, '\0');
  auto put = [&](std::string& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
  const std::string words = "cat\r\ndog\r\nsun\r\n";
  file.resize(12 + 3 * 28);
  put(file, 0, 3);
  // Taken before the words are appended, the size 12 + 3 * 28 = 96 is the offset at which they
  // will start.
  put(file, 4, static_cast<int32_t>(file.size()));
  put(file, 8, static_cast<int32_t>(words.size()));
  for (auto [k, unit, word] : {std::tuple{0, 7, 0}, {1, 7, 1}, {2, 9, 2}}) {
    put(file, 12 + k * 28, unit);
    // A 28-byte record begins with its unit and the index of its word: record 1 has unit 7 at byte
    // 40 and word 1 at byte 44.
    put(file, 16 + k * 28, word);
  }
  file += words;
  Server.On("/media/Mivo_ForProduct/MivoWordFile/Word0012.mivo", standin::TextReply(file));
  ASSERT_TRUE(PublishWordList(12, ToMemo));
  ASSERT_TRUE(WaitRegistered(2));
  std::vector<standin::TRequest> sent = Registered();
  ASSERT_EQ(sent.size(), 2u);
  // The registrations travel on threads of their own: unit 9's may arrive second.
  if (sent[0].Query.find("&UnitID=9&") == std::string::npos) std::swap(sent[0], sent[1]);
  const std::string link = rtl::PercentEncode(Server.Url("/media") + "/Mivo_ForProduct/MivoWordFile/Word0012.mivo");
  EXPECT_EQ(sent[0].Query, "BookID=12&UnitID=9&Number=0&Number_N=5000&TypeID=9&Link_Mivo=" + link +
                               rtl::PercentEncode("?ContentID=9") + "&AnswerString=sun%5f10&Height=400&Width=555");
  EXPECT_NE(sent[1].Query.find("&UnitID=7&"), std::string::npos);
  // Both records of unit 7 go into one registration, with the words in file order although the
  // units are taken from the back.
  EXPECT_NE(sent[1].Query.find("&AnswerString=cat%5f10%3bdog%5f10&"), std::string::npos);
  EXPECT_FALSE(rtl::FileExists(Dir + "/temp/Word0012.mivo"));
  // No reply is set up for Word0013.mivo, so there is no list to publish.
  EXPECT_FALSE(PublishWordList(13, ToMemo));
}

}  // namespace
