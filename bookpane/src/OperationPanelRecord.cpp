// The operation page's recording panel: the learner's take of a recording field,
// recorded, heard again and sent to the upload service as an MP3.
#include <QLabel>
#include <algorithm>
#include <QWidget>

#include "Book.h"
#include "BookPage.h"
#include "OperationPanel.h"
#include "OperationPanelWidgets.h"
#include "PaneLogin.h"
#include "PaneUploads.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/SentenceText.h"
#include "book/StudyRecord.h"
#include "foundation/SkinPictures.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace bookpane {

namespace {

// A take may run this many bytes before the recorder ends it.
constexpr int32_t kRecordTargetLength = 3000000;
constexpr int8_t kRecordingFieldKind = -7;
constexpr int kRecordPanelHeight = 110;

vizu::TVekButton* RecordButton(QWidget* parent, const char* name, const char* faces, int x) {
  auto* b = new vizu::TVekButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  vizu::LoadVekButtonFaces(*b, faces);
  b->setGeometry(x, 40, 32, 32);
  return b;
}

// The upload service's host with its scheme, where the uploaded files are shown.
std::string FileServiceHost() {
  const rtl::TStringList& urls = vizu::BookListState().OpenBookList.ServiceUrls;
  const std::string url = urls.Count() > 0 ? urls[0] : std::string();
  const size_t scheme = url.find("://");
  const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return url.substr(0, path);
}

}  // namespace

void TOperationPanel::BuildRecordPanel() {
  auto& w = *w_;
  w.PanelRecord = new QWidget(page_.Panel_Main_Op());
  w.PanelRecord->setObjectName(QStringLiteral("Panel_Record"));
  w.PanelRecord->setAutoFillBackground(true);
  w.PanelRecord->setGeometry(40, 40, 420, kRecordPanelHeight);
  w.PanelRecord->hide();
  w.RecordBack = new vcl::TPaintBox(w.PanelRecord);
  w.RecordBack->setObjectName(QStringLiteral("PaintBox_Record_Back"));
  w.RecordBack->OnPaint = [this](QObject*) { PaintBox_Record_BackPaint(); };
  w.LabelRecord = new QLabel(w.PanelRecord);
  w.LabelRecord->setObjectName(QStringLiteral("Label_Record"));
  w.LabelRecord->setGeometry(16, 12, 300, 20);
  w.RecordStart = RecordButton(w.PanelRecord, "VekButton_Record_Start", "record", 16);
  w.RecordPlay = RecordButton(w.PanelRecord, "VekButton_Record_Play", "play", 56);
  w.RecordStop = RecordButton(w.PanelRecord, "VekButton_Record_Stop", "stop", 96);
  w.Upload = RecordButton(w.PanelRecord, "VekButton_Upload", "button_white", 300);
  w.Upload->resize(100, 34);
  w.Upload->SetCaption(rtl::Gbk("上传"));
  w.Upload->SetShowCaption(true);
  w.Upload->SetCaptionPositionx(36);
  w.Upload->SetCaptionPositiony(10);
  w.ViewUpload = new QLabel(QString::fromUtf8("<a href=\"#\">看看上传的声音</a>"), w.PanelRecord);
  w.ViewUpload->setObjectName(QStringLiteral("Label_ViewUpload_"));
  w.ViewUpload->setGeometry(280, 80, 130, 20);
  w.RecordClose = new vcl::TPaintBox(w.PanelRecord);
  w.RecordClose->setObjectName(QStringLiteral("PaintBox_Record_Close"));
  w.RecordClose->setGeometry(420 - 23, 6, 16, 16);
  w.RecordClose->Color = vcl::clWhite;
  w.RecordClose->OnPaint = [this](QObject*) { PaintBox_Record_ClosePaint(); };

  w.RecordStart->OnClick = [this](QObject*) { book_.Enter([&] { Button_Record_StartClick(); }); };
  w.RecordPlay->OnClick = [this](QObject*) { book_.Enter([&] { Button_Record_playClick(); }); };
  w.RecordStop->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_Record_StopClick(); }); };
  w.Upload->OnClick = [this](QObject*) { book_.Enter([&] { Button_Record_UploadClick(); }); };
  w.RecordClose->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    book_.Enter([&] { PaintBox_Record_CloseClick(); });
  };
  QObject::connect(w.ViewUpload, &QLabel::linkActivated, this, [this] { book_.Enter([&] { Label_ViewUpload_Click(); }); });
  ResetRecordButtons();
}

// The panel stands over the page's lower part, a white card in a blue frame.
void TOperationPanel::PlaceRecordPanel() {
  QWidget* page = page_.Panel_Main_Op();
  auto& w = *w_;
  const int width = std::max(page->width() - 160, 420);
  w.PanelRecord->setGeometry(80, std::max(page->height() - kRecordPanelHeight - 50, 0), width, kRecordPanelHeight);
  w.RecordBack->setGeometry(0, 0, width, kRecordPanelHeight);
  w.RecordBack->lower();
  w.Upload->move(width - 120, 40);
  w.ViewUpload->move(width - 140, 80);
  w.RecordClose->move(width - 23, 6);
}

void TOperationPanel::PaintBox_Record_BackPaint() {
  vcl::TCanvas& c = w_->RecordBack->Canvas();
  c.Brush.Style = vcl::bsSolid;
  c.Brush.Color = vcl::clWhite;
  c.Pen.Color = 0xEEAC00;
  c.Pen.Width = 3;
  c.Rectangle(vcl::Rect(0, 0, w_->RecordBack->width(), w_->RecordBack->height()));
}

void TOperationPanel::PaintBox_Record_ClosePaint() {
  vcl::TCanvas& c = w_->RecordClose->Canvas();
  c.Pen.Width = 2;
  c.Pen.Color = vcl::clGray;
  c.MoveTo(3, 3);
  c.LineTo(12, 12);
  c.MoveTo(12, 3);
  c.LineTo(3, 12);
}

QWidget* TOperationPanel::Panel_Record() const { return w_->PanelRecord; }
QLabel* TOperationPanel::Label_Record() const { return w_->LabelRecord; }
vizu::TVekButton* TOperationPanel::VekButton_Record_Start() const { return w_->RecordStart; }
vizu::TVekButton* TOperationPanel::VekButton_Record_Play() const { return w_->RecordPlay; }
vizu::TVekButton* TOperationPanel::VekButton_Record_Stop() const { return w_->RecordStop; }
vizu::TVekButton* TOperationPanel::VekButton_Upload() const { return w_->Upload; }

std::string TOperationPanel::RecordingMp3File() const { return book_.State().WorkFolder + "Temp/temp.mp3"; }

void TOperationPanel::SayRecord(const std::string& gbk) {
  uploads_.LabelRecord = gbk;
  if (w_->LabelRecord) w_->LabelRecord->setText(QString::fromStdString(rtl::GbkToUtf8(gbk)));
}

void TOperationPanel::ResetRecordButtons() {
  w_->RecordStart->SetActiveLight(true);
  w_->RecordStart->setEnabled(true);
  w_->RecordPlay->setEnabled(true);
  w_->RecordStop->setEnabled(false);
}

void TOperationPanel::RecordPanelNotice(uint32_t message) {
  constexpr uint32_t kPlayDone = 1033, kStarted = 1035, kEnded = 1036;
  if (message == kStarted) {
    SayRecord(rtl::Gbk("录音已经开始"));
    return;
  }
  if (message == kEnded)
    SayRecord(rtl::Gbk("录音已经结束"));
  else if (message == kPlayDone) {
    StopTimer14();
    SayRecord("");
  } else {
    return;
  }
  ResetRecordButtons();
  RecordPanelRecording = 0;
  if (vcl::TPaintBox* box = page_.PaintBox_Main_Op()) box->update();
}

void TOperationPanel::HideRecordPanel() {
  const bool shown = w_->PanelRecord->isVisible();
  w_->PanelRecord->hide();
  if (shown) ResetRecordButtons();
}

void TOperationPanel::Button_Record_StartClick() {
  if (vizu::IsRecording()) {
    vizu::FinishRecording();
    ResetRecordButtons();
    SayRecord("");
    RecordPanelRecording = 0;
    return;
  }
  vizu::StopAllPlayback();
  vizu::StudyState().PlayState = 0;
  RecordPanelRecording = 1;
  const int32_t segment = vizu::OperationPanelState().RecordSegment;
  if (segment > 0) vizu::StartRecordSegment(segment, kRecordTargetLength);
  SayRecord(rtl::Gbk("正在等待您的录音"));
  w_->RecordStart->SetActiveLight(false);
  w_->RecordStart->setEnabled(false);
  w_->RecordPlay->setEnabled(true);
  w_->RecordStop->setEnabled(true);
}

void TOperationPanel::Button_Record_playClick() {
  vizu::FinishRecording();
  RecordPanelRecording = 0;
  vizu::StudyState().PlayState = 0;
  const int32_t segment = vizu::OperationPanelState().RecordSegment;
  if (segment > 0 && vizu::PlayRecording(segment)) {
    SayRecord(rtl::Gbk("正在播放您的录音"));
    w_->RecordStart->SetActiveLight(true);
    w_->RecordStart->setEnabled(true);
    w_->RecordPlay->setEnabled(false);
    w_->RecordStop->setEnabled(true);
  } else {
    SayRecord(rtl::Gbk("您尚未录音"));
  }
}

void TOperationPanel::VekButton_Record_StopClick() {
  SayRecord("");
  vizu::FinishRecording();
  RecordPanelRecording = 0;
  vizu::StudyState().PlayState = 0;
  ResetRecordButtons();
}

void TOperationPanel::PaintBox_Record_CloseClick() {
  const int32_t view = vizu::OperationPanelState().RecordOperation;
  if (view >= 1 && view <= vizu::kLessonTableSlots) {
    uint8_t* bytes = vizu::LessonState().SentenceExtras.Records[static_cast<size_t>(view - 1)].Bytes.data();
    bytes[30] &= 0xFE;  // the record button is off
  }
  if (vcl::TPaintBox* box = page_.PaintBox_Main_Op()) box->update();
  vizu::StopAllPlayback();
  RecordPanelRecording = 0;
  w_->PanelRecord->hide();
  ResetRecordButtons();
  rtl::ProcessMessages();
  AttachOperationPage();
}

void TOperationPanel::Button_Record_UploadClick() {
  const vizu::TOperationPanelState& op = vizu::OperationPanelState();
  const int32_t field = op.RecordAnswerItem, segment = op.RecordSegment;
  const int32_t fields = std::clamp<int32_t>(vizu::LessonState().ExerciseCounts.GroupCount(), 0, vizu::kLessonTableSlots);
  if (field < 1 || field > fields || segment <= 0) return;
  const vizu::TExerciseGroup* g = vizu::LessonState().ExerciseGroups[static_cast<size_t>(field - 1)].get();
  if (!g || g->Kind() != kRecordingFieldKind) return;
  if (!vizu::RecordingExists(segment)) return SayRecord(rtl::Gbk("您尚未录音"));
  if (!login_.User.LoggedIn()) return login_.ShowPanel();

  SayRecord(rtl::Gbk("正在转换您的录音"));
  if (vizu::XaudioPlayerThread && vizu::XaudioPlayerThread->XaudioPlayer1) vizu::XaudioPlayerThread->XaudioPlayer1->Stop();
  Converting = true;
  rtl::ProcessMessages();
  const std::string mp3 = RecordingMp3File();
  rtl::ForceDirectories(rtl::ExtractFilePath(mp3));
  rtl::DeleteFile(mp3);
  // A file cut short is not sent: the service would keep a broken take.
  const bool converted =
      vizu::XaudioPlayerThread && vizu::XaudioPlayerThread->ExportRecordingFields(mp3, field);
  Converting = false;
  if (!converted) rtl::DeleteFile(mp3);

  SayRecord(rtl::Gbk("正在上传您的录音"));
  uploads_.UploadRecordingField(field, mp3);
  SayRecord(uploads_.LabelRecord);

  // The study log links the uploaded file, whatever the upload's outcome.
  std::string key;
  vizu::NormalizeSentenceText(vizu::LessonString(g->KeyIndex()), key);
  const std::string link = "<a href=\"" + FileServiceHost() + "/Web/UserUpload/" + uploads_.LastFieldFileName +
                           "\" target=\"_blank\">" + rtl::Gbk("录音") + "</a>";
  PostClientLog("&Action=" + std::to_string(field) + "<" + std::to_string(g->Points()) + "<" +
                rtl::PercentEncode(rtl::XmlEscape(link)) + "<" + rtl::PercentEncode(rtl::XmlEscape(key)));
  LogUsage();
}

void TOperationPanel::Label_ViewUpload_Click() {
  vizu::OpenWebUrl(vizu::BookListState().UserServiceRootUrl + "/Mivo_ForProduct/ViewUpload?MainProductID=" +
                   std::to_string(vizu::BookListState().OpenBookList.Header.ListId) +
                   "&ProductID=" + std::to_string(login_.DefaultProductId) +
                   "&UserName=" + rtl::PercentEncode(login_.User.LoginUserName) +
                   "&UserID=" + std::to_string(login_.User.LoginUserId) +
                   "&EXID=" + std::to_string(vizu::OperationPanelState().RecordAnswerItem + 10) + "&BokID=" +
                   std::to_string(vizu::LessonIsOpen()
                                      ? vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).LessonId
                                      : 0));
}

}  // namespace bookpane
