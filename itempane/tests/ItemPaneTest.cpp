// The item pane as a page drives it: its surface, the pump that takes what the page
// wrote, the item downloaded from the stand-in service into Temp, normalised, loaded
// and entered, the answers a page presets, and the learner's files left as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPlainTextEdit>
#include <QWidget>
#include <filesystem>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "Book.h"
#include "BookPage.h"
#include "BookControl.h"
#include "BookFixtures.h"
#include "Item.h"
#include "ItemFrame.h"
#include "OperationPanel.h"
#include "ItemControl.h"
#include "WordFiles.h"
#include "WordPanel.h"
#include "PaneState.h"
#include "foundation/HttpThreads.h"
#include "audio/VirtualAudio.h"
#include "authoring/BookWriter.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ItemContent.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageViewState.h"
#include "vcl/Controls.h"
#include "book/PageGeometry.h"
#include "book/OperationRecord.h"
#include "book/OperationPanel.h"
#include "book/StudyRecord.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "com/Com.h"
#include "foundation/VekButton.h"
#include "com/ControlView.h"
#include "com/Dispatch.h"
#include "itempane/KelMivoItemLib.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"
#include "testing/GateWatch.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "testing/BuildPaths.h"

using namespace com;
using namespace kelmivoitem;

namespace {

// An item: lesson 101 of the sample book alone in a book file, its kind in bytes 0-3.
std::string ItemBytes(int32_t kind, const std::function<void(vizu::TBookContent&)>& change = nullptr) {
  vizu::TBookContent book = vizu::fixtures::SampleBook();
  book.Lessons.resize(1);
  if (change) change(book);
  standin::TTempFolder scratch;
  const std::string path = scratch.Path() + "/item.mivo";
  EXPECT_TRUE(vizu::WriteBookFile(path, book));
  std::string bytes;
  EXPECT_TRUE(rtl::ReadFileBytes(path, bytes));
  rtl::PutI32(bytes.data(), kind);
  return bytes;
}

// An item of kind whose page is 550 pixels wide, wider than a narrow pane shows.
std::string WideItemBytes(int32_t kind) {
  return ItemBytes(kind, [](vizu::TBookContent& book) {
    std::string& extras = book.Lessons[0].Extras;
    const size_t npwd = extras.find("NPWD");
    ASSERT_NE(npwd, std::string::npos);
    rtl::PutI32(extras.data() + npwd + 8, 550);
  });
}

standin::TReply Reply(std::string body) {
  standin::TReply r;
  r.Status = 200;
  r.Body = std::move(body);
  return r;
}

class ItemPaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }

  ItemPaneTest() {
    // A host folder holding the default title is the pane's work folder.
    for (const char* folder : {"lib", "Temp", "User"}) rtl::ForceDirectories(Host() + folder);
    rtl::WriteFileBytes(Host() + "lib/defaulttitle.mivo", "title");
    Make();
  }
  ~ItemPaneTest() override {
    Drop();
    Server.Stop();
  }

  void Make() { MakePane(pane_, view_); }
  // An item pane on the host folder, activated.
  void MakePane(IActiveForm_Mivo_S*& pane, IControlView*& view) {
    EXPECT_EQ(itempane::CreateItemControl(com::Host(), Host(), Host(), nullptr, IID_IActiveForm_Mivo_S,
                                          reinterpret_cast<void**>(&pane)),
              S_OK);
    EXPECT_EQ(pane->QueryInterface(IID_IControlView, reinterpret_cast<void**>(&view)), S_OK);
    view->AttachTo(nullptr);
    view->Activate();
  }
  void Drop() {
    if (!pane_) return;
    view_->Close();
    view_->Release();
    pane_->Release();
    pane_ = nullptr;
    EXPECT_EQ(itempane::LiveItemControls(), 0);
  }
  std::string Host() const { return host_.Path() + "/"; }

  itempane::TItem& Item() { return itempane::ItemOf(*pane_); }
  template <class Fn>
  auto In(Fn&& fn) {
    bookpane::TPaneScope scope(Item().State());
    return fn();
  }
  // What the page does: write the content URL, and the pump takes it on its tick.
  void Msg(const std::string& url) {
    const std::u16string text = rtl::GbkToUtf16(url);
    ASSERT_EQ(pane_->put_msg(text.c_str()), S_OK);
  }
  void PutAnswer(const std::string& text) {
    const std::u16string t = rtl::GbkToUtf16(text);
    ASSERT_EQ(pane_->put_Answer(t.c_str()), S_OK);
  }
  // The page's message for an item the pane refuses: its audio at 44100 Hz, where the
  // lesson data would not lie at the RIFF end once the audio is the pane's.
  void MsgARefusedItem() {
    Server.On("/items/fast.mp3", Reply(ItemBytes(1, [](vizu::TBookContent& book) {
                book.SampleRate = 44100;
                book.Samples = vizu::fixtures::MakeTone(44100, 2000);
              })));
    Msg(Server.Url("/items/fast.mp3"));
  }
  // An item at path whose server takes the request and sends nothing until the gate opens.
  auto HoldItem(const std::string& path) {
    auto gate = Server.NewGate();
    standin::TReply held = Reply(ItemBytes(1));
    held.HoldHead = gate;
    Server.On(path, held);
    return gate;
  }
  // The pump's tick, and the download it started, to its end.
  void Tick() {
    Services.Advance(500);
    Services.RunUntil([&] { return !pane_ || !Item().Downloading(); });
  }
  std::string AnswerText(int32_t field) {
    return In([&] {
      const auto& r = vizu::StudyRecordState().ExerciseResults[static_cast<size_t>(field - 1)];
      return r ? r->AnswerText() : std::string("<none>");
    });
  }
  std::string Shown(const std::string& path) { return Server.Url(path); }
  // A pane made anew on card (stepped, a tone for the microphone) with a voice item in.
  void VoiceItemOn(audio::TVirtualAudio& card) {
    Drop();
    card.SetStepped(true);
    card.SetInputSource(audio::MakeToneSource(220, 5000));
    Make();
    Server.On("/items/v.mp3", Reply(ItemBytes(3)));
    Msg(Server.Url("/items/v.mp3"));
    Tick();
  }

  // A take on the voice item: Start, `voice` blocks of the microphone, Stop, then
  // blocks until the recorder's poll has reported the take's end.
  void RecordTake(audio::TVirtualAudio& card, int voice) {
    bookpane::TOperationPanel& op = Item().Form().Operation();
    const int32_t ended = Item().Recording().ActionCounter;
    op.VekButton_Record_Start()->Click();
    card.LastInput()->Step(voice);
    Services.Drain();
    op.VekButton_Record_Stop()->Click();
    for (int block = 0; block < 100 && Item().Recording().ActionCounter == ended; ++block) {
      card.LastInput()->Step(1);
      Services.Advance(10);
      Services.Drain();
    }
  }

  standin::TTempFolder host_;
  rtl::TManualServices Services;
  standin::TStandInServer Server;
  IActiveForm_Mivo_S* pane_ = nullptr;
  IControlView* view_ = nullptr;
};

TEST_F(ItemPaneTest, TheSurfaceKeepsWhatThePageWritesForThePump) {
  std::u16string text = u"x";
  ASSERT_EQ(pane_->put_msg(u"http://items.example/a.mp3"), S_OK);
  EXPECT_EQ(pane_->get_msg(&text), S_OK);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(Item().Values().PendingMsg, "http://items.example/a.mp3");
  int32_t version = 0;
  EXPECT_EQ(pane_->get_Version(&version), S_OK);
  EXPECT_EQ(version, 71005);
  EXPECT_EQ(pane_->put_SubText(u"ignored"), S_OK);
  EXPECT_EQ(pane_->put_SubBmp(5), S_OK);
  // ShowAnswer stores 1 for 1 and 0 for anything else.
  for (auto [put, stored] : {std::pair{1, 1}, {2, 0}, {-1, 0}, {1, 1}, {0, 0}}) {
    ASSERT_EQ(pane_->put_ShowAnswer(put), S_OK);
    EXPECT_EQ(Item().Values().ShowAnswerValue, stored) << put;
  }
  // Before an item, ShowAnswer reads 0 whatever was stored.
  ASSERT_EQ(pane_->put_ShowAnswer(1), S_OK);
  int32_t shown = 5;
  EXPECT_EQ(pane_->get_ShowAnswer(&shown), S_OK);
  EXPECT_EQ(shown, 0);

  // A page's script reaches the item's four members by name.
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(pane_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  for (auto [name, id] : {std::pair{u"Answer", 20}, {u"ShowAnswer", 21}, {u"SubText", 22}, {u"SubBmp", 23}}) {
    DISPID found = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(name, &found), S_OK);
    EXPECT_EQ(found, id);
  }
  std::vector<TVariant> args{std::u16string(u"B_1")};
  EXPECT_EQ(dispatch->Invoke(DISPID_Answer, DISPATCH_PROPERTYPUT, args, nullptr), S_OK);
  EXPECT_EQ(Item().Values().PendingAnswer, "B_1");
  dispatch->Release();
}

// The loading panel counts its dots, one a tick, from one to seven and round again.
TEST_F(ItemPaneTest, TheLoadingCaptionCyclesEveryThreeAndAHalfSeconds) {
  std::vector<std::string> seen;
  for (int tick = 0; tick < 9; ++tick) {
    Tick();
    seen.push_back(Item().LoadingCaption());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Loading.", "Loading..", "Loading...", "Loading....", "Loading.....",
                                            "Loading......", "Loading.......", "Loading.", "Loading.."}));
}

TEST_F(ItemPaneTest, AContentUrlGivesTheItemFileInTempAndItsContentId) {
  struct {
    const char* url;
    const char* file;
    int32_t contentId;
  } cases[] = {
      {"http://h.example/items/item3.mp3?ContentID=12&TestTime=5", "item3.mivo", 12},
      {"http://h.example/items/item3.mp3?contentid=x", "item3.mivo", -1},
      {"http://h.example/items/item3?TestTime=5", "item3.mivo", -1},
      // A name from outside never leaves Temp.
      {"http://h.example/a\\..\\b.mp3", "b.mivo", -1},
      {"http://h.example/x/..", "", -1},
      {"http://h.example/items/?ContentID=4", "", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(itempane::ItemFileName(c.url), c.file) << c.url;
    EXPECT_EQ(itempane::ContentIdOf(c.url), c.contentId) << c.url;
  }
}

TEST_F(ItemPaneTest, TheItemIsDownloadedWholeLoadedAndEnteredOnTheNextTick) {
  Server.On("/items/item3.mp3", Reply(ItemBytes(1)));
  Msg(Server.Url("/items/item3.mp3?ContentID=12&TestTime=5"));
  EXPECT_TRUE(Item().Form().Panel1Visible());
  // What an item before it left playing is reset at the entry.
  In([&] {
    vizu::StudyState().PlayingFlag = true;
    vizu::StudyState().ShowLayers[2] = 1;
    vizu::StudyState().CurItemIndex = 9;
  });
  Tick();
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0].Path, "/items/item3.mp3");
  EXPECT_EQ(Server.Requests()[0].Query, "ContentID=12&TestTime=5");
  EXPECT_TRUE(rtl::FileExists(Host() + "Temp/item3.mivo"));
  EXPECT_EQ(Item().Values().ContentID, 12);
  EXPECT_EQ(Item().Values().ItemType, 1);
  In([&] {
    EXPECT_EQ(vizu::StudyState().CurLessonIndex, 1);
    EXPECT_EQ(vizu::StudyState().StudyMode, 12);
    EXPECT_EQ(vizu::LessonState().LessonRecordCopy.LessonId, 101);
    const auto& lesson = vizu::LessonState().BokInfos->GetLesson(1);
    EXPECT_FALSE(vizu::StudyState().PlayingFlag);
    EXPECT_EQ(vizu::StudyState().ShowLayers[2], 0);
    EXPECT_EQ(vizu::StudyState().CurItemIndex, 1);
    EXPECT_EQ(vizu::StudyState().PlayRangeEnd, lesson.AudioStart + lesson.AudioLength);
  });
  EXPECT_FALSE(Item().Form().Panel1Visible());
  EXPECT_NE(Item().LogText().find("TDownloadHttpThread.Create " + Server.Url("/items/item3.mp3")), std::string::npos);
  // The item's study data starts fresh in memory: every sentence gets four new
  // recording segments, s1 <= s2 <= s4 <= s3 and rising through the lesson.
  In([&] {
    int32_t last = 0;
    const auto& lesson = vizu::LessonState().BokInfos->GetLesson(1);
    ASSERT_GT(lesson.SentenceCount, 1);
    for (int k = 0; k < lesson.SentenceCount; ++k) {
      const vizu::TSentenceEntry& e = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(k)];
      for (int32_t slot : {e.RecordSlot, e.RoleSlot, e.ReciteSlot, e.ReadSlot}) {
        EXPECT_GT(slot, last) << "sentence " << k + 1;
        last = slot;
      }
    }
  });
}

// Presets wait for an item; of two writes before a tick the second applies; "%"
// presets nothing; "+" stands for a space and "%2B" for a plus.
TEST_F(ItemPaneTest, PresetAnswersApplyTheLastWriteOnceAnItemIsIn) {
  Server.On("/items/w.mp3", Reply(ItemBytes(1)));
  PutAnswer("A_1;;C_0");
  PutAnswer("two+apples_1;%41%2Bb_0");
  Tick();  // nothing to apply it to: it waits
  EXPECT_EQ(Item().Values().PendingAnswer, "two+apples_1;%41%2Bb_0");
  Msg(Server.Url("/items/w.mp3"));
  Tick();
  EXPECT_EQ(Item().Values().PendingAnswer, "%");
  EXPECT_EQ(AnswerText(1), "two apples");
  EXPECT_EQ(AnswerText(2), "A+b");
  PutAnswer("%");
  Tick();
  EXPECT_EQ(AnswerText(1), "two apples");
  PutAnswer("_;_");
  Tick();
  EXPECT_EQ(AnswerText(1), "");
  EXPECT_EQ(AnswerText(2), "");

  // A choice field and a fill-in field take a collected answer string back.
  Server.On("/items/c.mp3", Reply(ItemBytes(1, [](vizu::TBookContent& book) {
              book.Lessons[0].Groups[0].Bytes[4] = 2;
              book.Lessons[0].Groups[1].Bytes[4] = 0;
            })));
  Msg(Server.Url("/items/c.mp3"));
  PutAnswer("B_1;%41%42_0");
  Tick();
  EXPECT_EQ(AnswerText(1), "B");
  EXPECT_EQ(AnswerText(2), "AB");
}

// ShowAnswer written before the item is applied on the tick that loads it.
TEST_F(ItemPaneTest, ShowAnswerWrittenBeforeTheItemMarksItsFieldsWhenItComes) {
  Server.On("/items/s.mp3", Reply(ItemBytes(1)));
  ASSERT_EQ(pane_->put_ShowAnswer(1), S_OK);
  Msg(Server.Url("/items/s.mp3"));
  Tick();
  int32_t shown = 0;
  EXPECT_EQ(pane_->get_ShowAnswer(&shown), S_OK);
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(pane_->put_ShowAnswer(0), S_OK);
  EXPECT_EQ(pane_->get_ShowAnswer(&shown), S_OK);
  EXPECT_EQ(shown, 0);
  EXPECT_NE(Item().LogText().find("Set_ShowAnswer 0"), std::string::npos);
}

// A voice item drops presets; a recording segment is reserved for its answer.
TEST_F(ItemPaneTest, AVoiceItemDropsPresets) {
  Server.On("/items/v.mp3", Reply(ItemBytes(3)));
  PutAnswer("B_1;X_0");
  Msg(Server.Url("/items/v.mp3"));
  Tick();
  EXPECT_EQ(Item().Values().ItemType, 3);
  EXPECT_GT(Item().Values().AnswerSegment, 0);
  EXPECT_EQ(Item().Values().PendingAnswer, "%");
  EXPECT_EQ(AnswerText(1), "");
}

// An item whose audio cannot be made the pane's is refused with the loader's message,
// and the cover stays.
TEST_F(ItemPaneTest, AnItemWhoseAudioCannotBeMadeThePanesIsRefused) {
  ASSERT_NO_FATAL_FAILURE(MsgARefusedItem());
  Tick();
  ASSERT_EQ(Services.Boxes.size(), 1u);
  EXPECT_EQ(Services.Boxes[0].Text, rtl::Gbk("无法打开数据文件"));
  In([&] { EXPECT_EQ(vizu::StudyState().CurLessonIndex, 0); });
  EXPECT_TRUE(Item().Form().Panel1Visible());
}

// The page goes while the pane's refusal is up (a box runs the message loop): the
// page lets the pane go, and the pane, still inside its entry, goes only once the
// entry is left.
TEST_F(ItemPaneTest, APaneThePageLetsGoInsideAnEntryGoesOnceTheEntryIsLeft) {
  ASSERT_NO_FATAL_FAILURE(MsgARefusedItem());
  int livingInBox = -1;
  Services.WhileBoxShown = [&] {
    view_->Close();
    view_->Release();
    pane_->Release();
    pane_ = nullptr;
    livingInBox = itempane::LiveItemControls();
  };
  Tick();
  ASSERT_EQ(Services.Boxes.size(), 1u);
  EXPECT_EQ(livingInBox, 1);
  EXPECT_EQ(itempane::LiveItemControls(), 0);
}

// A server that takes the request and sends nothing: the pump's tick comes back at
// once, the window goes on, and the download is given up after the stall limit.
TEST_F(ItemPaneTest, AStalledItemServerFreezesNothingAndIsGivenUp) {
  Item().DownloadLimits().StallMs = 1000;
  standin::TGateWatch watch(HoldItem("/items/stalled.mp3"));
  Msg(Server.Url("/items/stalled.mp3"));
  const auto start = std::chrono::steady_clock::now();
  Services.Advance(500);
  EXPECT_LT(std::chrono::steady_clock::now() - start, standin::kFrozen) << "the window waited for the server";
  EXPECT_TRUE(Item().Downloading());
  ASSERT_TRUE(Services.RunUntil([&] { return !Item().Downloading(); }));
  EXPECT_NE(Item().LogText().find("ended with status"), std::string::npos);
  In([&] { EXPECT_EQ(vizu::StudyState().CurLessonIndex, 0); });
  EXPECT_TRUE(Item().Form().Panel1Visible());
}

// Two panes of one page fetch the same item into the one Temp folder: the second's
// fetch, still under way when the first one's has ended, takes neither the file the
// first is reading nor its name, and both items come in.
TEST_F(ItemPaneTest, TwoPanesFetchingOneItemEachKeepTheirOwnFile) {
  auto gate = Server.NewGate();
  standin::TReply held = Reply(ItemBytes(1));
  held.HoldHead = gate;
  Server.On("/items/same.mp3", std::vector<standin::TReply>{Reply(ItemBytes(1)), held});
  IActiveForm_Mivo_S* other = nullptr;
  IControlView* otherView = nullptr;
  MakePane(other, otherView);
  itempane::TItem& second = itempane::ItemOf(*other);

  Msg(Server.Url("/items/same.mp3"));
  Services.Advance(500);
  ASSERT_TRUE(Server.WaitForRequests(1));
  ASSERT_EQ(other->put_msg(rtl::GbkToUtf16(Server.Url("/items/same.mp3")).c_str()), S_OK);
  Services.Advance(500);
  ASSERT_TRUE(Server.WaitForRequests(2));
  ASSERT_TRUE(Services.RunUntil([&] { return !Item().Downloading(); }));
  gate->Open();
  ASSERT_TRUE(Services.RunUntil([&] { return !second.Downloading(); }));

  std::string files[2];
  itempane::TItem* items[] = {&Item(), &second};
  for (int k = 0; k < 2; ++k) {
    bookpane::TPaneScope scope(items[k]->State());
    EXPECT_EQ(vizu::StudyState().CurLessonIndex, 1) << "pane " << k + 1;
    EXPECT_EQ(vizu::LessonState().LessonRecordCopy.LessonId, 101) << "pane " << k + 1;
    EXPECT_TRUE(vizu::BookWavState().WavFileNames.GetName(0, files[k])) << "pane " << k + 1;
    EXPECT_TRUE(rtl::FileExists(files[k])) << files[k];
    EXPECT_FALSE(items[k]->Form().Panel1Visible()) << "pane " << k + 1 << " still loading";
  }
  EXPECT_NE(files[0], files[1]);
  otherView->Close();
  otherView->Release();
  other->Release();
}

// An item longer than the bound is cut off where the bound is passed and refused.
TEST_F(ItemPaneTest, AnItemLongerThanTheBoundIsNotTakenWhole) {
  Item().DownloadLimits().MaxBytes = 1 << 20;
  Server.On("/items/huge.mp3", Reply(ItemBytes(1) + std::string(3 << 20, 'x')));
  Msg(Server.Url("/items/huge.mp3"));
  Tick();
  EXPECT_NE(Item().LogText().find("ended with status 6"), std::string::npos) << Item().LogText();
  In([&] { EXPECT_EQ(vizu::StudyState().CurLessonIndex, 0); });
}

// A page cannot fill the learner's disk: items cut off past the bound, one whose server
// stalls and one it does not have leave nothing in Temp (the cover says the fetch
// failed); an item shown keeps its file until the next one is in, and the pane's going
// takes the last one.
TEST_F(ItemPaneTest, ItemFilesGoWhenTheirItemIsDone) {
  const std::string temp = Host() + "Temp";
  // The item files: not the folder's sound file, nor the hosts' ledgers of item files
  // and their lock (".items-*", ".items.lock").
  auto items = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) {
      const std::string name = entry.path().filename().string();
      if (name != "temp.mivo" && name.rfind(".items", 0) != 0) names.insert(name);
    }
    return names;
  };
  Item().DownloadLimits().MaxBytes = 1 << 20;
  Item().DownloadLimits().StallMs = 1000;
  const std::string huge = ItemBytes(1) + std::string(3 << 20, 'x');
  for (int k = 0; k < 10; ++k) {
    Server.On("/items/huge" + std::to_string(k) + ".mp3", Reply(huge));
    Msg(Server.Url("/items/huge" + std::to_string(k) + ".mp3"));
    Tick();
    EXPECT_EQ(items(), std::set<std::string>{}) << "oversized item " << k;
  }
  standin::TGateWatch watch(HoldItem("/items/stalled.mp3"));
  Msg(Server.Url("/items/stalled.mp3"));
  Tick();
  EXPECT_EQ(items(), std::set<std::string>{}) << "stalled item";
  Msg(Server.Url("/items/missing.mp3"));
  Tick();
  EXPECT_EQ(items(), std::set<std::string>{}) << "missing item";
  EXPECT_EQ(Item().LoadingCaption(), "无法连接到网络。");
  Services.Advance(1000);
  EXPECT_EQ(Item().LoadingCaption(), "无法连接到网络。") << "the cover went back to loading";

  Server.On("/items/first.mp3", Reply(ItemBytes(1)));
  Server.On("/items/second.mp3", Reply(ItemBytes(1)));
  Msg(Server.Url("/items/first.mp3"));
  Tick();
  // The item shown and the index its reading made beside it.
  ASSERT_FALSE(items().empty());
  for (const std::string& file : items()) EXPECT_NE(file.find("first.mivo"), std::string::npos) << file;
  Msg(Server.Url("/items/second.mp3"));
  Tick();
  // The item shown and the index its reading made beside it.
  ASSERT_FALSE(items().empty());
  for (const std::string& file : items()) EXPECT_NE(file.find("second.mivo"), std::string::npos) << file;
  In([&] { EXPECT_EQ(vizu::StudyState().CurLessonIndex, 1); });
  Drop();
  EXPECT_EQ(items(), std::set<std::string>{});
}

// The pane's Temp is bounded as a whole: an item that would take it past its bound is
// refused as a fetch that failed and leaves nothing; what else the folder holds counts.
TEST_F(ItemPaneTest, TheItemsFolderIsBoundedAsAWhole) {
  // The process's policy, as the pane set it, with a bound this test can reach.
  struct TBound {
    int64_t& bytes = vizu::TransferState().BoundedFolderBytes;
    const int64_t before = bytes;
    ~TBound() { bytes = before; }
  } bound;
  bound.bytes = 2 << 20;
  ASSERT_TRUE(rtl::WriteFileBytes(Host() + "Temp/other.mivo", std::string(3 << 19, 'o')));
  const std::string item = ItemBytes(1) + std::string(1 << 20, 'x');
  Server.On("/items/big.mp3", Reply(item));
  Msg(Server.Url("/items/big.mp3"));
  Tick();
  EXPECT_FALSE(rtl::FileExists(Host() + "Temp/big.mivo"));
  EXPECT_EQ(Item().LoadingCaption(), "无法连接到网络。");
  rtl::DeleteFile(Host() + "Temp/other.mivo");
  Msg(Server.Url("/items/big.mp3"));
  Tick();
  In([&] { EXPECT_EQ(vizu::StudyState().CurLessonIndex, 1); });
}

// A book file the host program was started with is taken into the pane's library at
// its activation; a start without one leaves the library as it was.
TEST_F(ItemPaneTest, TheHostsCommandLineBookFileIsTakenInAtActivation) {
  const std::string book = host_.Path() + "/given.mivo";
  vizu::TBookContent content = vizu::fixtures::SampleBook();
  content.Lessons[0].Entry.LessonId = 0x454E0001;
  ASSERT_TRUE(vizu::WriteBookFile(book, content));
  const int32_t books = Item().State().BookAudio.WavFileNames.Count;
  Drop();
  com::SetHostParams({book});
  Make();
  com::SetHostParams({});
  EXPECT_EQ(Item().State().BookAudio.WavFileNames.Count, books + 1);
  In([&] { EXPECT_GT(vizu::LessonState().BokInfos->FindLesson(0x454E0001), 0); });
}

// A picture stored without bytes shows as a blank 2 x 2 one in the item pane; the
// e-book pane's loader refuses such a lesson.
TEST_F(ItemPaneTest, APictureOfSizeZeroBecomesABlankTwoByTwo) {
  const std::string item = ItemBytes(1, [](vizu::TBookContent& book) { book.Lessons[0].Pictures[1].Jpeg.clear(); });
  Server.On("/items/p.mp3", Reply(item));
  Msg(Server.Url("/items/p.mp3"));
  Tick();
  In([&] {
    ASSERT_EQ(vizu::StudyState().CurLessonIndex, 1);
    const vizu::TJpegPicture& blank = vizu::LessonState().LessonPictures[1];
    EXPECT_EQ(blank.Width, 2);
    EXPECT_TRUE(blank.Empty());
    // The item keeps no copies of what it read: it scales as it draws.
    const vizu::TLessonState& lesson = vizu::LessonState();
    EXPECT_FALSE(lesson.LessonPictures[0].Empty());
    EXPECT_TRUE(lesson.LessonPictureOriginals[0].Empty());
    ASSERT_NE(lesson.ExerciseItems[0], nullptr);
    EXPECT_EQ(lesson.ExerciseItemCopies[0], nullptr);
  });
  // The same file under the e-book pane's rules.
  bookpane::TPaneState book(Host(), Host());
  bookpane::TPaneScope scope(book);
  vizu::BookWavState().WavFileNames.Clear();
  vizu::BookWavState().WavFileNames.Add(Host() + "Temp/p.mivo");
  vizu::InitLessonDirectory();
  ASSERT_TRUE(vizu::ReadBookDirectory(0));
  EXPECT_FALSE(vizu::LoadLessonData(1));
}

// The pane reads the learner's settings and study record once and writes neither.
TEST_F(ItemPaneTest, NoLearnerFileIsWrittenByAnItem) {
  Drop();
  // Each file by its size and a digest of its bytes.
  auto snapshot = [&] {
    std::map<std::string, std::pair<size_t, size_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(Host() + "User/")) {
      const std::string name = entry.path().filename().string();
      // The recording file and its lock are the voice engine's.
      if (name.find(".mivo") != std::string::npos || name.find(".lock") != std::string::npos) continue;
      std::string bytes;
      rtl::ReadFileBytes(entry.path().string(), bytes);
      files[name] = {bytes.size(), std::hash<std::string>{}(bytes)};
    }
    return files;
  };
  Make();
  const auto before = snapshot();
  Server.On("/items/n.mp3", Reply(ItemBytes(1)));
  Msg(Server.Url("/items/n.mp3"));
  Tick();
  PutAnswer("B_1;x_0");
  Tick();
  In([&] { ASSERT_EQ(vizu::StudyState().CurLessonIndex, 1); });
  Drop();
  EXPECT_EQ(snapshot(), before);
}

// Making an item pane leaves the learner's word records alone: the file is neither
// made nor read, so the item's words start with no progress of the learner's books.
TEST_F(ItemPaneTest, MakingAnItemPaneNeitherReadsNorWritesTheWordRecords) {
  Drop();
  rtl::DeleteFile(Host() + "User/user.whr");
  Make();
  EXPECT_FALSE(rtl::FileExists(Host() + "User/user.whr"));
  Drop();
  const std::string learners = std::string("\x01\0\0\0", 4) + std::string(23, 'w');
  rtl::WriteFileBytes(Host() + "User/user.whr", learners);
  Make();
  In([&] { EXPECT_TRUE(vizu::WordState().WordRecords.empty()); });
  Drop();
  std::string after;
  rtl::ReadFileBytes(Host() + "User/user.whr", after);
  EXPECT_EQ(after, learners);
}

// A book pane and an item pane in one host: each takes its own page's writes on its
// own timer, and what the item pane loads never reaches the book pane's state.
TEST_F(ItemPaneTest, ABookPaneAndAnItemPaneInOneHostKeepApart) {
  kelmivobook::IActiveForm_Mivo* book = nullptr;
  ASSERT_EQ(bookpane::CreateBookControl(com::Host(), Host(), Host(), nullptr, kelmivobook::IID_IActiveForm_Mivo,
                                        reinterpret_cast<void**>(&book)),
            S_OK);
  IControlView* bookView = nullptr;
  ASSERT_EQ(book->QueryInterface(IID_IControlView, reinterpret_cast<void**>(&bookView)), S_OK);
  bookView->AttachTo(nullptr);
  bookView->Activate();
  bookpane::TBook& form = bookpane::FormOf(*book);
  std::vector<std::string> dispatched;
  form.OnDispatchLink = [&](const std::string& link) { dispatched.push_back(link); };

  Server.On("/items/k.mp3", Reply(ItemBytes(1)));
  Msg(Server.Url("/items/k.mp3"));
  ASSERT_EQ(book->put_msg(u"kmb://list"), S_OK);
  Tick();
  EXPECT_EQ(dispatched, std::vector<std::string>{"kmb://list"});
  EXPECT_EQ(Server.Requests().size(), 1u);
  In([&] {
    EXPECT_TRUE(vizu::ItemContentState().ItemPane);
    EXPECT_EQ(vizu::StudyState().CurLessonIndex, 1);
    std::string name;
    EXPECT_TRUE(vizu::BookWavState().WavFileNames.GetName(0, name));
    EXPECT_EQ(rtl::ExtractFileName(name), "k.mivo");
  });
  {
    bookpane::TPaneScope scope(form.State());
    EXPECT_FALSE(vizu::ItemContentState().ItemPane);
    EXPECT_EQ(vizu::StudyState().CurLessonIndex, 0);
    EXPECT_EQ(vizu::ItemContentState().ItemType, 0);
    const rtl::TStringList& names = vizu::BookWavState().WavFileNames.Names();
    for (int k = 0; k < names.Count(); ++k) EXPECT_EQ(names[k].find("k.mivo"), std::string::npos);
  }
  bookView->Close();
  bookView->Release();
  book->Release();
}

// The item writer's items of the default book's study lesson, as ./run serves them:
// a question group answered in writing and a recording, each entered by the pane and
// its page showing its question.
TEST_F(ItemPaneTest, TheItemWritersSampleItemsAreEntered) {
  const struct {
    const char* name;
    int32_t type;
  } items[] = {{"item1.mivo", 2}, {"item2.mivo", 3}};
  QWidget* window = Item().Form().Window();
  window->resize(600, 260);
  window->show();
  for (const auto& item : items) {
    std::string bytes;
    ASSERT_TRUE(rtl::ReadFileBytes(standin::BuildPath("SAMPLE_ITEMS") + item.name, bytes)) << item.name;
    Server.On(std::string("/www/") + item.name, Reply(bytes));
    Msg(Server.Url(std::string("/www/") + item.name + "?ContentID=102"));
    Tick();
    EXPECT_EQ(Item().Values().ItemType, item.type) << item.name;
    EXPECT_EQ(Item().Values().ContentID, 102);
    In([&] { EXPECT_EQ(vizu::StudyState().CurLessonIndex, 1) << item.name; });
    const QImage page = Item().Form().Page().PaintBox_Main_Op()->grab().toImage();
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) ink += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(ink, 200) << item.name << ": the item's page shows no question";
  }
  // The written one takes its presets: two choices and the pinyin.
  Msg(Server.Url("/www/item1.mivo?ContentID=102"));
  PutAnswer("B_1;C_0;ma1_2");
  Tick();
  EXPECT_EQ(AnswerText(1), "B");
  EXPECT_EQ(AnswerText(2), "C");
  EXPECT_EQ(AnswerText(3), "ma1");
}

}  // namespace

// What a page reads back: a written item's answer string, built from the answers it
// holds; a word list's statistics, drilled in memory only.
TEST_F(ItemPaneTest, APageReadsAWrittenItemsAnswerStringAndAWordListsStatistics) {
  Server.On("/items/w.mp3", Reply(ItemBytes(1)));
  Msg(Server.Url("/items/w.mp3"));
  Tick();
  PutAnswer("two+apples_1;%41%2Bb_0");
  Tick();
  std::u16string answer;
  ASSERT_EQ(pane_->get_Answer(&answer), S_OK);
  // The sample lesson's two fields are label choices whose keys are no option
  // letter: upper case, left to a teacher.
  EXPECT_EQ(rtl::Utf16ToGbk(answer), "TWO APPLES_2;A+B_2");

  std::string learners;
  rtl::WriteFileBytes(Host() + "User/user.whr", std::string("\x01\0\0\0", 4) + std::string(23, 'w'));
  rtl::ReadFileBytes(Host() + "User/user.whr", learners);
  Server.On("/items/words.mp3", Reply(itempane_test::WordFile({{7, 0, 1, 2}, {7, 3, 4, 5}, {8, 0, 1, 2}},
                                                              {"apple", "a fruit", "an apple", "pear", "a pear",
                                                               "one pear"})));
  Msg(Server.Url("/items/words.mp3?ContentID=7"));
  Tick();
  EXPECT_EQ(Item().Values().ItemType, 9);
  ASSERT_NE(Item().WordPanel(), nullptr);
  EXPECT_FALSE(Item().WordPanel()->Panel_Word()->isHidden());
  ASSERT_EQ(pane_->get_Answer(&answer), S_OK);
  EXPECT_EQ(rtl::Utf16ToGbk(answer), "0_0_0_0_0_0;0_0_0_0_0_0");
  // A right spelling: the word's tries and right answers are in the next read.
  Item().WordPanel()->Edit_FillWord()->setText(
      QString::fromStdString(In([&] { return Item().WordPanel()->CurWordQuestion.Word; })));
  Item().WordPanel()->Edit_FillWord()->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(Item().WordPanel()->Edit_FillWord(), &enter);
  ASSERT_EQ(pane_->get_Answer(&answer), S_OK);
  const std::string stats = rtl::Utf16ToGbk(answer);
  EXPECT_TRUE(stats == "0_0_0_1_1_1;0_0_0_0_0_0" || stats == "0_0_0_0_0_0;0_0_0_1_1_1") << stats;
  Drop();
  std::string after;
  rtl::ReadFileBytes(Host() + "User/user.whr", after);
  EXPECT_EQ(after, learners);
}

// The recording panel of a voice item records into the item's answer segment, and
// the engine's notifications of that take come back to this pane even when another
// pane was activated after it: the pane takes the engine over before each take.
TEST_F(ItemPaneTest, AVoiceItemsTakeReportsToItsOwnPaneThoughAnotherWasActivatedLater) {
  rtl::TInstalledCopy<audio::TVirtualAudio> card;
  VoiceItemOn(card);
  const int32_t segment = Item().Values().AnswerSegment;
  ASSERT_GT(segment, 0);
  IActiveForm_Mivo_S* other = nullptr;
  IControlView* otherView = nullptr;
  MakePane(other, otherView);
  ASSERT_NE(otherView, nullptr);
  // The other pane's item takes the engine's player over, and its notifications.
  Server.On("/items/o.mp3", Reply(ItemBytes(1)));
  ASSERT_EQ(other->put_msg(rtl::GbkToUtf16(Server.Url("/items/o.mp3")).c_str()), S_OK);
  Tick();
  ASSERT_TRUE(Services.RunUntil([&] { return !itempane::ItemOf(*other).Downloading(); }));

  bookpane::TOperationPanel& op = Item().Form().Operation();
  auto label = [&] { return op.Label_Record()->text().toStdString(); };
  EXPECT_FALSE(op.Panel_Record()->isHidden());
  op.VekButton_Record_Play()->Click();
  EXPECT_EQ(label(), "您尚未录音");
  op.VekButton_Record_Start()->Click();
  EXPECT_EQ(label(), "正在等待您的录音");
  EXPECT_FALSE(op.VekButton_Record_Start()->ActiveLight());
  card.LastInput()->Step(8);
  Services.Drain();
  EXPECT_EQ(label(), "录音已经开始");
  op.VekButton_Record_Stop()->Click();
  // A finished take ends at a block once it holds enough; the recorder's poll
  // reports it.
  for (int block = 0; block < 100 && Item().Recording().ActionCounter == 0; ++block) {
    card.LastInput()->Step(1);
    Services.Advance(10);
    Services.Drain();
  }
  EXPECT_EQ(label(), "录音已经结束");
  EXPECT_EQ(Item().Recording().ActionCounter, 1);
  EXPECT_TRUE(op.VekButton_Record_Start()->ActiveLight());
  EXPECT_FALSE(op.VekButton_Record_Stop()->isEnabled());
  EXPECT_TRUE(In([&] { return vizu::RecordingExists(segment); }));

  otherView->Close();
  otherView->Release();
  other->Release();
}

// While another window of the learner records (a take armed on the learner's recording
// file), a voice item's Start records nothing: the item stops as its Stop would and its
// record line says why; once the other take is over, Start records as ever.
TEST_F(ItemPaneTest, AVoiceItemsStartWhileAnotherWindowRecordsStopsAndSaysSo) {
  rtl::TInstalledCopy<audio::TVirtualAudio> card;
  VoiceItemOn(card);
  std::unique_ptr<vizu::TAdvancedwavRec> elsewhere = In([] {
    auto take = std::make_unique<vizu::TAdvancedwavRec>(vizu::TRecorderProfile::Pane());
    take->Filename = vizu::Form3->Recorder->Filename;
    take->SegName = vizu::Form3->Recorder->SegName;
    take->Open();
    take->SetCurSegNo(take->AddSegment());
    return take;
  });
  ASSERT_TRUE(elsewhere->IsOpen() && elsewhere->Arm()) << "the other window's take could not be armed";

  bookpane::TOperationPanel& op = Item().Form().Operation();
  auto label = [&] { return op.Label_Record()->text().toStdString(); };
  op.VekButton_Record_Start()->Click();
  Services.Drain();
  EXPECT_EQ(label(), "另一个窗口正在录音，本句没有录。请等它录完再点“开始”。");
  EXPECT_TRUE(op.VekButton_Record_Start()->ActiveLight());
  EXPECT_FALSE(op.VekButton_Record_Stop()->isEnabled());
  EXPECT_EQ(Item().Recording().RecState, 0);

  elsewhere->Disarm();
  elsewhere->Close();
  op.VekButton_Record_Start()->Click();
  card.LastInput()->Step(8);
  Services.Drain();
  EXPECT_EQ(label(), "录音已经开始");
}

// The recording panel's close cross does nothing in the item: the panel is the voice
// item's answer and stays up, with its take going on.
TEST_F(ItemPaneTest, TheRecordingPanelsCloseCrossLeavesAVoiceItemsTakeGoingOn) {
  rtl::TInstalledCopy<audio::TVirtualAudio> card;
  VoiceItemOn(card);
  bookpane::TOperationPanel& op = Item().Form().Operation();
  Item().Form().Window()->resize(622, 260);
  Item().Form().Window()->show();
  op.VekButton_Record_Start()->Click();
  card.LastInput()->Step(8);
  Services.Drain();
  ASSERT_EQ(op.Label_Record()->text().toStdString(), "录音已经开始");
  auto* cross = op.Panel_Record()->findChild<QWidget*>(QStringLiteral("PaintBox_Record_Close"));
  ASSERT_NE(cross, nullptr);
  ASSERT_TRUE(cross->isVisible());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), cross->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(cross, &press);
  EXPECT_FALSE(op.Panel_Record()->isHidden());
  EXPECT_EQ(op.Label_Record()->text().toStdString(), "录音已经开始");
  EXPECT_TRUE(In([] { return vizu::IsRecording(); }));
  EXPECT_FALSE(op.VekButton_Record_Start()->ActiveLight());
  EXPECT_TRUE(op.VekButton_Record_Stop()->isEnabled());
}

// An item pane that finished more than a hundred takes has the recording file
// compacted when it closes as the last pane; at a hundred the file stays as it is.
TEST_F(ItemPaneTest, MoreThanAHundredTakesCompactTheRecordingFileAtTheClose) {
  const std::string file = Host() + "User/user.mivo";
  for (const int32_t takes : {100, 101}) {
    SCOPED_TRACE(takes);
    rtl::TInstalledCopy<audio::TVirtualAudio> card;
    VoiceItemOn(card);
    RecordTake(card, 8);
    ASSERT_EQ(Item().Recording().ActionCounter, 1);
    // The take is no longer listed: its bytes are what a compaction drops.
    In([&] { vizu::Form3->Recorder->ClearSegment(Item().Values().AnswerSegment); });
    Item().Recording().ActionCounter = takes;
    const int64_t before = rtl::FileSize(file);
    ASSERT_GT(before, 44);
    Drop();
    EXPECT_EQ(rtl::FileSize(file), takes > 100 ? 44 : before);
    Make();
  }
}

// The entered item's study block follows the study rules in memory: progress capped
// at its maximum and the lesson completed once, the average of the sentence scores.
TEST_F(ItemPaneTest, TheItemsProgressAndAverageFollowTheStudyRules) {
  Server.On("/items/three.mp3", Reply(ItemBytes(1, [](vizu::TBookContent& book) {
              book.Lessons[0].Sentences.resize(3);
            })));
  Msg(Server.Url("/items/three.mp3"));
  Tick();
  In([&] {
    ASSERT_EQ(vizu::StudyState().CurLessonIndex, 1);
    ASSERT_EQ(vizu::LessonState().BokInfos->GetLesson(1).SentenceCount, 3);
    auto& block = vizu::LessonState().BokInfos->GetStudyBlock(1);
    EXPECT_EQ(int{block.MaxPoints}, 3000);
    block.Points = 2996;
    block.Kind = 16;
    Item().AddLessonProgress(1);
    EXPECT_EQ(int{block.Points}, 3000);
    EXPECT_EQ(int{block.Kind}, 17);
    Item().AddLessonProgress(1);
    EXPECT_EQ(int{block.Kind}, 17);
    block.Points = 4;
    Item().AddLessonProgress(-1);
    EXPECT_EQ(int{block.Points}, 0);

    auto& entries = vizu::StudyRecordState().SentenceEntries;
    entries[0].Score = 80;
    entries[1].Score = 90;
    entries[2].Score = 0;
    Item().UpdateLessonAverage();
    EXPECT_EQ(int{block.AverageScore}, 56);
    EXPECT_EQ(int{block.ScoreSum}, 170);
  });
}

// SubText: the text the item page drew at its last repaint, the keys of its fields
// among it; nothing before an item is shown.
TEST_F(ItemPaneTest, SubTextIsWhatTheItemPageDrewLast) {
  std::u16string text = u"x";
  ASSERT_EQ(pane_->get_SubText(&text), S_OK);
  EXPECT_EQ(text, u"");
  Server.On("/items/t.mp3", Reply(ItemBytes(1)));
  Msg(Server.Url("/items/t.mp3"));
  Tick();
  vcl::TPaintBox* page = Item().Form().Page().PaintBox_Main_Op();
  ASSERT_NE(page, nullptr);
  page->grab();  // the paint handler repaints the item page
  ASSERT_EQ(pane_->get_SubText(&text), S_OK);
  const std::string shown = rtl::Utf16ToGbk(text);
  EXPECT_NE(shown.find("\r\n"), std::string::npos) << shown;
  In([&] { EXPECT_EQ(shown, vizu::PageViewState().ItemText); });
}

namespace {

// The item page in a page's object 260 pixels high: the strips fold once painted, the
// page takes the rest above a voice item's recording panel, whose chart and zoom
// images stand beside its label, buttons and link; a page wider than the viewport
// at the zoom scrolls by the difference, a narrower one stands in the middle.
TEST_F(ItemPaneTest, TheItemPageAndAVoiceItemsRecordingPanelShareTheObjectsHeight) {
  Server.On("/items/v.mp3", Reply(WideItemBytes(3)));
  Msg(Server.Url("/items/v.mp3"));
  Tick();
  itempane::TItemFrame& frame = Item().Frame();
  bookpane::TBook& form = Item().Form();
  QWidget* window = form.Window();
  vizu::TVekScrollbar* bar = form.Page().VekScrollbar_Main_Op();
  const int barWidth = bar->width();
  window->resize(1 + 700 + barWidth + 35, 260);
  window->show();
  window->grab();
  EXPECT_EQ(frame.PaintBox_Main_Op_T()->height(), 1);
  EXPECT_EQ(frame.PaintBox_Main_Op_B()->height(), 1);
  EXPECT_EQ(frame.PaintBox_Main_Op_L()->width(), 1);
  // Only the item page is in front: nothing of the e-book pane's form (its user name
  // box, its head buttons) shows over it.
  QWidget* itemPage = form.Page().Panel_Main_Op();
  for (int x = 2; x < window->width(); x += 8)
    for (int y : {2, 12, 24}) {
      QWidget* at = window->childAt(x, y);
      EXPECT_TRUE(at && (at == itemPage || itemPage->isAncestorOf(at)))
          << x << ", " << y << ": " << (at ? at->objectName().toStdString() : "nothing");
    }
  // The item has no full screen and no book list: the page's head buttons for them
  // stay hidden.
  for (const char* name : {"VekButton_Full_Main_OP", "Vek_List_T_2"}) {
    QWidget* button = itemPage->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_FALSE(button->isVisible()) << name;
  }
  // The form's score labels sit 10 pixels under the folded bottom strip's top: below
  // the frame, so the item shows none.
  for (const char* name : {"Label_CurScore_", "LblScore_CurBok_", "LblScore_Record_"}) {
    QLabel* label = frame.ScoreLabel(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->parentWidget(), frame.PaintBox_Main_Op_B()->parentWidget()) << name;
    EXPECT_EQ(label->y(), frame.PaintBox_Main_Op_B()->y() + 10) << name;
    EXPECT_FALSE(label->parentWidget()->rect().intersects(label->geometry())) << name;
  }

  QWidget* view = frame.Panel_Main_Op_();
  EXPECT_EQ(view->geometry(), QRect(1, 1, 700, 260 - 1 - 1 - 80));
  EXPECT_EQ(bar->geometry(), QRect(701, 1, barWidth, view->height()));
  bookpane::TOperationPanel& op = form.Operation();
  QWidget* record = op.Panel_Record();
  ASSERT_FALSE(record->isHidden());
  EXPECT_EQ(record->geometry(), QRect(0, 260 - 1 - 80, window->width(), 80));
  const QRect chart = op.Chart_Record()->geometry();
  EXPECT_TRUE(record->rect().contains(chart));
  std::vector<QWidget*> beside = {op.Label_Record(), op.VekButton_Record_Start(), op.VekButton_Record_Play(),
                                  op.VekButton_Record_Stop(),
                                  record->findChild<QWidget*>(QStringLiteral("Label_ViewUpload_"))};
  for (const char* name : {"ImgZoomIn1U_Record", "ImgZoomOut1U_Record", "ImgZoomReset1U_Record"})
    beside.push_back(Item().ZoomImage(name));
  for (QWidget* w : beside) {
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(record->rect().contains(w->geometry())) << w->objectName().toStdString();
    EXPECT_FALSE(chart.intersects(w->geometry())) << w->objectName().toStdString();
  }

  // At 100 % the 550-pixel page stands in the middle; at six quarters it is 825 wide
  // and scrolls by 125.
  QWidget* page = frame.Panel_Main_Op_Paint();
  EXPECT_EQ(page->width(), 550);
  EXPECT_TRUE(frame.VekScrollbar_Main_Op_()->isHidden());
  EXPECT_EQ(page->mapTo(view, QPoint(0, 0)).x(), (700 - 550) / 2);
  In([&] {
    vizu::SetPageZoom(6);
    frame.SetOperationPosition();
  });
  EXPECT_EQ(page->width(), 825);
  EXPECT_EQ(form.Page().PaintBox_Main_Op()->width(), 825);
  ASSERT_FALSE(frame.VekScrollbar_Main_Op_()->isHidden());
  EXPECT_EQ(frame.VekScrollbar_Main_Op_()->Max(), 125);
  EXPECT_EQ(frame.VekScrollbar_Main_Op_()->Position(), 0);
  EXPECT_EQ(page->mapTo(view, QPoint(0, 0)).x(), 0);
  frame.VekScrollbar_Main_Op_()->SetPosition(125);
  EXPECT_EQ(page->mapTo(view, QPoint(0, 0)).x(), -125);
  // The bar has a row of its own between the page and the recording panel, and
  // gives it back when the page fits again.
  const QRect hbar = frame.VekScrollbar_Main_Op_()->geometry();
  EXPECT_EQ(hbar.top(), view->geometry().bottom() + 1);
  EXPECT_EQ(hbar.bottom() + 1, record->y());
  EXPECT_EQ(view->height(), 260 - 1 - 1 - 80 - hbar.height());
  EXPECT_EQ(bar->height(), view->height());
  EXPECT_EQ(record->geometry(), QRect(0, 260 - 1 - 80, window->width(), 80));
  In([&] {
    vizu::SetPageZoom(4);
    frame.SetOperationPosition();
  });
  EXPECT_TRUE(frame.VekScrollbar_Main_Op_()->isHidden());
  EXPECT_EQ(view->height(), 260 - 1 - 1 - 80);

  // A written item has no recording panel: the page reaches down to the bottom strip.
  Server.On("/items/w.mp3", Reply(ItemBytes(1)));
  Msg(Server.Url("/items/w.mp3"));
  Tick();
  EXPECT_TRUE(record->isHidden());
  EXPECT_EQ(view->height(), 260 - 1 - 1);
}

// The page scrolls sideways to the answer editor wherever the page places it: a field
// left of the part shown, or right of it, comes into the viewport whole.
TEST_F(ItemPaneTest, TheAnswerEditorIsScrolledIntoViewFromEitherSide) {
  Server.On("/items/w.mp3", Reply(WideItemBytes(1)));
  Msg(Server.Url("/items/w.mp3"));
  Tick();
  itempane::TItemFrame& frame = Item().Frame();
  bookpane::TBook& form = Item().Form();
  QWidget* window = form.Window();
  window->resize(1 + 700 + form.Page().VekScrollbar_Main_Op()->width() + 35, 260);
  window->show();
  In([&] {
    vizu::SetPageZoom(6);
    frame.SetOperationPosition();
  });
  vizu::TVekScrollbar* bar = frame.VekScrollbar_Main_Op_();
  ASSERT_FALSE(bar->isHidden());
  ASSERT_EQ(bar->Max(), 125);
  QWidget* view = frame.Panel_Main_Op_();
  const struct {
    QWidget* editor;
    int position, left;  // the bar's position, the editor's left on the 825-pixel page
  } cases[] = {{form.Page().Edit_Main_Op(), 125, 10},
               {form.Page().Edit_Main_Op(), 0, 780},
               {static_cast<QWidget*>(form.Page().Memo_Main_Op()), 125, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    bar->SetPosition(c.position);
    QCoreApplication::processEvents();
    c.editor->setGeometry(c.left, 40, 40, 20);
    c.editor->show();
    QCoreApplication::processEvents();
    // The page, and the editor on it, stand left of the viewport by the bar's position
    // (a repaint may take an editor of no current field away again).
    const int seen = c.left - bar->Position();
    EXPECT_GE(seen, 0);
    EXPECT_LE(seen + 40, view->width());
    EXPECT_EQ(frame.Panel_Main_Op_Paint()->mapTo(view, QPoint(0, 0)).x(), -bar->Position());
    c.editor->hide();
  }
}

// An item page taller than the pane it is given has no bar, and still every question
// of it can be reached: the wheel scrolls the page up and down in its viewport, to its
// very end and back, and the answer editor on a field below the viewport (or above
// it) brings the page with it.
TEST_F(ItemPaneTest, AnItemTallerThanItsPaneScrollsUpAndDown) {
  Server.On("/items/t.mp3", Reply(ItemBytes(1)));
  Msg(Server.Url("/items/t.mp3"));
  Tick();
  itempane::TItemFrame& frame = Item().Frame();
  bookpane::TBook& form = Item().Form();
  QWidget* window = form.Window();
  window->resize(900, 140);
  window->show();
  QCoreApplication::processEvents();
  QWidget* view = frame.Panel_Main_Op_();
  QWidget* page = frame.Panel_Main_Op_Paint();
  int extent = 0;
  In([&] { extent = vizu::PageToScreenY(vizu::LessonState().PageHeight, 4); });
  ASSERT_GT(extent, view->height() + 50) << "the item is not taller than its pane";
  EXPECT_EQ(page->height(), extent);
  EXPECT_EQ(form.Page().PaintBox_Main_Op()->height(), extent);
  EXPECT_TRUE(form.Page().VekScrollbar_Main_Op()->isHidden());
  auto top = [&] { return -page->mapTo(view, QPoint(0, 0)).y(); };
  auto wheel = [&](int notches) {
    const QPoint at = view->rect().center();
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
  };
  EXPECT_EQ(top(), 0);
  wheel(-1);
  EXPECT_EQ(top(), 36);
  for (int k = 0; k < 100; ++k) wheel(-1);
  EXPECT_EQ(top(), extent - view->height()) << "the page's end cannot be reached";
  for (int k = 0; k < 100; ++k) wheel(1);
  EXPECT_EQ(top(), 0);
  QWidget* editor = form.Page().Edit_Main_Op();
  for (int y : {extent - 25, 10}) {
    SCOPED_TRACE(y);
    editor->setGeometry(10, y, 40, 20);
    editor->show();
    QCoreApplication::processEvents();
    // Up and down alone: sideways, a repaint may place an editor of no current field.
    const int seen = editor->mapTo(view, QPoint(0, 0)).y();
    EXPECT_GE(seen, 0);
    EXPECT_LE(seen + 20, view->height());
  }
  editor->hide();
}

// A voice item's page as the learner first sees it is drawn as it is after a resize:
// nothing of the frame or the recording panel is laid out again while it paints.
TEST_F(ItemPaneTest, AVoiceItemsFirstShowIsDrawnAsAfterAResize) {
  Server.On("/items/v.mp3", Reply(ItemBytes(3)));
  Msg(Server.Url("/items/v.mp3"));
  Tick();
  QWidget* window = Item().Form().Window();
  window->resize(622, 260);
  window->show();
  const QImage first = window->grab().toImage();
  QWidget* record = Item().Form().Operation().Panel_Record();
  for (QWidget* part : record->findChildren<QWidget*>()) {
    if (part->isVisible()) {
      EXPECT_TRUE(record->rect().contains(part->geometry())) << part->objectName().toStdString();
    }
  }
  window->resize(640, 260);
  window->grab();
  window->resize(622, 260);
  const QImage again = window->grab().toImage();
  ASSERT_EQ(first.size(), again.size());
  int differ = 0;
  for (int y = 0; y < first.height(); ++y)
    for (int x = 0; x < first.width(); ++x) differ += first.pixel(x, y) != again.pixel(x, y);
  EXPECT_EQ(differ, 0);
}

}  // namespace

namespace {

void Mouse(QWidget* widget, QEvent::Type type, int x, int y) {
  QMouseEvent event(type, QPointF(x, y), widget->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// A voice item's take, once ended, shows in the record chart with its zoom images:
// a drag selects a stretch of it and stops what plays, unless the learner's practice
// options keep the chart following the voice; the zoom images work either way.
TEST_F(ItemPaneTest, AnEndedTakesChartZoomsAndTakesASelectionUnlessItFollowsTheVoice) {
  rtl::TInstalledCopy<audio::TVirtualAudio> card;
  VoiceItemOn(card);
  bookpane::TOperationPanel& op = Item().Form().Operation();
  QWidget* window = Item().Form().Window();
  window->resize(622, 260);
  window->show();
  RecordTake(card, 20);
  ASSERT_EQ(Item().Recording().ActionCounter, 1);
  vizu::TWavChartState& chart = Item().RecordChart();
  ASSERT_GT(In([&] { return vizu::GetWavChartSampleCount(chart); }), 0);

  // Zoom in: the press hides the released image, the release comes to its pressed
  // face under it, and the chart shows a narrower stretch.
  vcl::TImage* in = Item().ZoomImage("ImgZoomIn1U_Record");
  ASSERT_FALSE(in->isHidden());
  const double span = chart.Chart->BottomMax - chart.Chart->BottomMin;
  Mouse(in, QEvent::MouseButtonPress, 5, 5);
  EXPECT_TRUE(in->isHidden());
  Mouse(Item().ZoomImage("ImgZoomIn1D_Record"), QEvent::MouseButtonRelease, 5, 5);
  EXPECT_LT(chart.Chart->BottomMax - chart.Chart->BottomMin, span);
  Mouse(Item().ZoomImage("ImgZoomReset1U_Record"), QEvent::MouseButtonPress, 5, 5);
  Mouse(Item().ZoomImage("ImgZoomReset1D_Record"), QEvent::MouseButtonRelease, 5, 5);
  EXPECT_DOUBLE_EQ(chart.Chart->BottomMin, 0);

  QWidget* box = op.Chart_Record();
  const vizu::TPageRect plot = chart.Chart->Plot;
  for (const uint8_t follows : {1, 0}) {
    In([&] { vizu::UserSettings().AutoFollow2 = follows; });
    Item().Values().StudyStep = 0;
    Mouse(box, QEvent::MouseButtonPress, plot.Left + 10, plot.Top + 5);
    Mouse(box, QEvent::MouseMove, plot.Left + 60, plot.Top + 5);
    Mouse(box, QEvent::MouseButtonRelease, plot.Left + 60, plot.Top + 5);
    if (follows) {
      EXPECT_EQ(Item().Values().StudyStep, 0);
      EXPECT_EQ(chart.SelStart, 0);
    } else {
      EXPECT_EQ(Item().Values().StudyStep, 10);
      EXPECT_GT(chart.SelStart, 0);
      EXPECT_GT(chart.SelEnd, chart.SelStart);
      EXPECT_LT(chart.SelEnd, In([&] { return vizu::GetWavChartSampleCount(chart); }));
    }
  }
}

}  // namespace

namespace {

// Two voice items on one page share the one recorder: a take started in the second
// while the first one's runs ends the first one's there, kept as its answer and shown
// ended, and the second take runs to its own end, reported to its own pane alone.
TEST_F(ItemPaneTest, ASecondItemsTakeEndsTheFirstOnesKeptAndShownEnded) {
  rtl::TInstalledCopy<audio::TVirtualAudio> card;
  VoiceItemOn(card);
  IActiveForm_Mivo_S* other = nullptr;
  IControlView* otherView = nullptr;
  MakePane(other, otherView);
  ASSERT_EQ(other->put_msg(rtl::GbkToUtf16(Server.Url("/items/v.mp3")).c_str()), S_OK);
  Tick();
  ASSERT_TRUE(Services.RunUntil([&] { return !itempane::ItemOf(*other).Downloading(); }));
  itempane::TItem& first = Item();
  itempane::TItem& second = itempane::ItemOf(*other);
  for (itempane::TItem* item : {&first, &second}) {
    item->Form().Window()->resize(622, 260);
    item->Form().Window()->show();
  }
  auto label = [](itempane::TItem& item) { return item.Form().Operation().Label_Record()->text().toStdString(); };
  auto click = [](vizu::TVekButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    Mouse(button, QEvent::MouseButtonPress, 16, 16);
    Mouse(button, QEvent::MouseButtonRelease, 16, 16);
  };
  bookpane::TOperationPanel& one = first.Form().Operation();
  bookpane::TOperationPanel& two = second.Form().Operation();

  click(one.VekButton_Record_Start());
  card.LastInput()->Step(8);
  Services.Drain();
  ASSERT_EQ(label(first), "录音已经开始");
  click(two.VekButton_Record_Start());
  EXPECT_EQ(label(first), "录音已经结束");
  EXPECT_TRUE(one.VekButton_Record_Start()->ActiveLight());
  EXPECT_FALSE(one.VekButton_Record_Stop()->isEnabled());
  EXPECT_EQ(first.Recording().ActionCounter, 1);
  EXPECT_EQ(label(second), "正在等待您的录音");

  card.LastInput()->Step(8);
  Services.Drain();
  EXPECT_EQ(label(second), "录音已经开始");
  click(two.VekButton_Record_Stop());
  for (int block = 0; block < 100 && second.Recording().ActionCounter == 0; ++block) {
    card.LastInput()->Step(1);
    Services.Advance(10);
    Services.Drain();
  }
  EXPECT_EQ(label(second), "录音已经结束");
  EXPECT_EQ(first.Recording().ActionCounter, 1);
  EXPECT_EQ(label(first), "录音已经结束");
  // Each take is in its own item's segment.
  EXPECT_TRUE(In([&] { return vizu::RecordingExists(first.Values().AnswerSegment); }));
  {
    bookpane::TPaneScope scope(second.State());
    EXPECT_TRUE(vizu::RecordingExists(second.Values().AnswerSegment));
  }

  otherView->Close();
  otherView->Release();
  other->Release();
}

}  // namespace

namespace {

// The sample lesson's sentences as plain play operations of the page, without their
// pictures, and its last one a button of that type over the items or sentences
// first .. first + count - 1 (and, for the buttons that show or fold a section, its
// target section).
std::function<void(vizu::TBookContent&)> PageButton(int32_t type, char first, char count, char target = 0) {
  return [=](vizu::TBookContent& book) {
    for (vizu::TSentenceRecord& s : book.Lessons[0].Sentences) s.PictureNumber = 0;
    std::vector<vizu::TSentenceExtra> seen(book.Lessons[0].Sentences.size());
    char* button = reinterpret_cast<char*>(seen[4].Bytes.data());
    button[2] = target;
    rtl::PutI32(button + 4, type);
    button[16] = first;
    button[18] = count;
    book.Lessons[0].Extras = vizu::TExtrasWriter().Seen(seen).Npwd(550).Data();
  };
}

// Where a click on sentence n's first word box lands in the page box.
QPoint SentenceButton(int32_t n) {
  const vizu::TSentenceRecord& s = *vizu::LessonSentence(n);
  const int32_t zoom = vizu::StudyState().PageZoom;
  return QPoint((s.PageX + s.EnglishBoxes[0].X) * zoom / 4 + 5,
                vizu::PageToScreenY(s.PageY + s.EnglishBoxes[0].Y, zoom) + 5);
}

// A click on the page that chooses a play range plays it and lets the highlight
// follow the playing sentence: on a voice item the highlight moves on, on a written
// one it stays; on the items whose sentences are the question (types 5 and 8) the
// click plays nothing.
TEST_F(ItemPaneTest, AClickOnAPlayRangePlaysItSaveOnTypesFiveAndEightAndTheHighlightFollowsOnTypeThree) {
  Drop();
  rtl::TInstalledCopy<audio::TVirtualAudio> card;
  card.SetStepped(true);
  const struct {
    int32_t type;
    bool plays, follows;
  } cases[] = {{1, true, false}, {3, true, true}, {5, false, false}, {8, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Make();
    const std::string path = "/items/p" + std::to_string(c.type) + ".mp3";
    Server.On(path, Reply(ItemBytes(c.type, PageButton(3, 1, 3))));
    Msg(Server.Url(path));
    Tick();
    bookpane::TBook& form = Item().Form();
    form.Window()->resize(622, 400);
    form.Window()->show();
    QWidget* page = form.Page().PaintBox_Main_Op();
    const QPoint button = In([] { return SentenceButton(5); });
    Mouse(page, QEvent::MouseButtonPress, button.x(), button.y());
    Mouse(page, QEvent::MouseButtonRelease, button.x(), button.y());
    EXPECT_EQ(In([] { return vizu::VoiceState().PlayerActive != 0; }), c.plays);
    EXPECT_EQ(Item().Timer14Enabled(), c.plays);
    if (c.plays) {
      EXPECT_EQ(Item().Recording().RangeOffset, 0);
      EXPECT_EQ(In([] { return vizu::StudyState().PlayRangeEnd.load(); }), 16000 + 7000);
    }
    // The second sentence starts 8000 bytes in.
    for (int tick = 0; tick < 100 && Item().Recording().PlayStart != 8000; ++tick) {
      if (auto out = audio::VirtualAudio().LastOutput(); out && !out->Closed()) out->Step(1);
      Services.Advance(200);
      Services.Drain();
    }
    EXPECT_EQ(Item().Recording().PlayStart == 8000, c.follows);
    Drop();
  }
}

// SubBmp: the item page as its box shows it goes to the clipboard; the paint leaves
// SubText as the box's last repaint left it. Before the page is bound nothing is
// put there.
TEST_F(ItemPaneTest, SubBmpPutsThePageAsItsBoxShowsItOnTheClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("kept"));
  int32_t put = -1;
  ASSERT_EQ(pane_->get_SubBmp(&put), S_OK);
  EXPECT_EQ(put, 0);
  EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));

  Server.On("/items/b.mp3", Reply(ItemBytes(1, PageButton(3, 1, 3))));
  Msg(Server.Url("/items/b.mp3"));
  Tick();
  bookpane::TBook& form = Item().Form();
  form.Window()->resize(622, 400);
  form.Window()->show();
  vcl::TPaintBox* page = form.Page().PaintBox_Main_Op();
  const QImage shown = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
  std::u16string before;
  ASSERT_EQ(pane_->get_SubText(&before), S_OK);
  ASSERT_NE(rtl::Utf16ToGbk(before).find("Sentence number 1."), std::string::npos) << rtl::Utf16ToGbk(before);
  // The first sentence turns to its Chinese text: on the page at its next paint, and
  // in its text.
  In([] { vizu::LessonState().SentenceExtras.Records[0].Bytes[30] |= 2; });

  ASSERT_EQ(pane_->get_SubBmp(&put), S_OK);
  EXPECT_EQ(put, 1);
  const QImage picture = clipboard->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(picture.size(), page->size());
  EXPECT_NE(picture, shown);
  std::u16string after;
  ASSERT_EQ(pane_->get_SubText(&after), S_OK);
  EXPECT_EQ(after, before);
  // The box painted now shows what the picture showed.
  EXPECT_EQ(page->grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
  ASSERT_EQ(pane_->get_SubText(&after), S_OK);
  EXPECT_NE(after, before);
}

// The page's "全面学习" button opens no section in the item (it has no section view):
// the click leaves the lesson's page as it was, and nothing plays or records.
TEST_F(ItemPaneTest, AFullStudyButtonLeavesTheItemPageAsItWas) {
  Server.On("/items/study.mp3", Reply(ItemBytes(1, PageButton(5, 1, 3, 1))));
  Msg(Server.Url("/items/study.mp3"));
  Tick();
  bookpane::TBook& form = Item().Form();
  form.Window()->resize(622, 400);
  form.Window()->show();
  const auto shown = [&] {
    return In([] {
      const vizu::TStudyState& s = vizu::StudyState();
      return std::vector<int32_t>{s.ShownSection, vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex).SentenceCount,
                                  vizu::LessonState().PageHeight};
    });
  };
  const std::vector<int32_t> before = shown();
  ASSERT_EQ(before[0], 0);
  ASSERT_EQ(In([] { return vizu::OperationOf(5).Target(); }), 1);
  const QPoint button = In([] { return SentenceButton(5); });
  Mouse(form.Page().PaintBox_Main_Op(), QEvent::MouseButtonPress, button.x(), button.y());
  Mouse(form.Page().PaintBox_Main_Op(), QEvent::MouseButtonRelease, button.x(), button.y());
  EXPECT_EQ(shown(), before);
  EXPECT_FALSE(In([] { return vizu::VoiceState().PlayerActive != 0; }));
  EXPECT_FALSE(Item().Timer14Enabled());
  EXPECT_TRUE(form.Operation().Panel_OP()->isHidden());
}

}  // namespace

namespace {

std::vector<int16_t> Voice() {
  std::vector<int16_t> voice(11025);
  for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<int16_t>((i / 5) % 2 ? 20000 : -20000);
  return voice;
}

// Follow-reading runs sentence by sentence on the engine's notifications: the model
// sentence plays (1033 at its end arms the recorder), the learner's voice starts the
// take (1035), its end (1036) plays the next sentence; sentences without audio at the
// end of the lesson are passed over and the run ends after the last one with audio.
TEST_F(ItemPaneTest, FollowReadingTakesEachSentenceWithAudioInTurnAndEndsAfterTheLast) {
  Drop();
  rtl::TInstalledCopy<audio::TVirtualAudio> card;
  card.SetStepped(true);
  Make();
  Server.On("/items/f.mp3", Reply(ItemBytes(4, [](vizu::TBookContent& book) {
              auto& sentences = book.Lessons[0].Sentences;
              sentences[3].Length = sentences[4].Length = 0;
            })));
  Msg(Server.Url("/items/f.mp3"));
  Tick();
  ASSERT_EQ(Item().Values().ItemType, 4);
  bookpane::TOperationPanel& op = Item().Form().Operation();
  op.VekButton_Record_Start()->Click();
  EXPECT_EQ(Item().Values().StudyStep, 1);
  EXPECT_FALSE(op.VekButton_Record_Start()->isEnabled());

  // What the run went through: each step change with the sentence it was at.
  std::vector<std::pair<int32_t, int32_t>> steps{{1, 1}};
  bool recording = false;
  std::vector<int32_t> targets;
  for (int n = 0; n < 20000 && Item().Values().StudyStep != 10; ++n) {
    if (auto out = audio::VirtualAudio().LastOutput(); out && !out->Closed()) out->Step(1);
    if (auto in = audio::VirtualAudio().LastInput(); in && !in->Closed()) in->Step(1);
    Services.Advance(10);
    Services.Drain();
    const std::pair<int32_t, int32_t> now{Item().Values().StudyStep, Item().Recording().CurSentence};
    if (now != steps.back()) {
      steps.push_back(now);
      // The learner answers each model sentence: half a second of voice, then silence.
      if (now.first == 2) {
        audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(Voice(), 22050));
        targets.push_back(In([] { return vizu::VoiceState().RecordTargetLength; }));
      }
    }
    recording = recording || Item().Recording().RecState == 2;
  }
  const std::vector<std::pair<int32_t, int32_t>> expected{{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}, {10, 6}};
  EXPECT_EQ(steps, expected);
  EXPECT_TRUE(recording);
  // Each take may run about as long as its model sentence (7000 bytes), as the chart
  // drew it: 88 bytes a point.
  ASSERT_EQ(targets.size(), 3u);
  for (int32_t target : targets) EXPECT_NEAR(target, 7000, 1500);
  EXPECT_EQ(Item().Recording().ActionCounter, 3);
  EXPECT_EQ(Item().Recording().PlayStart, -1);
  EXPECT_TRUE(op.VekButton_Record_Start()->isEnabled());
  EXPECT_TRUE(op.VekButton_Record_Start()->ActiveLight());
  EXPECT_FALSE(op.VekButton_Record_Stop()->isEnabled());
  // Each sentence's take is in its own segment.
  In([&] {
    for (int32_t n = 1; n <= 3; ++n) {
      const int32_t segment = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)].ReadSlot;
      EXPECT_GT(segment, 0) << n;
      EXPECT_TRUE(vizu::RecordingExists(segment)) << n;
    }
  });
}

}  // namespace

namespace {

// A submit button of the item page over one of its two answer fields marks that
// field and leaves the range's result in the panel's state; the other field keeps its
// state. The e-book pane's handling of a submit (the study-log post, the recording
// panel put away) stays out: a voice item's recording panel stays up.
TEST_F(ItemPaneTest, ASubmitButtonMarksOnlyItsRangeAndLeavesTheResultUnsent) {
  Server.On("/items/s.mp3", Reply(ItemBytes(3, PageButton(6, 1, 1))));
  Msg(Server.Url("/items/s.mp3"));
  Tick();
  In([] {
    for (int32_t field : {1, 2})
      if (auto& r = vizu::StudyRecordState().ExerciseResults[static_cast<size_t>(field - 1)])
        r->SetAnswerText(field == 1 ? "one" : "two");
  });
  bookpane::TBook& form = Item().Form();
  form.Window()->resize(622, 400);
  form.Window()->show();
  ASSERT_FALSE(form.Operation().Panel_Record()->isHidden());
  const QPoint button = In([] { return SentenceButton(5); });
  Mouse(form.Page().PaintBox_Main_Op(), QEvent::MouseButtonPress, button.x(), button.y());
  Mouse(form.Page().PaintBox_Main_Op(), QEvent::MouseButtonRelease, button.x(), button.y());
  In([&] {
    auto marked = [](int32_t field) {
      const auto& r = vizu::StudyRecordState().ExerciseResults[static_cast<size_t>(field - 1)];
      return r && (vizu::PeekI16(r->Bytes.data(), 0) & 1) != 0;
    };
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(2));
    const std::string result = vizu::OperationPanelState().ResultString;
    EXPECT_EQ(result.rfind("&Action=1<", 0), 0u) << result;
    EXPECT_EQ(result.find("&Action=2<"), std::string::npos) << result;
  });
  EXPECT_FALSE(form.Operation().Panel_Record()->isHidden());
}

}  // namespace

// A word item counts the words of its own list alone: the program's default list,
// read as the pane starts, brings the same words under its own book, and none of its
// records may stand among the item's tallies.
TEST_F(ItemPaneTest, AWordItemsTalliesAreItsListsWordsAloneBesideTheProgramsWordBook) {
  const std::string program = standin::BuildPath("SAMPLE_ITEMS") + "../";
  Drop();
  ASSERT_TRUE(rtl::ForceDirectories(Host() + "MyBook"));
  ASSERT_TRUE(rtl::CopyFile(program + "lib/DefaultList.mivo", Host() + "lib/DefaultList.mivo", false));
  ASSERT_TRUE(rtl::CopyFile(program + "MyBook/Word0001.mivo", Host() + "MyBook/Word0001.mivo", false));
  Make();
  std::string words;
  ASSERT_TRUE(rtl::ReadFileBytes(program + "MyBook/Word0001.mivo", words));
  const int32_t count = rtl::GetI32(words.data());
  ASSERT_GT(count, 0);
  Server.On("/www/Word0001.mivo", Reply(words));
  Msg(Server.Url("/www/Word0001.mivo?ContentID=101"));
  Tick();
  ASSERT_EQ(Item().Values().ItemType, 9);
  std::u16string answer;
  ASSERT_EQ(pane_->get_Answer(&answer), S_OK);
  const std::string tallies = rtl::Utf16ToGbk(answer);
  EXPECT_EQ(std::count(tallies.begin(), tallies.end(), ';') + 1, count) << tallies;
}
