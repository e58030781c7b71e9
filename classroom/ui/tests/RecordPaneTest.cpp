// The recording controls driven through their own buttons and bar: the editor's
// commands reach the room server, and a saved recording replays into the client
// core at its pace.
#include "classui/RecordPane.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest/QTest>
#include <algorithm>
#include <memory>

#include "classcore/ClientClass.h"
#include "classcore/RoomTrsClient.h"
#include "classlogic/BoardRecords.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "rtl/Streams.h"
#include "testing/TempFolder.h"
#include "transport/BlockFile.h"
#include "transport/IMPacket.h"
#include "transporttesting/ManualWaits.h"
#include "transporttesting/RoomStandIn.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

const rtl::TDateTime kDay = rtl::EncodeDate(2026, 3, 2);

rtl::TDateTime At(int Hour, int Minute, int Second) { return kDay + rtl::EncodeTime(Hour, Minute, Second, 0); }

void Click(QPushButton* Button) { QTest::mouseClick(Button, Qt::LeftButton); }

class RecordPane : public ::testing::Test {
 protected:
  RecordPane() {
    client.OnConBookMessage = [this](IM_Mivo_Message_Class& m) {
      books.push_back(m.GetValue("BookID"));
      // The flag is noted while the message is being delivered, because IsRecord is back at 0 once
      // the replay has ended.
      replayFlags.push_back(client.IsRecord);
    };
    client.OnRoomData = [this](TClientClass*, TIMPacket& p) {
      // WriteRecording puts a stroke's index in X, so this list tells which strokes arrived and in
      // what order.
      for (const TBoardOp& op : ReadBoardPacket(p.Data)) strokes.push_back(op.X);
    };
    pane.OnExit = [this] { ++exits; };
  }
  ~RecordPane() override {
    // The session is released and the clients are stopped here, while services, pauses and room
    // still exist; members are destroyed only after this body. The wait lets every client finish
    // before that happens.
    client.RoomSession.reset();
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }

  // The teacher's session on the room server, and the editor's rights.
  void JoinRoom() {
    TRoomSessionParams p;
    p.UserId = 7;
    p.RoomId = 30;
    p.RightLevel = 9;
    p.MessageHandle = 70;
    p.ServerId = 1;
    p.GroupIP = "127.0.0.1";
    p.GroupPort = room.Port();
    client.RoomSession = std::make_shared<TIM_Mivo_Room_TRS_Client>(&client, p);
    client.RecordRightLevel = 9;
    // Messages are only worth checking once the server has seen the user. A failed ASSERT leaves
    // this helper alone, not the calling test.
    ASSERT_TRUE(services.RunUntil([this] { return room.Users() == 1; }));
  }
  // What the editor sent, once a time request behind it has come back.
  std::vector<IM_Mivo_Message_Class> Sent() {
    auto asked = [this] {
      const std::vector<std::string> from = room.From(7);
      return std::count(from.begin(), from.end(), "GetTime");
    };
    // The time request marks the end of what was sent before it. Requests from earlier calls stay
    // in the server's list, so the wait is for one more than before: the second call waits for
    // two.
    const auto before = asked();
    dynamic_cast<TIM_Mivo_Room_TRS_Client&>(*client.RoomSession).SendGetTime();
    EXPECT_TRUE(services.RunUntil([&] { return asked() > before; }));
    std::vector<IM_Mivo_Message_Class> sent;
    for (IM_Mivo_Message_Class& m : room.Sent(7))
      if (m.GetValue("MAC") != "GetTime") sent.push_back(m);
    return sent;
  }

  // A saved recording: a book state at 10:00:00, then a board stroke every second
  // from 0.3 s after it.
  std::string WriteRecording(int Strokes) {
    const std::string file = temp.Path() + "/class.Dat";
    IM_Mivo_Block_File out;
    EXPECT_GE(out.Open(file, kBlockFileCreate), 0);
    auto append = [&](const IM_Mivo_Message_Class& m, rtl::TDateTime time) {
      TBlockRecord r;
      r.Lead[4] = 7;
      r.Time = time;
      r.Data = m.Packed().substr(4);
      out.AppendRecord(r);
    };
    IM_Mivo_Message_Class book;
    book.AddValue("MAC", "ConBook");
    book.AddValue("BookID", "5");
    append(book, At(10, 0, 0));
    for (int i = 0; i < Strokes; ++i) {
      // X holds the stroke's index; even the 1999 of the longest recording fits in 16 bits.
      TBoardOp op{1, 2, At(10, 0, i), static_cast<int16_t>(i), 0, 0};
      TIMPacketHeader h;
      h.Type = 128 + 65536;
      h.Sender = 7;
      const std::string data = BuildBoardPackets(800, {op}).at(0);
      // The length counts the board data alone, without the header packed in front of it.
      h.TotalLength = static_cast<int32_t>(data.size());
      const std::string binary = PackHeader(h) + data;
      IM_Mivo_Message_Class m;
      m.SetBinary(binary.data(), static_cast<int32_t>(binary.size()));
      // A TDateTime counts days, so 0.3 seconds has to be divided by the seconds in a day.
      append(m, At(10, 0, i) + 0.3 / rtl::kSecondsPerDay);
    }
    return file;
  }
  // Runs the replay's timer until the replay ends or n ticks have passed.
  void Ticks(int n) {
    // One tick is 100 ms of manual time. The loop stops when the replay switches its timer off, so
    // a generous n does no harm.
    for (int i = 0; i < n && pane.Timer5.Enabled(); ++i) services.Advance(100);
  }

  bool up = (vcl::Application().Initialize(), true);
  rtl::TManualServices services;
  standin::TManualWaits pauses;
  // Declared after pauses and before the room and the client: the waits are installed before
  // either is built and removed before pauses is destroyed.
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TRoomStandIn room;
  standin::TTempFolder temp;
  TClientClass client;
  // The pane is built on client, so it must come after it and is destroyed first.
  TRecordPane pane{client};
  std::vector<std::string> books;
  std::vector<int32_t> replayFlags, strokes;
  int exits = 0;
};

}  // namespace

TEST_F(RecordPane, TheEditorMovesTheReplayAndHidesARangeOnlyWithRights) {
  JoinRoom();
  pane.ShowRecordTime(At(10, 15, 0));
  EXPECT_EQ(pane.Label_RecordTime->text().toStdString(), "10:15:00");
  Click(pane.Button_GetStart);
  EXPECT_EQ(pane.Edit_Start->text().toStdString(), "10:15:00");
  pane.Edit_End->setText("0:10");
  Click(pane.Button_PutStart);
  Click(pane.Button2);
  Click(pane.Button_Disable);
  Click(pane.Button_Enable);
  // A time of "00:00" is none: nothing is sent for it.
  pane.Edit_Start->setText("00:00");
  Click(pane.Button_PutStart);
  Click(pane.Button_Enable);
  std::vector<IM_Mivo_Message_Class> sent = Sent();
  // One message for each of the four clicks made with valid times; the two clicks after "00:00"
  // add none.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].GetValue("MAC"), "Scroll_Time");
  EXPECT_EQ(sent[0].GetValue("Scroll_Step"), rtl::DateTimeToStr(At(10, 15, 0)));
  EXPECT_EQ(sent[1].GetValue("Scroll_Step"), rtl::DateTimeToStr(At(0, 10, 0)));
  EXPECT_EQ(sent[2].GetValue("MAC"), "SetRecord_Visible");
  // The 1 comes from Button_Disable and the 0 in sent[3] from Button_Enable, whatever the field's
  // name suggests.
  EXPECT_EQ(sent[2].GetValue("Value_Visible"), "1");
  EXPECT_EQ(sent[2].GetValue("Value_Start"), rtl::DateToStr(kDay) + " " + rtl::TimeToStr(At(10, 15, 0)));
  // The edits hold only a clock time; the day comes from the recording time shown earlier. An end
  // of 00:10 before a start of 10:15 is sent as it stands.
  EXPECT_EQ(sent[2].GetValue("Value_End"), rtl::DateToStr(kDay) + " " + rtl::TimeToStr(At(0, 10, 0)));
  EXPECT_EQ(sent[3].GetValue("Value_Visible"), "0");

  // Hiding the panel gives up the rights: the buttons send nothing more.
  Click(pane.Button_Hide);
  EXPECT_EQ(client.RecordRightLevel, 0);
  EXPECT_TRUE(pane.Panel_edit->isHidden());
  // The edit still held "00:00", which sends nothing by itself. A valid time makes the missing
  // rights the only reason for silence.
  pane.Edit_Start->setText("10:20");
  Click(pane.Button_PutStart);
  Click(pane.Button_Disable);
  // Sent returns everything since the join, so an unchanged 4 means nothing new.
  EXPECT_EQ(Sent().size(), 4u);
}

TEST_F(RecordPane, ASavedRecordingReplaysAtItsPaceIntoTheCoreAndEnds) {
  pane.PlayLocalRecord(WriteRecording(3));
  EXPECT_EQ(pane.RecordClientTag, 1);
  Ticks(1);
  // The book state lets the recorded book through while the replay runs.
  EXPECT_EQ(books, std::vector<std::string>{"5"});
  EXPECT_EQ(replayFlags, std::vector<int32_t>{1});
  EXPECT_FALSE(pane.VekScrollbar_Local_Record->isHidden());
  // The strokes lie 0.3, 1.3 and 2.3 s after the book state. One tick reaches 0.1 s, six reach 0.6
  // s and sixteen reach 1.6 s, which lets through none, one and two of them.
  EXPECT_TRUE(strokes.empty());
  Ticks(5);
  EXPECT_EQ(strokes, std::vector<int32_t>{0});
  Ticks(10);
  EXPECT_EQ(strokes, (std::vector<int32_t>{0, 1}));
  Ticks(50);
  EXPECT_EQ(strokes, (std::vector<int32_t>{0, 1, 2}));
  // OnExit is reported once, although more ticks were allowed than the recording needs.
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(pane.Timer5.Enabled());
  EXPECT_EQ(pane.RecordClientTag, 0);
  EXPECT_EQ(client.IsRecord, 0);
  EXPECT_TRUE(pane.VekScrollbar_Local_Record->isHidden());
}

TEST_F(RecordPane, LettingGoOfTheBarGoesOnFromThatShareOfTheRecording) {
  pane.PlayLocalRecord(WriteRecording(2000));
  Ticks(2);
  QScrollBar* bar = pane.VekScrollbar_Local_Record;
  const int shown = bar->value();
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() - 2, bar->height() / 2));
  EXPECT_EQ(pane.LocalBarTag, 2);
  // Stands for the drag: the value changes while the button is still held.
  bar->setValue(50);
  Ticks(3);
  // Held, the bar stays where the user has it.
  EXPECT_EQ(bar->value(), 50);
  // The replay's own value differed from 50, so a bar that followed the replay would have been
  // noticed.
  EXPECT_NE(shown, 50);
  // Emptied before the release, so that the first stroke seen below comes from the new position.
  strokes.clear();
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
  EXPECT_EQ(pane.LocalBarTag, 0);
  const TLocalReplay* replay = pane.LocalReplay();
  // Records already read for the old position must be dropped, or they would still play after the
  // jump.
  EXPECT_EQ(replay->Pending(), 0u);
  // The bar's value is a percentage of the file's bytes. It is read again here because the release
  // itself may have changed it.
  EXPECT_EQ(replay->ReadPosition(), replay->FileSize() * bar->value() / 100);
  Ticks(1);
  ASSERT_FALSE(strokes.empty());
  // Half of 2000 strokes is about 1000. The jump goes by bytes and not by stroke number, hence the
  // tolerance of 40.
  EXPECT_NEAR(strokes.front(), 1000, 40);
}

TEST(RecordPaneRules, ClockTextsAndRecordPageRedirects) {
  struct TimeCase {
    const char* text;
    rtl::TDateTime time;
  } times[] = {{"00:00", 0}, {"0:10", rtl::EncodeTime(0, 10, 0, 0)}, {"10:15:30", rtl::EncodeTime(10, 15, 30, 0)},
               {"25:00", 0}, {"ab:10", 0}, {"10", 0}};
  // Text that is no valid clock time gives 0, the same as "00:00", so a caller cannot tell the two
  // apart.
  for (const TimeCase& c : times) EXPECT_DOUBLE_EQ(ClockTextTime(c.text), c.time) << c.text;

  standin::TTempFolder temp;
  const std::string saved = temp.Path() + "/page.mht";
  // The file must exist before the cases run: one of them names this page, which lies outside the
  // course folder.
  rtl::WriteFileBytes(saved, "page");
  const std::string error = "file:///prog/lib/error.html";
  struct PageCase {
    std::string title, url, target;
  } pages[] = {
      {"Mivo class", "http://site.example/x.htm", ""},
      {"", "http://site.example/x.htm", ""},
      {"Course", "file:///D:/Course/Unit1/index.mht", ""},
      {"Course", saved, ""},
      {"Other", "http://site.example/x.htm", error + "?ReUrl=http://site.example/x.htm"},
      {"Error", error + "?ReUrl=http://site.example/x.htm", ""},
  };
  // Only the page titled "Other" is redirected. "D:/Course" matches "d:/course/" without regard to
  // case, and the error page is left alone, since redirecting it would lead back to itself.
  for (const PageCase& c : pages)
    EXPECT_EQ(RecordPageRedirect(c.title, c.url, "d:/course/", error), c.target) << c.title << " " << c.url;
}
