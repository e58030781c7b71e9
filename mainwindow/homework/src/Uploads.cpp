// The learner's recordings sent to the file service: the upload panel's table, its
// composing and listening, and the one upload the window's parts share.
#include <QLabel>
#include <QPalette>

#include <algorithm>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "book/UploadGrid.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/SkinPictures.h"
#include "foundation/SystemMsg.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/UploadPanel.h"
#include "study/RecordingUploads.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

// Composes one of the lesson's recordings into an MP3, plays it back or posts it to the service,
// and reports the result. The chosen row travels in DrawGrid_Upload's Tag: a grid click or the
// opening of the panel sets it, and the listen and upload buttons read it. Both buttons go through
// ComposeLessonMp3, and the upload then passes to StartRecordingUpload, whose thread ends in
// UploadDone. Mp3Converting and UploadBusy keep these steps from overlapping, so each click
// handler tests them before it starts anything.
constexpr size_t kUserNameLimit = 100;

// Looked up at each call, so it follows the current lesson index. A lesson must be open:
// UploadContentType asks LessonIsOpen first and sends 0 as the lesson id without one.
TLessonRecord& Lesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

// The program's table: four columns alike.
constexpr TUploadGridShape kUploadGrid{{80, 80, 80, 80}, 26};

// A part's file name is a quoted header value: it cannot carry quotes or line breaks.
std::string PartFileName(std::string name) {
  std::erase_if(name, [](char c) { return c == '"' || c == '\r' || c == '\n'; });
  return name;
}

}  // namespace

TUploadPanel::TUploadPanel(QWidget& panel, QLabel& label, IUploadWindow& window, QWidget& after6, QWidget& after7,
                           QWidget& after8)
    : Panel_Upload(&panel), Label_Upload(&label), window_(window) {
  const int w = Panel_Upload->width();
  Panel_Upload->setAutoFillBackground(true);
  QPalette palette = Panel_Upload->palette();
  palette.setColor(QPalette::Window, QColor(0xF4F4F4));
  Panel_Upload->setPalette(palette);
  DrawGrid_Upload = new vcl::TPaintBox(Panel_Upload);
  DrawGrid_Upload->setObjectName(QStringLiteral("DrawGrid_Upload"));
  DrawGrid_Upload->setGeometry((w - kUploadGrid.Width()) / 2, 10, kUploadGrid.Width() + 1, kUploadGrid.Height() + 1);
  DrawGrid_Upload->OnPaint = [this](QObject*) { DrawGrid_UploadPaint(); };
  DrawGrid_Upload->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    int col = 0, row = 0;
    if (b == Qt::LeftButton && UploadGridCellAt(kUploadGrid, x, y, col, row)) DrawGrid_UploadSelectCell(col, row);
  };
  DrawGrid_Upload->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    DrawGrid_UploadMouseMove(x, y);
  };
  // The buttons are 34 high, so a top 44 above the panel's bottom edge leaves 10 pixels below
  // them. Their lefts of 10, 95, 180 and 265 at a width of 80 leave gaps of 5.
  const int buttonsTop = Panel_Upload->height() - 44;
  auto button = [&](TVekButton*& b, const char* name, const char* caption, int left) {
    b = new TVekButton(Panel_Upload);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(left, buttonsTop, 80, 34);
    LoadVekButtonFaces(*b, "button_white");
    b->SetCaption(rtl::Gbk(caption));
    b->SetShowCaption(true);
    KeepCaptionCentred(b);
  };
  button(VekButton_UploadTest, "VekButton_UploadTest", "试听", 10);
  button(VekButton_UploadOK, "VekButton_UploadOK", "上传", 95);
  button(VekButton_UploadCancel, "VekButton_UploadCancel", "取消", 180);
  button(VekButton_Uploadexit, "VekButton_Uploadexit", "关闭", 265);
  Label_Uploadleft = new QLabel(Panel_Upload);
  Label_Uploadleft->setObjectName(QStringLiteral("Label_Uploadleft"));
  Label_Uploadleft->setGeometry(10, buttonsTop - 22, w - 20, 18);
  Label_Uploadleft->setText(vcl::ToQString(rtl::Gbk("正在上传，请稍候。")));
  Label_Uploadleft->hide();
  VekButton_UploadTest->OnClick = [this](QObject*) { VekButton_UploadTestClick(); };
  VekButton_UploadOK->OnClick = [this](QObject*) { VekButton_UploadOKClick(); };
  // Cancel and close do the same thing: neither aborts an upload under way.
  for (TVekButton* close : {VekButton_Uploadexit, VekButton_UploadCancel})
    close->OnClick = [this](QObject*) { VekButton_UploadexitClick(); };

  // Each whole-lesson mode ends its row of run buttons with one that sends the run.
  for (auto [update, after, name] : {std::tuple{&Vek_Update_6, &after6, "Vek_Update_6"},
                                     std::tuple{&Vek_Update_7, &after7, "Vek_Update_7"},
                                     std::tuple{&Vek_Update_8, &after8, "Vek_Update_8"}}) {
    *update = new TVekButton(after->parentWidget());
    (*update)->setObjectName(QString::fromUtf8(name));
    (*update)->setGeometry(after->x() + after->width() + 6, after->y(), after->width(), after->height());
    LoadVekButtonFaces(**update, "button_white");
    (*update)->SetCaption(rtl::Gbk("上传"));
    (*update)->SetShowCaption(true);
    KeepCaptionCentred(*update);
    (*update)->OnClick = [this](QObject*) { Vek_Update_6Click(); };
  }
}

// Once alive_ is gone, an upload that ends later finds its weak pointer empty and leaves the
// destroyed panel alone.
TUploadPanel::~TUploadPanel() = default;

// The one test of whether a row can be used: painting, the hand cursor, grid clicks and both
// buttons ask it, so what looks clickable is what works.
bool TUploadPanel::RecordingComplete(int Row) {
  return UploadRowReady(Row, [](int32_t segment) { return RecordingExists(segment); });
}

// ---- the panel ----

void TUploadPanel::Vek_Update_6Click() { VekButton_UploadClick(); }

void TUploadPanel::VekButton_UploadClick() {
  window_.StopModeTimers();
  auto& s = StudyState();
  s.PlayingFlag = false;
  window_.NotePlayStopped();
  // State 10 makes the hub's HubRecordDone return before its mode switch, so a late end of a take
  // neither plays the recording nor moves the round on. The hub's rounds for modes 2, 6, 7 and 8
  // have no step for it either.
  SetPlayState(10);
  StopAllPlayback();
  StopRecordingPlayback();
  s.PlayingFlag = false;
  if (s.StudyMode >= 1 && s.StudyMode <= 8) window_.RefreshModeButtons(s.StudyMode);
  ShowUploadPanel();
}

void TUploadPanel::ShowUploadPanel() {
  // Without an active account the login panel comes up instead. The request is not remembered
  // here, so the learner has to ask for the upload again.
  if (!window_.AccountActive()) {
    if (StudyState().DebugMode) rtl::Log("show_5");
    window_.ShowLoginPanel(true);
    return;
  }
  // Zero means no row is chosen. The upload button does nothing until a grid click on a complete
  // row stores 1 to 3.
  DrawGrid_Upload->Tag = 0;
  Panel_Upload->show();
  Panel_Upload->raise();
  DrawGrid_Upload->update();
}

void TUploadPanel::VekButton_UploadexitClick() {
  // Only listening stops here. A running upload goes on behind the hidden panel, and UploadDone
  // still reports its result.
  if (XaudioPlayerThread && XaudioPlayerThread->XaudioPlayer1) XaudioPlayerThread->XaudioPlayer1->Stop();
  Panel_Upload->hide();
  Panel_Upload->lower();
}

void TUploadPanel::DrawGrid_UploadPaint() {
  PaintUploadGrid(DrawGrid_Upload->Canvas(), kUploadGrid, UploadSongLesson(), [this](int row) { return RecordingComplete(row); },
                  VekButton_UploadTest->PictureUp(), VekButton_UploadOK->PictureOn());
}

void TUploadPanel::DrawGrid_UploadSelectCell(int Col, int Row) {
  if (Row < 1 || Row > 3 || !RecordingComplete(Row)) return;
  // Stored before the clicks below, because both button handlers take their row from Tag. A click
  // in column 0 or 1 only chooses the row for the buttons under the grid.
  DrawGrid_Upload->Tag = Row;
  if (Col == 2) VekButton_UploadTest->Click();
  else if (Col == 3) VekButton_UploadOK->Click();
}

void TUploadPanel::DrawGrid_UploadMouseMove(int X, int Y) {
  int col = 0, row = 0;
  // Only the cells from column 2 on act as buttons, and row 0 never does. The recordings are
  // looked up only over such a cell, not at each mouse move.
  const bool button = UploadGridCellAt(kUploadGrid, X, Y, col, row) && col >= 2 && row >= 1;
  DrawGrid_Upload->setCursor(button && RecordingComplete(row) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// On success Label_Upload is left showing, and the caller must hide it or give it a new text. On
// failure the partial file is already deleted.
bool TUploadPanel::ComposeLessonMp3(int Row, const std::string& File) {
  Label_Upload->setText(vcl::ToQString(rtl::Gbk("正在合成声音，请稍候。")));
  Label_Upload->show();
  if (XaudioPlayerThread && XaudioPlayerThread->XaudioPlayer1) {
    // The player may still have listen.mp3 open from an earlier listen, the very file a new listen
    // writes again.
    XaudioPlayerThread->XaudioPlayer1->Stop();
    XaudioPlayerThread->XaudioPlayer1->InputClose();
  }
  // Set before ProcessMessages, which lets waiting clicks through: both button handlers return at
  // once while it is set. The message pass also gets the label painted before the encoding starts.
  Mp3Converting = true;
  rtl::ProcessMessages();
  const bool composed = XaudioPlayerThread && XaudioPlayerThread->EncodeLessonToMp3(File, Row + 1);
  Mp3Converting = false;
  if (composed) return true;
  // A file cut short is neither played nor sent.
  rtl::Log("the lesson recording could not be composed into " + File);
  rtl::DeleteFile(File);
  return false;
}

void TUploadPanel::VekButton_UploadTestClick() {
  if (Mp3Converting) return;
  if (UploadBusy) {
    ChiShowMessage(rtl::Gbk("上传通道占用中。"));
    return;
  }
  const int row = static_cast<int>(DrawGrid_Upload->Tag);
  if (!RecordingComplete(row)) return;
  // The one file to listen to: no upload ever reads it.
  const std::string file = ProgramState().DataRoot() + "temp/listen.mp3";
  const bool composed = ComposeLessonMp3(row, file);
  // Hidden before the result is looked at, so the label goes away after a failure too.
  Label_Upload->hide();
  if (!composed || !XaudioPlayerThread || !XaudioPlayerThread->XaudioPlayer1) return;
  TXaudioPlayer& player = *XaudioPlayerThread->XaudioPlayer1;
  player.OutputClose();
  if (!player.InputOpen(file) || !player.OutputOpen("") || !player.Play()) rtl::Log(file + " cannot be played");
}

void TUploadPanel::VekButton_UploadOKClick() {
  if (Mp3Converting) return;
  if (UploadBusy) {
    ChiShowMessage(rtl::Gbk("上传通道占用中。"));
    return;
  }
  const int row = static_cast<int>(DrawGrid_Upload->Tag);
  // The row indexes RecordingUploaded as row - 1, so 0 must be turned away before the lookup.
  if (row < 1 || row > 3) return;
  auto& uploaded = StudyState().RecordingUploaded[static_cast<size_t>(row - 1)];
  if (uploaded) {
    ChiShowMessage(rtl::Gbk("本声音已经上传过了。\r\n如果您想重新上传，请把本内容再完整录制一遍。"));
    return;
  }
  if (!RecordingComplete(row)) return;
  const std::string file = NewUploadFile();
  // A recording that could not be composed is not sent.
  bool started = ComposeLessonMp3(row, file);
  if (started) {
    Label_Upload->setText(vcl::ToQString(rtl::Gbk("正在上传，请稍候。")));
    // Section and row share one number: section 3, row 2 gives 3 * 10 + 2 + 1 = 33.
    const std::string section = std::to_string(StudyState().ShownSection * 10 + row + 1);
    // The limit counts bytes and includes the dot, so a name of up to 99 bytes keeps its dot. User
    // ann with lesson 57 and section 33 gives ann.57_33.mp3.
    const std::string user = (ProgramState().LoginAccount.UserName + ".").substr(0, kUserNameLimit);
    const std::string fileName = user + std::to_string(Lesson().LessonId) + "_" + section + ".mp3";
    // Marked only once the service has it: a failed upload may be tried again.
    started = StartRecordingUpload(file, UploadContentType(section), fileName, true, [row](bool ok) {
      if (ok) StudyState().RecordingUploaded[static_cast<size_t>(row - 1)] = 1;
    });
  }
  // Reached both when composing failed and when the finished file could not be opened. After a
  // successful start the label stays until UploadDone hides it.
  if (!started) {
    Label_Upload->hide();
    ChiShowMessage(rtl::Gbk("无法打开临时文件，上传失败，请重试。"));
  }
}

// ---- the one upload ----

std::string TUploadPanel::NewUploadFile() {
  const std::string folder = ProgramState().DataRoot() + "temp";
  rtl::ForceDirectories(folder);
  // Each upload gets a new number because the previous file is deleted late, through CallAfter.
  // With one fixed name that deletion could hit the next recording.
  return folder + "/upload" + std::to_string(++uploadFileNumber_) + ".mp3";
}

std::string TUploadPanel::UploadContentType(const std::string& Tail) const {
  // The parts are joined by dots in the order name, user id, Code, CpuId, lesson id, Tail.
  // StartRecordingUpload percent-encodes the result for the address.
  const TLoginAccountRecord& a = ProgramState().LoginAccount;
  return (a.UserName + ".").substr(0, kUserNameLimit) + std::to_string(a.UserID) + "." + a.Code + "." + a.CpuId +
         "." + std::to_string(LessonIsOpen() ? Lesson().LessonId : 0) + "." + Tail;
}

// Takes over Mp3File: it is deleted here if it cannot be opened, otherwise after the upload ends.
// Callers check UploadBusy first, since there is room for only one callback and one file name.
// When this returns false, Then is never called.
bool TUploadPanel::StartRecordingUpload(const std::string& Mp3File, const std::string& ContentType,
                                  const std::string& FileName, bool FromPanel, std::function<void(bool ok)> Then) {
  auto file = rtl::TFileStream::TryOpen(Mp3File, rtl::TFileMode::OpenRead);
  if (!file) {
    rtl::DeleteFile(Mp3File);
    return false;
  }
  const auto& urls = BookListState().OpenBookList.ServiceUrls;
  const std::string address = urls.Count() > 0 ? urls[0] : DefaultServiceUrls()[0];
  uploadThen_ = std::move(Then);
  uploadFile_ = Mp3File;
  uploadFromPanel_ = FromPanel;
  // The thread can outlast the panel, so its callback holds a weak pointer and checks it before
  // using this.
  std::weak_ptr<bool> alive = alive_;
  auto* thread = new TUpLoadHttpThread(
      address + "?ContentType=" + PercentEncode(ContentType), std::move(file),
      [this, alive](THttpThread* sender) {
        if (alive.lock()) UploadDone(sender);
      },
      "audio/mp3", PartFileName(FileName));
  Label_Uploadleft->show();
  // Set before Start, so the state UploadDone clears is in place however soon the thread ends.
  UploadBusy = true;
  thread->Start();
  return true;
}

void TUploadPanel::UploadDone(THttpThread* Sender) {
  // The cast holds because StartRecordingUpload hands this callback only to a TUpLoadHttpThread.
  auto* thread = static_cast<TUpLoadHttpThread*>(Sender);
  Label_Upload->hide();
  Label_Uploadleft->hide();
  UploadBusy = false;
  // A good status alone is not enough: any reply text other than exactly OK counts as a failure.
  const bool ok = thread->Status == hsOK && thread->ReplyText == "OK";
  if (ok) {
    window_.ShowRecordState(rtl::Gbk("上传完成"));
    if (uploadFromPanel_) ChiShowMessage(rtl::Gbk("上传成功。"));
  } else {
    const std::string failed = rtl::Gbk("上传失败。请检查您的网络连接。");
    ChiShowMessage(failed);
    // Clears the marks of all rows, not just the one sent: if row 1 went through and row 2 then
    // fails, both can be sent again.
    StudyState().RecordingUploaded = {};
    window_.ShowRecordState(failed);
  }
  // The stream is the thread's; the file goes once the thread has let go of it.
  const std::string file = uploadFile_;
  // The name is captured by value, so the delayed deletion needs neither the panel nor
  // uploadFile_, which the next upload overwrites.
  rtl::CallAfter([file] { rtl::DeleteFile(file); });
  // Moved out and cleared before the call, so a callback that starts another upload can store its
  // own without losing it here.
  auto then = std::move(uploadThen_);
  uploadThen_ = nullptr;
  if (then) then(ok);
}

}  // namespace vizu
