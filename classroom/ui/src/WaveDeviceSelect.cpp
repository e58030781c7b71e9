/*
 * Runs one shared modal dialog that serves as a list of room servers, a list of sound devices or a
 * picker for reward stars. Mode tells the pages apart: 0 is a list of radio buttons, 1 is the star
 * picker. The free functions at the end fill a page, run the dialog and read Result, which holds a
 * row or a number of stars depending on the page. For a device choice they also close the sound
 * devices before the dialog and reopen them afterwards. As the form is reused, each page has to
 * reset what the previous one left.
 */
#include "classui/WaveDeviceSelect.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <exception>

#include "audio/Levels.h"
#include "audio/Wave.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/AudioEndpoint.h"
#include "foundation/RoundedCaptionPng.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Services.h"
#include "rtl/ThreadCheck.h"
#include "transport/AudioSettings.h"
#include "transport/WavePlayClass.h"
#include "vcl/Dialogs.h"
#include "vcl/QtText.h"
#include "vcl/WindowColor.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

constexpr vcl::TColor kFormColor = 15527148;
constexpr vcl::TColor kStripColor = 0x2072F4;
constexpr int kBottomHeight = 41;
constexpr int kListTopHeight = 30;
constexpr int kStarTopHeight = 57;
constexpr int kStarCount = 5;
// Upper limit on timer ticks spent waiting for the input to close.
constexpr int kReopenSteps = 50;

vcl::TFont StripFont(int height) {
  vcl::TFont f;
  f.Name = "Microsoft YaHei";
  f.Height = height;
  f.Color = vcl::clWhite;
  f.Charset = vcl::GB2312_CHARSET;
  return f;
}

// The star pictures: a five-pointed star, gold or white with a grey rim.
vcl::TPicture MakeStarPicture(bool gold) {
  QImage image(37, 35, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath star;
  const QPointF centre(18.5, 18.5);
  for (int k = 0; k < 10; ++k) {
    const double r = k % 2 == 0 ? 17.0 : 7.0;
    // Ten points lie 36 degrees apart, starting straight up, and alternate between the outer and
    // inner radius: k = 0 gives (18.5, 1.5) and k = 5 gives (18.5, 25.5).
    const double a = -M_PI / 2 + k * M_PI / 5;
    const QPointF at(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
    if (k == 0) star.moveTo(at);
    else star.lineTo(at);
  }
  star.closeSubpath();
  p.setPen(QPen(gold ? QColor(214, 150, 0) : QColor(190, 190, 190), 1.2));
  p.setBrush(gold ? QColor(255, 200, 30) : QColor(Qt::white));
  p.drawPath(star);
  // Painting has to end before the image is handed to the picture.
  p.end();
  vcl::TPicture picture;
  picture.Assign(image);
  return picture;
}

void GiveFaces(TVekImageButton* button, const std::string& text, int height, int grey) {
  vcl::TPicture normal, over;
  MakeRoundedCaptionPng(text, 80, height, kStripColor, vcl::clWhite, grey, 5, normal);
  MakeRoundedCaptionPng(text, 80, height, kStripColor, vcl::clWhite, 5, 5, over);
  button->SetPictureDefault(normal);
  button->SetPictureOver(over);
  button->resize(80, height);
}

bool IsChooseKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space; }

}  // namespace

TFormWaveDevice::TFormWaveDevice(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FormWaveDevice"));
  vcl::SetWindowColor(this, kFormColor);
  resize(501, 318);

  PaintBoxStar = new vcl::TPaintBox(this);
  PaintBoxStar->setObjectName(QStringLiteral("PaintBoxStar"));
  PaintBoxStar->Color = kFormColor;
  // Without tracking, Qt reports moves only while a button is held, and hovering over the stars
  // would go unnoticed.
  PaintBoxStar->setMouseTracking(true);
  PaintBoxStar->OnPaint = [this](QObject*) { PaintBoxStarPaint(); };
  PaintBoxStar->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) { PaintBoxStarMouseMove(x, y); };
  PaintBoxStar->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    PaintBoxStarMouseDown(x, y);
  };

  LabelHint = new QLabel(this);
  LabelHint->setObjectName(QStringLiteral("LabelHint"));
  LabelHint->setAlignment(Qt::AlignCenter);
  QFont bold = LabelHint->font();
  bold.setBold(true);
  LabelHint->setFont(bold);
  LabelHint->hide();

  PaintBoxTop = new vcl::TPaintBox(this);
  PaintBoxTop->setObjectName(QStringLiteral("PaintBoxTop"));
  PaintBoxTop->Color = kStripColor;
  PaintBoxTop->setMouseTracking(true);
  PaintBoxTop->OnPaint = [this](QObject*) { PaintBoxTopPaint(); };
  PaintBoxTop->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    PaintBoxTopMouseDown(button);
  };
  PaintBoxTop->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int) { PaintBoxTopMouseMove(); };

  // Both images stay hidden; they only hold the pictures that PaintBoxStarPaint draws and whose
  // size the mouse handlers use.
  ImageGold = new vcl::TImage(this);
  ImageGold->SetPicture(MakeStarPicture(true));
  ImageGold->resize(37, 35);
  ImageGold->hide();
  ImageWhite = new vcl::TImage(this);
  ImageWhite->SetPicture(MakeStarPicture(false));
  ImageWhite->resize(37, 35);
  ImageWhite->hide();

  PanelBottom = new QWidget(this);
  PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
  vcl::SetWindowColor(PanelBottom, kFormColor);
  PanelBottom->setMouseTracking(true);
  // The panel is a plain QWidget without a move callback, so its mouse moves are picked up in
  // eventFilter.
  PanelBottom->installEventFilter(this);
  // This button and ButtonCancel stay hidden and are there for the keyboard: FormKeyPress clicks
  // them, while the picture buttons call the same handlers directly.
  ButtonOK = new QPushButton(PanelBottom);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  ButtonOK->hide();
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  ButtonCancel = new QPushButton(PanelBottom);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonCancel->hide();
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });

  ReopenInputTimer.SetEnabled(false);
  ReopenInputTimer.SetInterval(10);
  ReopenInputTimer.SetOnTimer([this](rtl::TTimer*) { ReopenInputTimerTimer(); });

  FormCreate();
}

TFormWaveDevice::~TFormWaveDevice() = default;

void TFormWaveDevice::FormCreate() {
  Mode = 0;
  HoverStars = 0;
  // A known start for the levels: effects off, every endpoint at full level.
  try {
    MMDeviceEnumerator1 = audio::CreateDeviceEnumerator();
    StepEndpointVolume(MMDeviceEnumerator1.get(), audio::eCapture, kLevelReset);
    StepEndpointVolume(MMDeviceEnumerator1.get(), audio::eRender, kLevelReset);
    ResetWaveMixers(MMDeviceEnumerator1.get());
  } catch (const std::exception& e) {
    rtl::LogError(std::string("FormWaveDevice.FormCreate Err: ") + e.what());
  }
  ChoiceCount = 0;
  Result = -1;

  auto make = [this](const char* name, int x, int y) {
    auto* b = new TVekImageButton(PanelBottom);
    b->setObjectName(QString::fromLatin1(name));
    b->move(x, y);
    return b;
  };
  // The two pairs of buttons share their x positions; ShowListPage and PrepareStars each show one
  // pair and hide the other.
  OkButton = make("OkButton", 60, 10);
  CancelButton = make("CancelButton", 160, 10);
  RewardButton = make("RewardButton", 60, 2);
  CloseButton = make("CloseButton", 160, 2);
  GiveFaces(OkButton, GetUiText(62, rtl::Gbk("确定")), 20, 30);
  GiveFaces(CancelButton, GetUiText(63, rtl::Gbk("取消")), 20, 30);
  GiveFaces(RewardButton, GetUiText(92, rtl::Gbk("奖励")), 26, 60);
  GiveFaces(CloseButton, GetUiText(93, rtl::Gbk("关闭")), 26, 60);

  resize(300, height());
  OkButton->OnClick = [this](QObject*) { ButtonOKClick(); };
  RewardButton->OnClick = [this](QObject*) { ButtonOKClick(); };
  CancelButton->OnClick = [this](QObject*) { ButtonCancelClick(); };
  CloseButton->OnClick = [this](QObject*) { ButtonCancelClick(); };
  RewardButton->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int) { PanelBottomMouseMove(); };
  CloseButton->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int) { PanelBottomMouseMove(); };
}

void TFormWaveDevice::SetCaption(const std::string& caption) {
  caption_ = caption;
  setWindowTitle(vcl::ToQString(caption));
  PaintBoxTop->update();
}

int32_t TFormWaveDevice::TopHeight() const { return Mode == 1 ? kStarTopHeight : kListTopHeight; }

void TFormWaveDevice::Layout() {
  const int top = TopHeight();
  PaintBoxTop->setGeometry(0, 0, width(), top);
  PanelBottom->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
  // The middle area is clamped to 0 so that a window lower than its two strips gives no negative
  // height.
  const QRect client(0, top, width(), std::max(height() - top - kBottomHeight, 0));
  LabelHint->setGeometry(client);
  PaintBoxStar->setGeometry(client);
}

void TFormWaveDevice::resizeEvent(QResizeEvent*) { Layout(); }

// ---- list pages ----

void TFormWaveDevice::MakeChoices(int32_t N) {
  // Radio buttons are reused between lists and rebuilt only when more are needed. After a list of
  // 2, a list of 5 deletes the two and makes five; a following list of 3 just hides the last two.
  N = std::max(N, 0);
  if (N > ChoiceCount) {
    for (QRadioButton* r : Choices) delete r;
    Choices.clear();
    for (int32_t i = 0; i < N; ++i) {
      auto* r = new QRadioButton(this);
      r->setGeometry(20, 40 + 20 * i, 200, 20);
      r->setObjectName(QStringLiteral("RadioButton_%1").arg(i));
      r->installEventFilter(this);
      Choices.push_back(r);
    }
    ChoiceCount = N;
  }
  for (int32_t i = 0; i < ChoiceCount; ++i) Choices[static_cast<size_t>(i)]->setVisible(i < N);
  if (N > 0) {
    LabelHint->hide();
    // Matches the rows placed above: 3 choices end at y 100, the height becomes 141, and the 41
    // high bottom panel starts at exactly 100.
    resize(width(), 20 * N + kBottomHeight + 40);
  } else {
    LabelHint->setText(vcl::ToQString(GetUiText(65, rtl::Gbk("未找到")) + caption_ + GetUiText(66, "")));
    LabelHint->show();
    LabelHint->raise();
    resize(width(), kBottomHeight + 60);
  }
}

// Index must be a row made by a preceding MakeChoices; it is not checked here.
void TFormWaveDevice::SetChoice(int32_t Index, const std::string& Caption, const std::string& Hint, bool Enabled) {
  QRadioButton* r = Choices[static_cast<size_t>(Index)];
  r->setText(vcl::ToQString(Caption));
  r->setToolTip(vcl::ToQString(Hint));
  r->setEnabled(Enabled);
}

void TFormWaveDevice::ShowListPage() {
  Mode = 0;
  // The star box covers the same area as the rows, so it goes to the back.
  PaintBoxStar->lower();
  OkButton->show();
  CancelButton->show();
  RewardButton->hide();
  CloseButton->hide();
  // Emptied for device lists too, so that ListedHost cannot return a host from an earlier server
  // list.
  listedHosts_.clear();
  // A list opens with no choice checked until the list says which.
  for (QRadioButton* r : Choices) {
    // Qt does not let the checked button of an exclusive group be unchecked, so exclusiveness is
    // lifted for the moment of clearing.
    r->setAutoExclusive(false);
    r->setChecked(false);
    r->setAutoExclusive(true);
  }
  // Called directly because the title height depends on Mode and can change without any resize
  // event.
  Layout();
}

// Fills the page while the server list is locked, so both ways out have to unlock it. Result
// becomes the row of the current server, or 0 if the list is empty or the current host is not in
// it.
int32_t TFormWaveDevice::ListRoomServers() {
  ShowListPage();
  auto& list = ProgramState().RoomServerList.LockList();
  if (list.empty()) {
    MakeChoices(0);
    ProgramState().RoomServerList.UnlockList();
    Result = 0;
    return 0;
  }
  Result = 0;
  const int32_t n = static_cast<int32_t>(list.size());
  MakeChoices(n);
  const std::string current = ProgramState().CurrentRoomServer.Host;
  for (int32_t i = 0; i < n; ++i) {
    const TRoomServerRecord& server = list[static_cast<size_t>(i)];
    const std::string caption = ClientSettings().ClientLanguage == 1 ? server.Text2 : server.Text1;
    std::string hint;
    // No answers means no average and no hint, which also avoids dividing by zero. A sum of 90
    // over 3 answers shows 30ms.
    if (server.AnswerCount > 0)
      hint = "IP " + server.Host + "   Latency " + std::to_string(server.RoundTripSum / server.AnswerCount) + "ms";
    SetChoice(i, caption, hint, true);
    // Hosts are copied in row order, so a chosen row still leads to the right host if the shared
    // list changes while the dialog is open.
    listedHosts_.push_back(server.Host);
    if (server.Host == current) {
      Choices[static_cast<size_t>(i)]->setChecked(true);
      Result = i;
    }
  }
  ProgramState().RoomServerList.UnlockList();
  return Result;
}

// Any row outside the list, such as the -1 of a cancel, gives an empty string, which
// SelectRoomServer takes as no choice.
std::string TFormWaveDevice::ListedHost(int32_t Index) const {
  return Index >= 0 && Index < static_cast<int32_t>(listedHosts_.size()) ? listedHosts_[static_cast<size_t>(Index)] : "";
}

void TFormWaveDevice::ListDevices(bool Input, int32_t Current) {
  ShowListPage();
  const int32_t n = std::max(Input ? audio::WaveInDeviceCount() : audio::WaveOutDeviceCount(), 0);
  MakeChoices(n);
  for (int32_t i = 0; i < n; ++i) {
    // The platform names its devices in UTF-8, cut as the old device records were.
    std::string name = Input ? audio::WaveInDeviceName(i) : audio::WaveOutDeviceName(i);
    // A device without a name keeps its row but cannot be picked; leaving it out would shift the
    // rows, which double as device numbers.
    if (name.empty()) SetChoice(i, rtl::Gbk("未知设备"), "", false);
    else SetChoice(i, rtl::Utf8ToGbk(name).substr(0, 31), "", true);
  }
  if (Current >= 0 && Current < n) Choices[static_cast<size_t>(Current)]->setChecked(true);
  // May be out of range, for example when the stored device is gone; FormActivate checks it before
  // use.
  Result = Current;
}

void TFormWaveDevice::ListRecordingDevices(int32_t Current) { ListDevices(true, Current); }
void TFormWaveDevice::ListPlaybackDevices(int32_t Current) { ListDevices(false, Current); }

int32_t TFormWaveDevice::CheckedChoice() const {
  for (int32_t i = 0; i < ChoiceCount; ++i) {
    const QRadioButton* r = Choices[static_cast<size_t>(i)];
    // Rows left over from a longer list are hidden and must not count. Visibility is asked
    // relative to the form, so the answer does not depend on the form itself being shown.
    if (r->isVisibleTo(this) && r->isChecked()) return i;
  }
  return -1;
}

// ---- the star picker ----

void TFormWaveDevice::PrepareStars(const std::string& Name, int32_t Given) {
  for (QRadioButton* r : Choices) r->hide();
  LabelHint->hide();
  Mode = 1;
  // Leaves 86 between the 57 high title and the 41 high bottom panel, enough for the stars, which
  // end at y 71.
  resize(width(), 184);
  PaintBoxStar->raise();
  OkButton->hide();
  CancelButton->hide();
  RewardButton->show();
  CloseButton->show();
  GivenStars = Given;
  HoverStars = 0;
  ChosenStars = 0;
  StudentName = Name;
  // Stands if the dialog ends without either button handler, so no stars are given.
  Result = 0;
  Layout();
  PaintBoxTop->update();
  PaintBoxStar->update();
}

void TFormWaveDevice::PaintBoxStarPaint() {
  if (Mode != 1) return;
  vcl::TCanvas& c = PaintBoxStar->Canvas();
  c.Brush.Color = kFormColor;
  c.Brush.Style = vcl::bsSolid;
  c.FillRect(vcl::Rect(0, 0, PaintBoxStar->width(), PaintBoxStar->height()));
  // Hovering previews a total, but not below what was already given. With 2 given, hovering over
  // the fourth star shows 4 gold stars and the text says 2; over the first it stays at 2 and says
  // 0. Without hovering, 2 given and 1 chosen show 3.
  const int32_t shown = HoverStars > 0 ? std::max(HoverStars, GivenStars) : GivenStars + ChosenStars;
  c.Brush.Style = vcl::bsClear;
  vcl::TFont font = StripFont(14);
  font.Color = vcl::clBlack;
  c.Font = font;
  c.TextOut(15, 8,
            GetUiText(90, rtl::Gbk("奖励")) + " " + StudentName + " " + std::to_string(shown - GivenStars) + " " +
                GetUiText(91, rtl::Gbk("颗学习之星")));
  for (int i = 0; i < kStarCount; ++i)
    c.Draw(30 + 50 * i, 36, (i < shown ? ImageGold : ImageWhite)->Picture());
}

void TFormWaveDevice::SetHoverStars(int32_t Stars) {
  // Mouse moves come in quick succession, so the box is repainted only when the count changes.
  if (Stars == HoverStars) return;
  HoverStars = Stars;
  PaintBoxStar->update();
}

void TFormWaveDevice::PaintBoxStarMouseMove(int X, int Y) {
  if (Mode != 1) return;
  const int goldHeight = ImageGold->Picture().Height();
  if (X >= 29 && X < 265 && Y >= 35 && Y < goldHeight + 37) {
    PaintBoxStar->setCursor(Qt::PointingHandCursor);
    // Stars are 50 apart from x 30, so X = 130 gives 3 and the last accepted X, 264, gives 5. X =
    // 29 still gives 1 because the division truncates towards zero.
    SetHoverStars((X - 30) / 50 + 1);
  } else {
    PaintBoxStar->unsetCursor();
    SetHoverStars(0);
  }
}

void TFormWaveDevice::PaintBoxStarMouseDown(int X, int Y) {
  if (Mode != 1) return;
  const int goldWidth = ImageGold->Picture().Width(), goldHeight = ImageGold->Picture().Height();
  for (int i = 0; i < kStarCount; ++i) {
    // Unlike hovering, a click has to hit a star, with a pixel or so of margin: the first covers x
    // 29 to 67, the second starts at 79, and clicks between them do nothing.
    if (X >= 50 * i + 29 && X < goldWidth + 50 * i + 31 && Y >= 35 && Y < goldHeight + 37) {
      // ChosenStars counts only the new ones. With 2 given, clicking the fourth star chooses 2,
      // and clicking the first gives -1, raised to 0.
      ChosenStars = std::max(0, std::min(i + 1 - GivenStars, kStarCount - GivenStars));
      PaintBoxStar->update();
      return;
    }
  }
}

// Once the mouse is over the title or the bottom panel the star box gets no more moves, so the
// preview is cleared from there.
void TFormWaveDevice::PaintBoxTopMouseMove() { SetHoverStars(0); }
void TFormWaveDevice::PanelBottomMouseMove() { SetHoverStars(0); }

// ---- title, keys and buttons ----

void TFormWaveDevice::PaintBoxTopPaint() {
  vcl::TCanvas& c = PaintBoxTop->Canvas();
  c.Brush.Color = kStripColor;
  c.Brush.Style = vcl::bsSolid;
  c.FillRect(vcl::Rect(0, 0, PaintBoxTop->width(), TopHeight()));
  c.Brush.Style = vcl::bsClear;
  if (Mode == 1) {
    c.Font = StripFont(20);
    c.TextOut(15, 10, GetUiText(87, rtl::Gbk("请选择星星数量")));
    c.Font = StripFont(12);
    c.TextOut(15, 32, GetUiText(88, rtl::Gbk("每节课每个学生最多获得5颗学习之星")));
    return;
  }
  c.Font = StripFont(14);
  const vcl::TSize s = c.TextExtent(caption_);
  c.TextOut((PaintBoxTop->width() - s.cx) / 2, (kListTopHeight - s.cy) / 2, caption_);
}

void TFormWaveDevice::PaintBoxTopMouseDown(Qt::MouseButton Button) {
  // The title strip drags the window.
  if (Button != Qt::LeftButton || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) return;
  // The window system carries out the drag; there is no window handle until the native window
  // exists.
  if (QWindow* window = windowHandle()) window->startSystemMove();
}

void TFormWaveDevice::ButtonOKClick() {
  // Callers read Result, not the dialog code. It is the number of new stars or the checked row,
  // with -1 if no row is checked.
  Result = Mode == 1 ? ChosenStars : CheckedChoice();
  done(1);
}

void TFormWaveDevice::ButtonCancelClick() {
  // Cancelling means 0 stars on the star page but -1 on a list, where 0 is a real row.
  Result = Mode == 1 ? 0 : -1;
  done(2);
}

bool TFormWaveDevice::FormKeyPress(int Key) {
  if (IsChooseKey(Key)) ButtonOK->click();
  else if (Key == Qt::Key_Escape) ButtonCancel->click();
  else return false;
  return true;
}

void TFormWaveDevice::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyPress(event->key())) QDialog::keyPressEvent(event);
}

bool TFormWaveDevice::eventFilter(QObject* watched, QEvent* event) {
  // Radio buttons would use Space to check themselves, so keys go to FormKeyPress first: Enter and
  // Space confirm and Escape cancels. Other keys, such as the arrows, return false and reach the
  // button.
  if (event->type() == QEvent::KeyPress && qobject_cast<QRadioButton*>(watched))
    return FormKeyPress(static_cast<QKeyEvent*>(event)->key());
  if (event->type() == QEvent::MouseMove && watched == PanelBottom) PanelBottomMouseMove();
  return QDialog::eventFilter(watched, event);
}

void TFormWaveDevice::FormActivate() {
  // Before the dialog is answered Result holds the preselected row, which gets the focus so that
  // the arrow keys start from there.
  if (Mode != 0 || Result < 0 || Result >= ChoiceCount) return;
  QRadioButton* r = Choices[static_cast<size_t>(Result)];
  if (r->isVisibleTo(this) && r->isEnabled()) r->setFocus();
}

void TFormWaveDevice::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Centred again on each show because the pages differ in height: 300 by 184 on a 1920 by 1080
    // screen lands at (810, 448).
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  FormActivate();
}

// The namespace is needed: the bare name would find this member and call itself without end.
int32_t TFormWaveDevice::StepMicrophoneLevel(int32_t Step) { return vizu::StepMicrophoneLevel(Step); }

// ---- the device switch ----

namespace {

void ReleaseInput() {
  if (!Form3 || !Form3->Recorder) return;
  Form3->Recorder->StopInput();
  Form3->Recorder->StopChatInput();
}

void ReopenInput() {
  // Without a form or recorder this does nothing, as in ReleaseInput. The two inputs start in the
  // reverse of the order in which they are stopped.
  if (!Form3 || !Form3->Recorder) return;
  Form3->Recorder->StartChatInput();
  Form3->Recorder->StartInput();
}

bool InputOpen() { return Form3 && Form3->Recorder && Form3->Recorder->IsInputOpen(); }

}  // namespace

void TFormWaveDevice::ReopenInputTimerTimer() {
  // Waits in steps of the main loop, not in a loop of its own: nothing else the
  // program does is held up while the device closes.
  if (InputOpen() && ++ReopenInputSteps < kReopenSteps) return;
  // Switched off before reopening, so one device choice leads to one reopening.
  ReopenInputTimer.SetEnabled(false);
  ReopenInput();
}

TFormWaveDevice& FormWaveDevice() {
  // Lives for the program run, as the forms made at start do.
  static TFormWaveDevice* form = new TFormWaveDevice;
  return *form;
}

int32_t SelectRoomServer() {
  ONLY_MAIN_THREAD();
  TFormWaveDevice& form = FormWaveDevice();
  form.SetCaption(GetUiText(85, rtl::Gbk("服务器切换")));
  form.ListRoomServers();
  vcl::ExecModal(form);
  const int32_t chosen = form.Result;
  // Only a server that was listed and chosen switches; a cancel keeps the current one.
  const std::string host = form.ListedHost(chosen);
  if (host.empty()) return 0;
  // Picking the server already in use does not switch again.
  if (host != ProgramState().CurrentRoomServer.Host) SetCurrentRoomServer(host);
  return chosen;
}

int32_t SwitchRoomServer(IRoomHostSwitch* Client) {
  const int32_t chosen = SelectRoomServer();
  // The host is read from the program state because SelectRoomServer returns 0 both for the first
  // row and for a cancel. A client that is on another host is therefore moved to the current
  // server even after a cancel.
  const std::string host = ProgramState().CurrentRoomServer.Host;
  if (Client && !host.empty() && host != Client->GetCustomHost()) Client->SetCustomHost(host);
  return chosen;
}

int32_t SelectRecordingDevice() {
  ONLY_MAIN_THREAD();
  try {
    TFormWaveDevice& form = FormWaveDevice();
    // A reopening still pending from an earlier choice would otherwise open the input while the
    // list is up.
    form.ReopenInputTimer.SetEnabled(false);
    ReleaseInput();
    rtl::ProcessMessages();
    form.SetCaption(GetUiText(59, rtl::Gbk("录音设备")));
    form.ListRecordingDevices(AudioSettings().WaveInDeviceID);
    vcl::ExecModal(form);
    const int32_t chosen = form.Result;
    if (chosen >= 0 && chosen != AudioSettings().WaveInDeviceID) AudioSettings().WaveInDeviceID = chosen;
    // An input that is still open is stopped again and reopened later by the timer, with its count
    // starting from 0; a closed one is reopened at once. Both happen after a cancel too, since the
    // input was released before the dialog.
    if (InputOpen()) {
      ReleaseInput();
      form.ReopenInputSteps = 0;
      form.ReopenInputTimer.SetEnabled(true);
    } else {
      ReopenInput();
    }
    return chosen;
  } catch (const std::exception& e) {
    rtl::LogError(std::string("SelectRecordingDevice Err: ") + e.what());
    return 0;
  }
}

int32_t SelectPlaybackDevice() {
  ONLY_MAIN_THREAD();
  TFormWaveDevice& form = FormWaveDevice();
  if (Form3 && Form3->Recorder) Form3->Recorder->CloseOutput();
  if (Form3 && Form3->Player) Form3->Player->CloseDevice();
  CloseWavePlayer();
  form.SetCaption(GetUiText(60, rtl::Gbk("播放设备")));
  form.ListPlaybackDevices(AudioSettings().WaveOutDeviceID);
  vcl::ExecModal(form);
  const int32_t chosen = form.Result;
  // Stored before the outputs are reopened, as a later change would miss whatever reads the
  // setting while opening. A cancel gives -1 and keeps the old device, but the outputs are
  // reopened all the same.
  if (chosen >= 0) AudioSettings().WaveOutDeviceID = chosen;
  if (Form3 && Form3->Recorder) Form3->Recorder->OpenOutput();
  if (Form3 && Form3->Player) Form3->Player->OpenDevice();
  OpenWavePlayer();
  return chosen;
}

// Given is the number of stars the student already has. The return value counts only the stars
// added now and is 0 after a cancel.
int32_t ChooseRewardStars(const std::string& Name, int32_t Given) {
  ONLY_MAIN_THREAD();
  TFormWaveDevice& form = FormWaveDevice();
  form.PrepareStars(Name, Given);
  vcl::ExecModal(form);
  return form.Result;
}

}  // namespace vizu
