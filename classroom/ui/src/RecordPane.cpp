/*
 * Runs the recording side of a class: a clock with an editor that restores or blocks spans of the
 * recording, a browser for the record page, and the replay of a local file. The editor joins a
 * typed clock time to the day kept from the last ShowRecordTime, and sends only while MayEdit
 * holds. An attached browser reports titles and finished loads, which decide whether it is sent to
 * the error page. PlayLocalRecord starts the timer whose ticks pass replayed messages to the
 * client as room commands, until the replay stops.
 */
#include "classui/RecordPane.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <sstream>
#include <vector>

#include "classcore/ClientClass.h"
#include "classcore/RoomTrsClient.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "web/WebBrowser.h"

namespace vizu {

namespace {

constexpr int kReplayTickMs = 100;
constexpr int32_t kEditRightLevel = 7;
constexpr int kRecordPageStep = 20;

QPushButton* MakeButton(const char* Caption, QWidget* Parent) { return new QPushButton(QString::fromUtf8(Caption), Parent); }

}  // namespace

// Reads "h:m" or "h:m:s" as a fraction of a day: "08:30" gives 8.5 / 24, about 0.354. Unreadable
// or out-of-range text gives 0, the same as midnight, so callers take "00:00", the edit fields'
// starting text, as no time.
rtl::TDateTime ClockTextTime(const std::string& Text) {
  std::vector<std::string> parts;
  std::stringstream text(rtl::Trim(Text));
  for (std::string part; std::getline(text, part, ':');) parts.push_back(part);
  if (parts.size() < 2 || parts.size() > 3) return 0;
  int32_t values[3] = {0, 0, 0};
  for (size_t i = 0; i < parts.size(); ++i)
    if (!rtl::TryStrToInt(parts[i], values[i]) || values[i] < 0) return 0;
  if (values[0] > 23 || values[1] > 59 || values[2] > 59) return 0;
  return rtl::EncodeTime(values[0], values[1], values[2], 0);
}

// Returns the address to go to, or an empty string to stay. A page stays when its title is empty
// or begins with "mivo", when it is an existing file or the error page, or when its address
// contains the course folder in either letter case. Otherwise "page.htm" becomes the error page's
// address followed by "?ReUrl=page.htm".
std::string RecordPageRedirect(const std::string& Title, const std::string& Url, const std::string& LocalCourseFolder,
                               const std::string& ErrorPageUrl) {
  const std::string url = rtl::LowerCase(Url);
  if (rtl::StartsText("mivo", Title) || Title.empty() || rtl::FileExists(Url)) return {};
  // The error page itself never sends the learner on: a retitled one would loop.
  if (!ErrorPageUrl.empty() && rtl::StartsText(ErrorPageUrl, Url)) return {};
  if (!LocalCourseFolder.empty() && url.find(rtl::LowerCase(LocalCourseFolder)) != std::string::npos) return {};
  return ErrorPageUrl + "?ReUrl=" + Url;
}

TRecordPane::TRecordPane(TClientClass& Client, QWidget* Parent) : QWidget(Parent), client_(Client) {
  auto* layout = new QVBoxLayout(this);
  auto* clock = new QWidget(this);
  auto* clockRow = new QHBoxLayout(clock);
  Label_RecordTime = new QLabel("00:00", clock);
  Label_RecordTime1 = new QLabel(clock);
  Label_RecordTime2 = new QLabel(clock);
  for (QLabel* l : {Label_RecordTime, Label_RecordTime1, Label_RecordTime2}) clockRow->addWidget(l);
  layout->addWidget(clock);

  Panel_edit = new QWidget(this);
  auto* grid = new QGridLayout(Panel_edit);
  Edit_Start = new QLineEdit("00:00", Panel_edit);
  Edit_End = new QLineEdit("00:00", Panel_edit);
  Button_GetStart = MakeButton("Get", Panel_edit);
  Button_GetEnd = MakeButton("Get", Panel_edit);
  Button_PutStart = MakeButton("Put", Panel_edit);
  Button2 = MakeButton("Put", Panel_edit);
  Button_Enable = MakeButton("恢复时间段内录像", Panel_edit);
  Button_Disable = MakeButton("屏蔽时间段内录像", Panel_edit);
  Button_Hide = MakeButton("隐藏面板", Panel_edit);
  grid->addWidget(new QLabel(QString::fromUtf8("起始时间"), Panel_edit), 0, 0);
  grid->addWidget(Edit_Start, 0, 1);
  grid->addWidget(Button_GetStart, 0, 2);
  grid->addWidget(Button_PutStart, 0, 3);
  grid->addWidget(new QLabel(QString::fromUtf8("结束时间"), Panel_edit), 1, 0);
  grid->addWidget(Edit_End, 1, 1);
  grid->addWidget(Button_GetEnd, 1, 2);
  grid->addWidget(Button2, 1, 3);
  grid->addWidget(Button_Enable, 2, 0, 1, 2);
  grid->addWidget(Button_Disable, 2, 2, 1, 2);
  grid->addWidget(Button_Hide, 3, 0, 1, 4);
  layout->addWidget(Panel_edit);

  Panel_Record_Client = new QWidget(this);
  VekScrollbar_Record = new QScrollBar(Qt::Vertical, Panel_Record_Client);
  VekScrollbar_Record->setMaximum(0);
  VekScrollbar_Record->hide();
  layout->addWidget(Panel_Record_Client, 1);

  VekScrollbar_Local_Record = new QScrollBar(Qt::Horizontal, this);
  VekScrollbar_Local_Record->setRange(0, 100);
  VekScrollbar_Local_Record->hide();
  VekScrollbar_Local_Record->installEventFilter(this);
  layout->addWidget(VekScrollbar_Local_Record);

  connect(Button_GetStart, &QPushButton::clicked, this, [this] { Button_GetStartClick(); });
  connect(Button_GetEnd, &QPushButton::clicked, this, [this] { Button_GetEndClick(); });
  connect(Button_PutStart, &QPushButton::clicked, this, [this] { Button_PutStartClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button_Enable, &QPushButton::clicked, this, [this] { Button_EnableClick(); });
  connect(Button_Disable, &QPushButton::clicked, this, [this] { Button_DisableClick(); });
  connect(Button_Hide, &QPushButton::clicked, this, [this] { Button_HideClick(); });
  connect(VekScrollbar_Record, &QScrollBar::valueChanged, this, [this] { VekScrollbar_RecordChange(); });

  Timer5.SetEnabled(false);
  Timer5.SetInterval(kReplayTickMs);
  Timer5.SetOnTimer([this](rtl::TTimer*) { Timer5Timer(); });
}

TRecordPane::~TRecordPane() {
  Timer5.SetEnabled(false);
  // The browser's handlers capture this pane, so they are cleared before it goes.
  AttachRecordBrowser(nullptr);
}

// ---- the class clock and the editor

void TRecordPane::ShowRecordTime(rtl::TDateTime DateTime) {
  const QString text = QString::fromStdString(rtl::TimeToStr(DateTime));
  for (QLabel* l : {Label_RecordTime, Label_RecordTime1, Label_RecordTime2}) l->setText(text);
  // A TDateTime counts days, so the cast keeps the day and drops the time: 45000.75 leaves 45000.
  // PutTime and SetRecordVisible add it back to typed clock times.
  RecordTimeTag = static_cast<int32_t>(DateTime);
}

void TRecordPane::Button_GetStartClick() { Edit_Start->setText(Label_RecordTime->text()); }
void TRecordPane::Button_GetEndClick() { Edit_End->setText(Label_RecordTime->text()); }
void TRecordPane::Button_PutStartClick() { PutTime(Edit_Start); }
void TRecordPane::Button2Click() { PutTime(Edit_End); }
// 0 restores the span and 1 blocks it, as the buttons' captions say, whatever the parameter's name
// suggests.
void TRecordPane::Button_EnableClick() { SetRecordVisible(0); }
void TRecordPane::Button_DisableClick() { SetRecordVisible(1); }

void TRecordPane::Button_HideClick() {
  // Dropping the level makes MayEdit refuse, so hiding the panel gives up the right to edit, not
  // just the view.
  client_.RecordRightLevel = 0;
  Panel_edit->hide();
}

// Level 8 is the lowest that passes. The session is tested here too because both senders need one.
bool TRecordPane::MayEdit() const { return client_.RoomSession && client_.RecordRightLevel > kEditRightLevel; }

void TRecordPane::PutTime(const QLineEdit* Edit) {
  if (!MayEdit()) return;
  const rtl::TDateTime t = ClockTextTime(Edit->text().toStdString());
  if (t == 0) return;
  // With "08:30" typed and day 45000 kept, this sends the text of about 45000.354, a full date and
  // time.
  client_.SendRoomValue("Scroll_Time", "Scroll_Step", rtl::DateTimeToStr(t + RecordTimeTag));
}

void TRecordPane::SetRecordVisible(int32_t Visible) {
  if (!MayEdit()) return;
  const rtl::TDateTime start = ClockTextTime(Edit_Start->text().toStdString());
  const rtl::TDateTime end = ClockTextTime(Edit_End->text().toStdString());
  if (start == 0 || end == 0) return;
  // Only the room server's relay keeps the recording.
  if (auto* session = dynamic_cast<TIM_Mivo_Room_TRS_Client*>(client_.RoomSession.get()))
    session->SendRecordVisible(Visible, start + RecordTimeTag, end + RecordTimeTag);
}

// ---- the record page

void TRecordPane::AttachRecordBrowser(web::TWebBrowser* Browser) {
  // The old browser is unhooked first, so its later events can't reach the pane; passing null only
  // detaches.
  if (browser_) {
    browser_->OnTitleChange = nullptr;
    browser_->OnNewWindow = nullptr;
    browser_->OnDocumentComplete = nullptr;
  }
  browser_ = Browser;
  if (!browser_) return;
  browser_->OnTitleChange = [this](const std::string& title) { WebBrowser_RecordTitleChange(title); };
  // No new window is ever made; the browser only reports the wish.
  browser_->OnNewWindow = [](const std::string&) {};
  browser_->OnDocumentComplete = [this](const std::string& url) { WebBrowser_RecordDocumentComplete(url); };
}

// Kept for the load event, which brings only the address, while the redirect depends on the title
// too.
void TRecordPane::WebBrowser_RecordTitleChange(const std::string& Title) { browserTitle_ = Title; }

void TRecordPane::WebBrowser_RecordDocumentComplete(const std::string& Url) {
  if (!browser_) return;
  browser_->setToolTip(QString::fromStdString(Url));
  const std::string target = RecordPageRedirect(browserTitle_, Url, LocalCourseFolder, ErrorPageUrl);
  if (!target.empty()) browser_->Navigate(target);
}

void TRecordPane::VekScrollbar_RecordChange() {
  // Scrolling shifts the whole browser widget upwards: value 3 puts its top at -60, with x
  // unchanged.
  if (browser_) browser_->move(browser_->x(), -kRecordPageStep * VekScrollbar_Record->value());
}

// ---- the local replay

void TRecordPane::PlayLocalRecord(const std::string& FileName) {
  replay_ = std::make_unique<TLocalReplay>(FileName);
  RecordClientTag = 1;
  client_.IsRecord = 1;
  Timer5.SetEnabled(true);
}

// The replay object is kept until the next PlayLocalRecord, so the timer, not replay_, tells
// whether a replay is running.
void TRecordPane::StopLocalRecord() {
  Timer5.SetEnabled(false);
  RecordClientTag = 0;
  client_.IsRecord = 0;
  VekScrollbar_Local_Record->hide();
}

void TRecordPane::Timer5Timer() {
  if (!replay_) return;
  replay_->HoldBar(LocalBarTag == 2);
  const TLocalReplay::TState state =
      replay_->Tick(rtl::Now(), [this](IM_Mivo_Message_Class& m) { client_.RoomCommand(m); });
  if (replay_->BarVisible()) {
    VekScrollbar_Local_Record->show();
    // While the user holds the bar, a tick must not pull it back to the replay's position.
    if (LocalBarTag != 2) VekScrollbar_Local_Record->setValue(replay_->BarPosition());
  }
  if (state == TLocalReplay::TState::Stopped) {
    // Stopping comes before OnExit, so the handler finds the timer off and both record flags
    // cleared.
    StopLocalRecord();
    if (OnExit) OnExit();
  }
}

void TRecordPane::VekScrollbar_Local_RecordMouseDown() { LocalBarTag = 2; }

void TRecordPane::VekScrollbar_Local_RecordMouseUp() {
  // Cleared before the early return: otherwise a release after the replay ended would leave the
  // bar marked as held.
  LocalBarTag = 0;
  if (!Timer5.Enabled() || !replay_) return;
  // The timer rests during the seek. The bar's range of 0 to 100 lets its value serve as the
  // percentage.
  Timer5.SetEnabled(false);
  replay_->SeekToPercent(VekScrollbar_Local_Record->value());
  Timer5.SetEnabled(true);
}

bool TRecordPane::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == VekScrollbar_Local_Record) {
    if (Event->type() == QEvent::MouseButtonPress) VekScrollbar_Local_RecordMouseDown();
    // After the bar has taken the release, so its position is the one let go at.
    if (Event->type() == QEvent::MouseButtonRelease) {
      // Calling event directly bypasses event filters, so this doesn't re-enter; returning true
      // then keeps Qt from delivering the release again.
      VekScrollbar_Local_Record->event(Event);
      VekScrollbar_Local_RecordMouseUp();
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace vizu
