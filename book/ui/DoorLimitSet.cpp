/*
 * Lets the learner set the recording start level and end silence with two scroll bars and try them
 * on a test recording drawn in a wave chart. The bars write their positions into labels, and it is
 * the labels' text that the trial and the closing read back. Showing the dialog loads the stored
 * settings and borrows the learner's wave chart from the shared page state. Accepting or rejecting
 * passes through done to FormClose, which ends the trial, stores or restores the settings and
 * returns the chart; the destructor does this for a dialog that was never closed. Two flags,
 * closed_ and chartLent_, keep the borrowing and the return paired.
 */
#include "book/DoorLimitSet.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "book/PageViewState.h"
#include "book/WavChartBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

QString Ui(const char* utf8) { return vcl::ToQString(rtl::Gbk(utf8)); }

constexpr int kWidth = 561, kHeight = 471;
constexpr int kTrialSegment = 5, kTrialLength = 1000;
constexpr TPageColor kTrialWaveColor = 0x004080FF;

// Every control is named, so a script finds it as a learner does, and wears its faces:
// without them it shows the dialog's ground and still takes the presses there.
template <typename T>
T* Named(QWidget* parent, const char* name) {
  // The Qt parent owns and deletes the control, so the dialog's raw pointers need no clean-up.
  auto* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

TVekButton* CaptionButton(QWidget* parent, const char* name, const char* caption, int left, int top) {
  auto* b = Named<TVekButton>(parent, name);
  b->setGeometry(left, top, 80, 30);
  GiveCaptionFaces(*b, "button_white", rtl::Gbk(caption));
  return b;
}

TVekButton* IconButton(QWidget* parent, const char* name, const char* faces, int left, int top) {
  auto* b = Named<TVekButton>(parent, name);
  b->setGeometry(left, top, 32, 32);
  LoadVekButtonFaces(*b, faces);
  return b;
}

// The bar is moved but not sized, since it takes its length from its pictures.
TVekScrollbar* ValueBar(QWidget* parent, const char* name, int top) {
  auto* bar = Named<TVekScrollbar>(parent, name);
  bar->SetKind(sbHorizontal);
  LoadVekScrollbarParts(*bar, "hscroll", 400);
  bar->move(40, top);
  return bar;
}

// The released zoom pictures wear the default faces, the pressed ones the hovered.
vcl::TImage* ZoomImage(QWidget* parent, const char* name, const char* picture, int left, int top, bool shown) {
  auto* image = Named<vcl::TImage>(parent, name);
  image->setGeometry(left, top, 32, 32);
  vcl::TPicture face;
  // A picture that does not load leaves the image blank but in place, so its zoom click still
  // works.
  if (LoadSkinPicture(face, picture)) image->SetPicture(face);
  image->setVisible(shown);
  return image;
}

}  // namespace

TSetDoorLimitDlg::TSetDoorLimitDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SetDoorLimitDlg"));
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  resize(kWidth, kHeight);
  // Its own ground, framed: a borderless dialog over the window would otherwise show
  // no edge of its own.
  setAutoFillBackground(true);
  QPalette ground = palette();
  ground.setColor(QPalette::Window, Qt::white);
  setPalette(ground);
  VekScrollbar1 = ValueBar(this, "VekScrollbar1", 84);
  // Both bars run from 300 to 10000, which is why both labels start with the text 300.
  VekScrollbar1->SetParams(300, 10000, 1);
  VekScrollbar1->SetLargeChange(100);
  VekScrollbar2 = ValueBar(this, "VekScrollbar2", 154);
  VekScrollbar2->SetParams(300, 10000, 100);
  VekScrollbar2->SetLargeChange(100);
  LabelStartDoorLimit = Named<QLabel>(this, "LabelStartDoorLimit");
  LabelStartDoorLimit->setText(QStringLiteral("300"));
  LabelStartDoorLimit->setGeometry(460, 80, 60, 20);
  LabelEndDoorLimit = Named<QLabel>(this, "LabelEndDoorLimit");
  LabelEndDoorLimit->setText(QStringLiteral("300"));
  LabelEndDoorLimit->setGeometry(460, 150, 60, 20);
  LabelPrompt = Named<QLabel>(this, "LabelPrompt");
  LabelPrompt->setGeometry(40, 190, 480, 20);
  QFont bold = LabelPrompt->font();
  bold.setBold(true);
  LabelPrompt->setFont(bold);
  LabelPrompt->hide();
  Vek_Test = Named<TVekImageButton>(this, "Vek_Test");
  Vek_Test->setGeometry(40, 410, 32, 32);
  LoadVekImageButtonFaces(*Vek_Test, "record");
  VekOk = CaptionButton(this, "VekOk", "确定", 260, 410);
  VekDefault = CaptionButton(this, "VekDefault", "默认", 350, 410);
  VekCancel = CaptionButton(this, "VekCancel", "取消", 440, 410);
  Vek_close = IconButton(this, "Vek_close", "close", kWidth - 40, 8);
  VekClose = CaptionButton(this, "VekClose", "关闭", 0, 0);
  VekClose->hide();
  Vek_mini_8 = IconButton(this, "Vek_mini_8", "min", kWidth - 76, 8);
  Vek_mini_8->hide();
  // OKBtn and CancelBtn are never seen. They carry the accept and reject, and the skinned buttons
  // click them.
  OKBtn = Named<QPushButton>(this, "OKBtn");
  OKBtn->setText(Ui("确定"));
  OKBtn->hide();
  CancelBtn = Named<QPushButton>(this, "CancelBtn");
  CancelBtn->setText(Ui("取消"));
  CancelBtn->hide();
  WavChart1_2 = Named<TWavChartBox>(this, "WavChart1_2");
  WavChart1_2->setGeometry(40, 220, 460, 170);
  // Normal, down and up faces of zoom in, zoom out and reset; only the up ones show.
  ImgZoomIn1N_2 = ZoomImage(this, "ImgZoomIn1N_2", "skin/zoomin_default.png", 510, 220, false);
  ImgZoomOut1N_2 = ZoomImage(this, "ImgZoomOut1N_2", "skin/zoomout_default.png", 510, 256, false);
  ImgZoomReset1N_2 = ZoomImage(this, "ImgZoomReset1N_2", "skin/zoomreset_default.png", 510, 292, false);
  ImgZoomIn1D_2 = ZoomImage(this, "ImgZoomIn1D_2", "skin/zoomin_over.png", 510, 220, false);
  ImgZoomOut1D_2 = ZoomImage(this, "ImgZoomOut1D_2", "skin/zoomout_over.png", 510, 256, false);
  ImgZoomReset1D_2 = ZoomImage(this, "ImgZoomReset1D_2", "skin/zoomreset_over.png", 510, 292, false);
  ImgZoomIn1U_2 = ZoomImage(this, "ImgZoomIn1U_2", "skin/zoomin_default.png", 510, 220, true);
  ImgZoomOut1U_2 = ZoomImage(this, "ImgZoomOut1U_2", "skin/zoomout_default.png", 510, 256, true);
  ImgZoomReset1U_2 = ZoomImage(this, "ImgZoomReset1U_2", "skin/zoomreset_default.png", 510, 292, true);

  VekScrollbar1->OnChange = [this](QObject*) { VekScrollbar1Change(); };
  VekScrollbar2->OnChange = [this](QObject*) { VekScrollbar2Change(); };
  Vek_Test->OnClick = [this](QObject*) { ButtonTestClick(); };
  VekDefault->OnClick = [this](QObject*) { ButtonDefaultClick(); };
  VekOk->OnClick = [this](QObject*) { ImgOkClick(); };
  for (TVekButton* b : {VekCancel, VekClose, Vek_close}) b->OnClick = [this](QObject*) { ImgCancelClick(); };
  Vek_mini_8->OnClick = [this](QObject*) { Vek_mini_8Click(); };
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // The order matters: reset, out, in, each with its pressed face before its released one.
  // FormActivate passes the entries to InitWavChart by these positions and the click handlers
  // below pick 1, 3 and 5, so a change here has to be made in both places.
  for (vcl::TImage* image : {ImgZoomReset1D_2, ImgZoomReset1U_2, ImgZoomOut1D_2, ImgZoomOut1U_2, ImgZoomIn1D_2,
                             ImgZoomIn1U_2})
    zoomImages_.push_back(std::make_unique<TChartImageControl>(*image));
  // Only the released faces are visible, so only they take clicks. The index is captured through
  // face = face because C++17 does not let a lambda capture a structured binding by its plain
  // name.
  for (auto [image, face] : {std::pair{ImgZoomReset1U_2, 1}, {ImgZoomOut1U_2, 3}, {ImgZoomIn1U_2, 5}})
    image->OnClick = [this, face = face](QObject*) { ZoomClick(zoomImages_[static_cast<size_t>(face)].get()); };
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

// A dialog destroyed while still open has not passed through done, so it is closed here as
// cancelled. The child controls that FormClose reads are still alive, since Qt deletes them after
// this body.
TSetDoorLimitDlg::~TSetDoorLimitDlg() {
  if (!closed_) FormClose(false);
}

// Each showing starts a new round: with closed_ left set, FormClose would return at once and
// neither store the settings nor give the chart back.
void TSetDoorLimitDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  closed_ = false;
  FormActivate();
}

void TSetDoorLimitDlg::FormActivate() {
  const auto& u = UserSettings();
  StartValue = u.RecordStartLevel;
  // The end silence is stored in hundreds and shown in full: a stored 12 becomes 1200 on the bar.
  EndValue = u.RecordEndSilence * 100;
  TestIdle = 1;
  VekScrollbar1->SetPosition(StartValue);
  VekScrollbar2->SetPosition(EndValue);
  // Called directly as well, so the labels are right whether or not setting a position raised
  // OnChange. Later steps read the labels, not the bars.
  VekScrollbar1Change();
  VekScrollbar2Change();
  auto& s = StudyState();
  s.PlayState = 9;
  s.StudyMode = 0;
  s.LearnerWaveFeed = 0;
  TWavChartState& learner = PageViewState().WavCharts[1];
  // Saved only on the first show of a round. A second show event before the close, such as the one
  // after a minimise, would otherwise save the trial chart over the learner's own. The borrowed
  // chart is set up with this dialog's view and zoom images, so the saved one has to be back
  // before they are destroyed.
  if (!chartLent_) savedLearnerChart_ = learner;
  chartLent_ = true;
  InitWavChart(learner, WavChart1_2->View, kTrialWaveColor, zoomImages_[0].get(), zoomImages_[1].get(),
               zoomImages_[2].get(), zoomImages_[3].get(), zoomImages_[4].get(), zoomImages_[5].get());
}

void TSetDoorLimitDlg::VekScrollbar1Change() { LabelStartDoorLimit->setNum(VekScrollbar1->Position()); }
void TSetDoorLimitDlg::VekScrollbar2Change() { LabelEndDoorLimit->setNum(VekScrollbar2->Position()); }

// One button starts and stops the trial, and its State tells which: set means a trial is running.
// FormClose uses the stop branch too.
void TSetDoorLimitDlg::ButtonTestClick() {
  auto& s = StudyState();
  if (Vek_Test->State()) {
    Vek_Test->SetState(false);
    LabelPrompt->hide();
    s.PlayState = 10;
    s.LearnerWaveFeed = 0;
    StopRecordingPlayback();
    StopAllPlayback();
    TestIdle = 1;
    VekDefault->setEnabled(true);
    return;
  }
  Vek_Test->SetState(true);
  TestIdle = 0;
  // Off for the length of the trial; ButtonDefaultClick checks TestIdle for the same reason.
  VekDefault->setEnabled(false);
  LabelPrompt->show();
  // The recorder gets its limits only here, so moving a bar during a trial changes the label but
  // not the running recording. The division drops the rest: 1250 reaches the recorder as 12.
  StartValue = LabelStartDoorLimit->text().toInt();
  EndValue = LabelEndDoorLimit->text().toInt();
  SetRecordThreshold(StartValue, EndValue / 100);
  // The feed and the play state are set before the recording starts, so they already hold when it
  // does.
  s.LearnerWaveFeed = 1;
  s.PlayState = 0;
  StartRecordSegment(kTrialSegment, kTrialLength);
  LabelPrompt->setText(Ui("等待录音..."));
}

// Moves only the bars; their OnChange carries the values to the labels. Nothing is stored until
// the dialog is accepted.
void TSetDoorLimitDlg::ButtonDefaultClick() {
  if (!TestIdle) return;
  StartValue = kDefaultStart;
  EndValue = kDefaultEnd;
  VekScrollbar1->SetPosition(StartValue);
  VekScrollbar2->SetPosition(EndValue);
}

// The click runs accept on the hidden button, then done and FormClose(true), so the values are
// stored before the dialog ends.
void TSetDoorLimitDlg::ImgOkClick() { OKBtn->click(); }
void TSetDoorLimitDlg::ImgCancelClick() { CancelBtn->click(); }

// Slot 1 is the learner's chart, which belongs to this dialog as long as it is shown.
void TSetDoorLimitDlg::ZoomClick(TChartImage* image) { ZoomWavChart(PageViewState().WavCharts[1], image); }

// Releases that a child control leaves unhandled arrive here as well, since Qt passes them up to
// the parent.
void TSetDoorLimitDlg::mouseReleaseEvent(QMouseEvent* e) {
  QDialog::mouseReleaseEvent(e);
  reject();  // a click on the dialog's face closes it
}

// QDialog sends accept, reject, Escape and the window's close through here. FormClose runs first,
// so settings and chart are in place again by the time the caller of exec goes on.
void TSetDoorLimitDlg::done(int r) {
  FormClose(r == QDialog::Accepted);
  QDialog::done(r);
}

// Runs once per showing; the destructor or a second done finds closed_ set and changes nothing.
void TSetDoorLimitDlg::FormClose(bool ok) {
  if (closed_) return;
  closed_ = true;
  StudyState().PlayState = 10;
  StopAllPlayback();
  StopRecordingPlayback();
  // The button is forced to its running state so that the click takes the stop branch even when no
  // trial was on. That branch ends the feed, hides the prompt and enables VekDefault again.
  Vek_Test->SetState(true);
  ButtonTestClick();
  StartValue = LabelStartDoorLimit->text().toInt();
  EndValue = LabelEndDoorLimit->text().toInt();
  auto& u = UserSettings();
  // Only whole hundreds survive: a label of 1250 is stored as 12 and comes back as 1200 next time.
  if (ok) {
    u.RecordStartLevel = StartValue;
    u.RecordEndSilence = EndValue / 100;
  }
  // A cancelled dialog gives the recorder the stored values back.
  SetRecordThreshold(u.RecordStartLevel, u.RecordEndSilence);
  // Without a loan the saved chart is empty or out of date and must not overwrite the learner's.
  if (chartLent_) PageViewState().WavCharts[1] = savedLearnerChart_;
  chartLent_ = false;
}

void TSetDoorLimitDlg::Vek_mini_8Click() {
  if (QWidget* main = QApplication::activeWindow()) main->showMinimized();
}

}  // namespace vizu
