#include "book/DoorLimitSet.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "book/PageViewState.h"
#include "book/WavChartBox.h"
#include "foundation/AppGlobals.h"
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

TVekButton* CaptionButton(QWidget* parent, const char* caption, int left, int top) {
  auto* b = new TVekButton(parent);
  b->setGeometry(left, top, 80, 30);
  b->SetCaption(rtl::Gbk(caption));
  b->SetShowCaption(true);
  return b;
}

vcl::TImage* ZoomImage(QWidget* parent, int left, int top, bool shown) {
  auto* image = new vcl::TImage(parent);
  image->setGeometry(left, top, 20, 20);
  image->setVisible(shown);
  return image;
}

}  // namespace

TSetDoorLimitDlg::TSetDoorLimitDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  resize(kWidth, kHeight);
  VekScrollbar1 = new TVekScrollbar(this);
  VekScrollbar1->setGeometry(40, 80, 400, 20);
  VekScrollbar1->SetParams(300, 10000, 1);
  VekScrollbar1->SetLargeChange(100);
  VekScrollbar2 = new TVekScrollbar(this);
  VekScrollbar2->setGeometry(40, 150, 400, 20);
  VekScrollbar2->SetParams(300, 10000, 100);
  VekScrollbar2->SetLargeChange(100);
  LabelStartDoorLimit = new QLabel(QStringLiteral("300"), this);
  LabelStartDoorLimit->setGeometry(460, 80, 60, 20);
  LabelEndDoorLimit = new QLabel(QStringLiteral("300"), this);
  LabelEndDoorLimit->setGeometry(460, 150, 60, 20);
  LabelPrompt = new QLabel(this);
  LabelPrompt->setGeometry(40, 190, 480, 20);
  QFont bold = LabelPrompt->font();
  bold.setBold(true);
  LabelPrompt->setFont(bold);
  LabelPrompt->hide();
  Vek_Test = new TVekImageButton(this);
  Vek_Test->setGeometry(40, 410, 80, 30);
  VekOk = CaptionButton(this, "确定", 260, 410);
  VekDefault = CaptionButton(this, "默认", 350, 410);
  VekCancel = CaptionButton(this, "取消", 440, 410);
  Vek_close = CaptionButton(this, "×", kWidth - 40, 8);
  Vek_close->resize(30, 30);
  VekClose = CaptionButton(this, "关闭", 0, 0);
  VekClose->hide();
  Vek_mini_8 = CaptionButton(this, "－", kWidth - 80, 8);
  Vek_mini_8->hide();
  OKBtn = new QPushButton(Ui("确定"), this);
  OKBtn->hide();
  CancelBtn = new QPushButton(Ui("取消"), this);
  CancelBtn->hide();
  WavChart1_2 = new TWavChartBox(this);
  WavChart1_2->setGeometry(40, 220, 460, 170);
  // Normal, down and up faces of zoom in, zoom out and reset; only the up ones show.
  ImgZoomIn1N_2 = ZoomImage(this, 510, 220, false);
  ImgZoomOut1N_2 = ZoomImage(this, 510, 245, false);
  ImgZoomReset1N_2 = ZoomImage(this, 510, 270, false);
  ImgZoomIn1D_2 = ZoomImage(this, 510, 220, false);
  ImgZoomOut1D_2 = ZoomImage(this, 510, 245, false);
  ImgZoomReset1D_2 = ZoomImage(this, 510, 270, false);
  ImgZoomIn1U_2 = ZoomImage(this, 510, 220, true);
  ImgZoomOut1U_2 = ZoomImage(this, 510, 245, true);
  ImgZoomReset1U_2 = ZoomImage(this, 510, 270, true);

  VekScrollbar1->OnChange = [this](QObject*) { VekScrollbar1Change(); };
  VekScrollbar2->OnChange = [this](QObject*) { VekScrollbar2Change(); };
  Vek_Test->OnClick = [this](QObject*) { ButtonTestClick(); };
  VekDefault->OnClick = [this](QObject*) { ButtonDefaultClick(); };
  VekOk->OnClick = [this](QObject*) { ImgOkClick(); };
  for (TVekButton* b : {VekCancel, VekClose, Vek_close}) b->OnClick = [this](QObject*) { ImgCancelClick(); };
  Vek_mini_8->OnClick = [this](QObject*) { Vek_mini_8Click(); };
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  for (vcl::TImage* image : {ImgZoomReset1D_2, ImgZoomReset1U_2, ImgZoomOut1D_2, ImgZoomOut1U_2, ImgZoomIn1D_2,
                             ImgZoomIn1U_2})
    zoomImages_.push_back(std::make_unique<TChartImageControl>(*image));
  for (auto [image, face] : {std::pair{ImgZoomReset1U_2, 1}, {ImgZoomOut1U_2, 3}, {ImgZoomIn1U_2, 5}})
    image->OnClick = [this, face = face](QObject*) { ZoomClick(zoomImages_[static_cast<size_t>(face)].get()); };
  if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
}

TSetDoorLimitDlg::~TSetDoorLimitDlg() {
  if (!closed_) FormClose(false);
}

void TSetDoorLimitDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  closed_ = false;
  FormActivate();
}

void TSetDoorLimitDlg::FormActivate() {
  const auto& u = UserSettings();
  StartValue = u.RecordStartLevel;
  EndValue = u.RecordEndSilence * 100;
  TestIdle = 1;
  VekScrollbar1->SetPosition(StartValue);
  VekScrollbar2->SetPosition(EndValue);
  VekScrollbar1Change();
  VekScrollbar2Change();
  auto& s = StudyState();
  s.PlayState = 9;
  s.StudyMode = 0;
  s.LearnerWaveFeed = 0;
  TWavChartState& learner = PageViewState().WavCharts[1];
  if (!chartLent_) savedLearnerChart_ = learner;
  chartLent_ = true;
  InitWavChart(learner, WavChart1_2->View, kTrialWaveColor, zoomImages_[0].get(), zoomImages_[1].get(),
               zoomImages_[2].get(), zoomImages_[3].get(), zoomImages_[4].get(), zoomImages_[5].get());
}

void TSetDoorLimitDlg::VekScrollbar1Change() { LabelStartDoorLimit->setNum(VekScrollbar1->Position()); }
void TSetDoorLimitDlg::VekScrollbar2Change() { LabelEndDoorLimit->setNum(VekScrollbar2->Position()); }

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
  VekDefault->setEnabled(false);
  LabelPrompt->show();
  StartValue = LabelStartDoorLimit->text().toInt();
  EndValue = LabelEndDoorLimit->text().toInt();
  SetRecordThreshold(StartValue, EndValue / 100);
  s.LearnerWaveFeed = 1;
  s.PlayState = 0;
  StartRecordSegment(kTrialSegment, kTrialLength);
  LabelPrompt->setText(Ui("等待录音..."));
}

void TSetDoorLimitDlg::ButtonDefaultClick() {
  if (!TestIdle) return;
  StartValue = kDefaultStart;
  EndValue = kDefaultEnd;
  VekScrollbar1->SetPosition(StartValue);
  VekScrollbar2->SetPosition(EndValue);
}

void TSetDoorLimitDlg::ImgOkClick() { OKBtn->click(); }
void TSetDoorLimitDlg::ImgCancelClick() { CancelBtn->click(); }

void TSetDoorLimitDlg::ZoomClick(TChartImage* image) { ZoomWavChart(PageViewState().WavCharts[1], image); }

void TSetDoorLimitDlg::mouseReleaseEvent(QMouseEvent* e) {
  QDialog::mouseReleaseEvent(e);
  reject();  // a click on the dialog's face closes it
}

void TSetDoorLimitDlg::done(int r) {
  FormClose(r == QDialog::Accepted);
  QDialog::done(r);
}

void TSetDoorLimitDlg::FormClose(bool ok) {
  if (closed_) return;
  closed_ = true;
  StudyState().PlayState = 10;
  StopAllPlayback();
  StopRecordingPlayback();
  Vek_Test->SetState(true);
  ButtonTestClick();
  StartValue = LabelStartDoorLimit->text().toInt();
  EndValue = LabelEndDoorLimit->text().toInt();
  auto& u = UserSettings();
  if (ok) {
    u.RecordStartLevel = StartValue;
    u.RecordEndSilence = EndValue / 100;
  }
  // A cancelled dialog gives the recorder the stored values back.
  SetRecordThreshold(u.RecordStartLevel, u.RecordEndSilence);
  if (chartLent_) PageViewState().WavCharts[1] = savedLearnerChart_;
  chartLent_ = false;
}

void TSetDoorLimitDlg::Vek_mini_8Click() {
  if (QWidget* main = QApplication::activeWindow()) main->showMinimized();
}

}  // namespace vizu
