// A class to join with the real program:
// "vizu_classroom_standins [--no-teacher] FILE [BOOK_FOLDER]" starts the messaging
// stand-ins (login server, relays, room server), the room and user web services with
// the site's log-in reply, a file host with the default book's list and lesson (from
// BOOK_FOLDER, the program's lib folder by default) and the room's teaching plan of
// two board pages; writes FILE as an endpoints file naming them
// (VIZU_ENDPOINTS=FILE); and plays the teacher: a client core on podium 1 of room 5
// that shares the default lesson, puts the plan's first page on the board and every
// 20 seconds says a sentence (espeak-ng), writes it in the chat and draws a stroke.
// With --no-teacher nobody plays the teacher: a real program logs in as the teacher
// and leads the class. It serves until its standard input ends; a line of it can take
// the login or the room server away and bring it back (below).
//
// Accounts (password "1234"): 1001 teacher (the stand-in's own unless --no-teacher),
// 1002 learner1, 1003 learner2.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonState.h"
#include "foundation/BookWavList.h"
#include "classcore/ClientClass.h"
#include "classcore/RoomSession.h"
#include "classlogic/Avatars.h"
#include "classlogic/BoardRecords.h"
#include "classtesting/RoomWebStandIn.h"
#include "classtesting/SiteLogIn.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Timer.h"
#include "testing/SpokenVoice.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/RoomStandIn.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

constexpr int32_t kRoom = 5;
// Two rooms more that refuse an entry: one asks for its password, one is full.
constexpr int32_t kLockedRoom = 6, kFullRoom = 7;
constexpr const char* kRoomPassword = "open6";
constexpr int32_t kTeacher = 1001;
constexpr const char* kPassword = "1234";
constexpr int kSentenceEveryMs = 20000;
constexpr int kVoiceBlockMs = 40;
// The default book's list as the site names it; its id is the one inside the file.
constexpr const char* kListPath = "/Mivo_ForProduct/MivoBookList/DefaultList.mivo";
const std::string kMediaPath = "/Mivo_ForProduct/MivoMediaFile/";

const char* const kSentences[] = {
    "Good morning, class. Please open your books.",
    "Listen to the first sentence, then read it after me.",
    "Well done. Now let us look at the new words.",
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The class's log lines are GBK inside; the terminal reads UTF-8.
class TTerminalLog : public rtl::ILogSink {
 public:
  void Write(const std::string& line) override { std::fprintf(stderr, "%s\n", rtl::GbkToUtf8(line).c_str()); }
};

// One of the site's pages: a title, a heading and a paragraph of HTML.
standin::TReply SitePage(const std::string& title, const std::string& heading, const std::string& paragraph) {
  standin::TReply reply = standin::TextReply("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                                             "</title></head><body style=\"font-family:sans-serif\"><h3>" +
                                             heading + "</h3><p>" + paragraph + "</p></body></html>");
  reply.Headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  return reply;
}

// The site's classroom page (the class panel's page): the rooms as the product links
// them, so a click goes to the program's link dispatcher, which enters the room. Each
// room on a line of its own.
standin::TReply RoomPage(const standin::TRoomWebStandIn& web) {
  auto link = [&web](int32_t room, const std::string& what) {
    const std::string url = web.RoomUrl(room);
    return "<a id=\"room" + std::to_string(room) + "\" href=\"mivo://" + url.substr(url.find("://") + 3) + "\">Room " +
           std::to_string(room) + "</a> (" + what + ")";
  };
  return SitePage("mivo classroom", "Classrooms",
                  link(kRoom, "teacher on podium 1") + "<br><br>" + link(kLockedRoom, "with a password") + "<br><br>" +
                      link(kFullRoom, "full"));
}

// The site's home page, where a learner lands after log-in and after leaving a room:
// the way to the classrooms.
standin::TReply HomePage(const std::string& classrooms) {
  return SitePage("mivo home", "Home", "<a id=\"classrooms\" href=\"" + classrooms + "\">Classrooms</a>");
}

std::string BoardPagePath(int page) { return "/Board/page" + std::to_string(page) + ".jpg"; }

// The room's teaching plan as the site serves it: the teaching plan panel's page
// (resources of the room) links the plan, whose lines name its pages' pictures.
// Each page shows its number large on a ground of its own colour.
void ServeTeachingPlan(standin::TStandInServer& web, const std::string& baseUrl) {
  const QColor grounds[] = {QColor(250, 246, 220), QColor(222, 238, 250)};
  std::string plan = "0\r\n";
  for (int page = 1; page <= 2; ++page) {
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(grounds[page - 1]);
    QPainter paint(&picture);
    paint.setPen(QColor(40, 60, 140));
    QFont font = paint.font();
    font.setPixelSize(64);
    paint.setFont(font);
    paint.drawText(QRect(0, 60, 800, 100), Qt::AlignCenter, QStringLiteral("Page %1").arg(page));
    paint.setPen(QColor(200, 210, 230));
    for (int y = 240; y < 580; y += 40) paint.drawLine(40, y, 760, y);
    paint.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 90);
    const std::string path = BoardPagePath(page);
    web.On(path, standin::TextReply(jpeg.toStdString()));
    plan += baseUrl + path + "\r\n";
  }
  web.On("/Board/plan1.txt", standin::TextReply(plan));
  standin::TReply resources = standin::TextReply(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>resources</title></head>"
      "<body style=\"font-family:sans-serif\"><h3>Teaching plans</h3>"
      "<p><a id=\"plan1\" href=\"resource.jsp?WorkAction=result&amp;Url=" + baseUrl +
      "/Board/plan1.txt\">Plan 1</a> (two pages)</p></body></html>");
  resources.Headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  web.On("/room/resource.jsp", resources);
}

// The teacher of the class: a client core on podium 1.
class TTeacher {
 public:
  TTeacher(const std::string& baseUrl, std::string roomUrl, TBookState lesson)
      : roomUrl_(std::move(roomUrl)), boardPageUrl_(baseUrl + BoardPagePath(1)), lesson_(std::move(lesson)) {
    client_.Endpoints.UserServiceUrl = baseUrl;
    client_.Endpoints.ChatServiceUrl = baseUrl;
    client_.ResetSession();
    client_.OwnUser.UserId = kTeacher;
    client_.UserName = "teacher";
    client_.Password = kPassword;
    // Its voice comes from the sentences below, not from a microphone.
    client_.OnOpenInput = [](int32_t) { return true; };
    client_.OnStatusText = [](TClientClass*, const std::string& text) {
      std::fprintf(stderr, "teacher: %s\n", rtl::GbkToUtf8(text).c_str());
    };
    step_.SetInterval(500);
    step_.SetOnTimer([this](rtl::TTimer*) { Step(); });
    step_.SetEnabled(true);
    voice_.SetInterval(kVoiceBlockMs);
    voice_.SetOnTimer([this](rtl::TTimer*) { SpeakBlock(); });
    client_.LogIn();
  }

 private:
  // One step a tick: log-in, room, podium, then the lesson; a sentence every 20 s.
  void Step() {
    switch (stage_) {
      case 0:
        if (client_.LoginState != 2 || client_.RoomListBusy) return;
        client_.EnterRoomUrl(roomUrl_);
        stage_ = 1;
        return;
      case 1:
        if (!client_.RoomSession || client_.OwnUser.GroupId != kRoom) return;
        client_.SendRoomCommand("UserSelf_Up", 0, 1);
        stage_ = 2;
        return;
      case 2:
        if (!client_.Video.IsSelfSpeaker(1)) return;
        client_.RoomSession->SendBookState(lesson_.BookID, lesson_.BookFileName, 0, 0, lesson_.ListFileName,
                                           lesson_.ListFileID, 0);
        // On the board, as a teacher who draws has it: the plan's first page, so a
        // learner who comes later sees the page and the strokes on it.
        client_.RoomSession->SendBookPage(2, 1, "", boardPageUrl_);
        std::printf("teacher on podium 1 of room %d, sharing lesson %d\n", kRoom, lesson_.BookID);
        std::fflush(stdout);
        stage_ = 3;
        sinceSentence_ = kSentenceEveryMs;
        [[fallthrough]];
      default:
        sinceSentence_ += 500;
        if (sinceSentence_ >= kSentenceEveryMs) {
          sinceSentence_ = 0;
          Teach();
        }
    }
  }

  void Teach() {
    const std::string text = kSentences[sentence_++ % std::size(kSentences)];
    client_.SendChatText(0, text.data(), static_cast<int32_t>(text.size()), 0);
    // A stroke across the board, a little lower each time.
    const int16_t y = static_cast<int16_t>(40 + (sentence_ % 10) * 30);
    const std::vector<TBoardOp> stroke = {{1, kBoardPenDown, rtl::Now(), 60, y, 0xFF},
                                          {1, kBoardLine, rtl::Now(), 400, y, 0xFF},
                                          {1, kBoardPenUp, rtl::Now(), 400, y, 0}};
    for (const std::string& packet : BuildBoardPackets(800, stroke))
      client_.SendRoomData(128, packet.data(), static_cast<int32_t>(packet.size()));
    spoken_ = standin::spoken::Sentence(text, "/tmp");
    spokenAt_ = 0;
    if (spoken_.empty()) std::fprintf(stderr, "teacher: espeak-ng or sox failed; the sentence is not heard\n");
    voice_.SetEnabled(!spoken_.empty());
  }

  // The sentence in real time, a block at a time.
  void SpeakBlock() {
    const size_t block = standin::spoken::kRate * kVoiceBlockMs / 1000;
    const size_t n = std::min(block, spoken_.size() - spokenAt_);
    client_.Video.SendOwnAudio(reinterpret_cast<const uint8_t*>(spoken_.data() + spokenAt_), static_cast<int32_t>(n * 2));
    spokenAt_ += n;
    if (spokenAt_ >= spoken_.size()) voice_.SetEnabled(false);
  }

  TClientClass client_;
  std::string roomUrl_, boardPageUrl_;
  TBookState lesson_;
  rtl::TTimer step_, voice_;
  int stage_ = 0;
  int sinceSentence_ = 0;
  size_t sentence_ = 0;
  std::vector<int16_t> spoken_;
  size_t spokenAt_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool withTeacher = args.empty() || args[0] != "--no-teacher";
  if (!withTeacher) args.erase(args.begin());
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: vizu_classroom_standins [--no-teacher] ENDPOINTS_FILE [BOOK_FOLDER]\n");
    return 2;
  }
  vcl::Application().Initialize(argc, argv);
  TTerminalLog terminal;
  rtl::TInstallScope<rtl::ILogSink> logScope{terminal};
  const std::string books = args.size() == 2 ? args[1] + "/" : rtl::ExecutableFolder() + "lib/";
  // The site's list of the default book: the bundled list's header with a row for
  // each lesson of the book, whose package the file host serves.
  const std::string bookFile = books + "Default.mivo";
  const std::string book = ReadFile(bookFile);
  TOpenBookList& parsed = BookListState().OpenBookList;
  bool binary = false;
  InitLessonDirectory();
  BookWavState().WavFileNames.Add(bookFile);
  if (book.empty() || !ParseBookList(ReadFile(books + "DefaultList.mivo"), parsed, binary) ||
      !ReadBookDirectory(BookWavState().WavFileNames.Count - 1) || LessonState().BokInfos->Count < 1) {
    std::fprintf(stderr, "vizu_classroom_standins: no default book in %s\n", books.c_str());
    return 1;
  }
  parsed.Records.clear();
  for (int32_t i = 1; i <= LessonState().BokInfos->Count; ++i) {
    TBookListRecord record;
    record.BookId = LessonState().BokInfos->GetLesson(i).LessonId;
    record.Name = "Lesson " + std::to_string(i);
    record.Version = 46000;
    record.FileSize = static_cast<int32_t>(book.size() / 1024);
    record.FileName = "Default.mivo";
    parsed.Records.push_back(record);
  }
  const std::string listFile = "/tmp/vizu-classroom-list-" + std::to_string(::getpid()) + ".mivo";
  const bool written = WriteBookListFile(listFile);
  const std::string list = ReadFile(listFile);
  std::remove(listFile.c_str());
  if (!written || list.empty()) return 1;
  // The teacher shares the book's first lesson.
  const TBookListRecord& first = parsed.Records[0];

  standin::TMessagingStandIns servers;
  standin::TRoomWebStandIn web(&servers.Login);
  standin::TRoomStandIn room;
  std::vector<standin::TAccount> accounts = {standin::NamedAccount(kTeacher, "teacher", 8, kPassword),
                                             standin::NamedAccount(1002, "learner1", 1, kPassword),
                                             standin::NamedAccount(1003, "learner2", 1, kPassword)};
  // Each has a picture, as the title bar and the users' list show them.
  accounts[0].Record.IconId = AvatarCode("ml03");
  accounts[1].Record.IconId = AvatarCode("wq07");
  accounts[2].Record.IconId = AvatarCode("ml05");
  for (const standin::TAccount& a : accounts) {
    servers.Login.AddAccount(a);
    room.SetUserName(a.Record.UserId, a.Record.UserName);
  }
  standin::TRoom r;
  r.Id = kRoom;
  r.Kind = 1;  // live voice on the podiums
  r.Name = "Room 5";
  r.GroupPort = room.Port();
  // Each user's rights in the room are his account's: the teacher leads the lesson
  // from podium 1, the learners are students.
  for (const standin::TAccount& a : accounts) r.Rights[a.Record.UserId] = a.Record.Level;
  r.RightLevel = 1;
  r.Members = {1001, 1002, 1003};
  web.AddRoom(r);
  standin::TRoom locked = r, full = r;
  locked.Id = kLockedRoom;
  locked.Name = "Room 6";
  locked.Password = kRoomPassword;
  full.Id = kFullRoom;
  full.Name = "Room 7";
  full.Seats = 0;
  web.AddRoom(locked);
  web.AddRoom(full);
  web.SetTeachers({kTeacher});
  standin::TSiteLogIn site(web.Server());
  for (const standin::TAccount& a : accounts) site.AddAccount(a);
  web.Server().On(kListPath, standin::TextReply(list));
  // A teacher's room session names the list it shares in the file service's list
  // folder by the name of the teacher's own copy: the book folder's lists are there.
  for (const auto& entry : std::filesystem::directory_iterator(books)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".mivo") continue;
    const std::string content = ReadFile(entry.path().string());
    TOpenBookList any;
    bool isBinary = false;
    if (!ParseBookList(content, any, isBinary)) continue;
    // The site's copy of the book's own list names the book's lessons, as the list
    // served above does; the program's bundled copy holds only its header.
    const bool bookList = any.Header.ListId == parsed.Header.ListId;
    web.Server().On("/Mivo_ForProduct/MivoListFile/" + entry.path().filename().string(),
                    standin::TextReply(bookList ? list : content));
  }
  web.Server().On("/Room/", RoomPage(web));
  web.Server().On("/Home/", HomePage(web.BaseUrl() + "/Room/"));
  web.Server().On(kMediaPath + first.FileName, standin::TextReply(book));
  ServeTeachingPlan(web.Server(), web.BaseUrl());

  // Whole or not at all: a reader that sees the file sees all of it.
  const std::string file = args[0], part = file + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    out << "# the stand-in class of vizu_classroom_standins\n"
        << "UserServiceRootUrl=" << web.BaseUrl() << "\n"
        << "ClientServiceUrl=" << web.BaseUrl() << "/\n"
        << "ChatServiceUrl=" << web.BaseUrl() << "\n"
        << "FileServiceRootUrl=" << web.BaseUrl() << "\n"
        << "MediaMirrorRootUrl=" << web.BaseUrl() << "\n"
        << "LoginServerHost=127.0.0.1\n";
    if (!out) return 1;
  }
  if (std::rename(part.c_str(), file.c_str()) != 0) return 1;

  TBookState lesson;
  lesson.BookID = first.BookId;
  lesson.BookFileName = first.FileName;
  lesson.ListFileName = web.BaseUrl() + kListPath;
  lesson.ListFileID = parsed.Header.ListId;
  std::unique_ptr<TTeacher> teacher;
  if (withTeacher) teacher = std::make_unique<TTeacher>(web.BaseUrl(), web.RoomUrl(kRoom), lesson);
  std::printf("class at %s, room %d (%s); accounts %slearner1 and learner2, password %s; room %d asks for the "
              "password %s, room %d is full\n",
              web.BaseUrl().c_str(), kRoom, web.RoomUrl(kRoom).c_str(), withTeacher ? "" : "teacher, ", kPassword,
              kLockedRoom, kRoomPassword, kFullRoom);
  std::fflush(stdout);

  // The class ends with the input; its lines take a server away and bring it back, as
  // a class meets it: "service away", "service back" (the login server), "room away",
  // "room back" (the room server). Each is done on the main thread, in order.
  std::thread input([&servers, &room] {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::function<void()> act;
      if (line == "service away") act = [&servers] { servers.Login.GoAway(); };
      else if (line == "service back") act = [&servers] { servers.Login.ComeBack(); };
      else if (line == "room away") act = [&room] { room.GoAway(); };
      else if (line == "room back") act = [&room] { room.ComeBack(); };
      if (!act) continue;
      rtl::CallAfter([act, line] {
        act();
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      });
    }
    rtl::CallAfter([] { vcl::Application().Terminate(); });
  });
  const int code = vcl::Application().Run();
  input.join();
  return code;
}
