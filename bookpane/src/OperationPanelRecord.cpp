// The operation page's recording panel: the learner's take of a recording field,
// recorded, heard again and sent to the upload service as an MP3.
#include <QLabel>
#include <algorithm>
#include <QWidget>

#include "PaneControls.h"
#include "Book.h"
#include "BookPage.h"
#include "HomeworkPanel.h"
#include "OperationPanel.h"
#include "OperationPanelWidgets.h"
#include "PaneChrome.h"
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
#include "foundation/UiText.h"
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
#include "voice/VoiceMessages.h"
#include "audio/Wave.h"
#include "book/WavChart.h"

namespace bookpane {

namespace {

// A take may run this many bytes before the recorder ends it.
constexpr int32_t kRecordTargetLength = 3000000;
// Button_Record_UploadClick sends fields of this kind and turns the others away.
constexpr int8_t kRecordingFieldKind = -7;
constexpr int kRecordPanelHeight = 110;

// The card's buttons share one row at y 40 and start as 32 by 32; CaptionRecordButton resizes its
// own afterwards.
vizu::TVekButton* RecordButton(QWidget* parent, const char* name, const char* faces, int x) {
  auto* b = MakeControl<vizu::TVekButton>(parent, name, x, 40, 32, 32);
  vizu::LoadVekButtonFaces(*b, faces);
  return b;
}

// A white button with its caption (UTF-8 source text) at captionAt.
vizu::TVekButton* CaptionRecordButton(QWidget* parent, const char* name, const char* caption, int x, QSize size,
                                      QPoint captionAt) {
  vizu::TVekButton* b = RecordButton(parent, name, "button_white", x);
  b->resize(size);
  b->SetCaption(rtl::Gbk(caption));
  b->SetShowCaption(true);
  b->SetCaptionPositionx(captionAt.x());
  b->SetCaptionPositiony(captionAt.y());
  return b;
}

}  // namespace

// Builds the hidden card once. The sizes given here are a starting layout for a card 420 wide, and
// PlaceRecordPanel fits most of them to the page later. The handlers go through book_.Enter, so
// that each click or paint runs as an entry into the pane.
void TOperationPanel::BuildRecordPanel() {
  auto& w = *w_;
  w.PanelRecord = new QWidget(page_.Panel_Main_Op());
  w.PanelRecord->setObjectName(QStringLiteral("Panel_Record"));
  w.PanelRecord->setAutoFillBackground(true);
  w.PanelRecord->setGeometry(40, 40, 420, kRecordPanelHeight);
  w.PanelRecord->hide();
  // Made first because Qt stacks later siblings on top: the background has to lie under the label
  // and buttons.
  w.RecordBack = new vcl::TPaintBox(w.PanelRecord);
  w.RecordBack->setObjectName(QStringLiteral("PaintBox_Record_Back"));
  w.RecordBack->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Record_BackPaint(); }); };
  w.LabelRecord = new QLabel(w.PanelRecord);
  w.LabelRecord->setObjectName(QStringLiteral("Label_Record"));
  w.LabelRecord->setGeometry(16, 12, 300, 20);
  w.RecordStart = RecordButton(w.PanelRecord, "VekButton_Record_Start", "record", 16);
  w.RecordPlay = RecordButton(w.PanelRecord, "VekButton_Record_Play", "play", 56);
  w.RecordStop = RecordButton(w.PanelRecord, "VekButton_Record_Stop", "stop", 96);
  w.Upload = CaptionRecordButton(w.PanelRecord, "VekButton_Upload", "上传", 300, QSize(100, 34), QPoint(36, 10));
  // The target # leads nowhere. It makes the label emit linkActivated, and Label_ViewUpload_Click
  // builds the real address at that moment.
  w.ViewUpload = new QLabel(QString::fromUtf8("<a href=\"#\">看看上传的声音</a>"), w.PanelRecord);
  w.ViewUpload->setObjectName(QStringLiteral("Label_ViewUpload_"));
  w.ViewUpload->setGeometry(280, 80, 130, 20);
  w.RecSet = CaptionRecordButton(w.PanelRecord, "VekButton_RecSet", "设置", 136, QSize(60, 30), QPoint(16, 8));
  w.ChartRecord = new vizu::TWavChartBox(w.PanelRecord);
  w.ChartRecord->setObjectName(QStringLiteral("Chart_Record"));
  w.ChartRecord->setGeometry(204, 36, 80, 64);
  // Runs after the curve is drawn, so the markers lie over it.
  w.ChartRecord->OnAfterDrawSeries = [this](vizu::TChartPainter& painter) {
    book_.Enter([&] { vizu::DrawWavChartMarkers(learnerChart_, painter); });
  };
  w.RecordClose = new vcl::TPaintBox(w.PanelRecord);
  w.RecordClose->setObjectName(QStringLiteral("PaintBox_Record_Close"));
  w.RecordClose->setGeometry(420 - 23, 6, 16, 16);
  w.RecordClose->Color = vcl::clWhite;
  w.RecordClose->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Record_ClosePaint(); }); };
  w.RecordLeft = new vcl::TPaintBox(w.PanelRecord);
  w.RecordLeft->setObjectName(QStringLiteral("PaintBox_Record_Left"));
  w.RecordLeft->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Record_LeftPaint(); }); };
  w.RecordRight = new vcl::TPaintBox(w.PanelRecord);
  w.RecordRight->setObjectName(QStringLiteral("PaintBox_Record_Right"));
  w.RecordRight->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Record_RightPaint(); }); };

  w.RecordStart->OnClick = [this](QObject*) { book_.Enter([&] { Button_Record_StartClick(); }); };
  w.RecordPlay->OnClick = [this](QObject*) { book_.Enter([&] { Button_Record_playClick(); }); };
  w.RecordStop->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_Record_StopClick(); }); };
  w.Upload->OnClick = [this](QObject*) { book_.Enter([&] { Button_Record_UploadClick(); }); };
  w.RecSet->OnClick = [this](QObject*) { book_.Enter([&] { Button_Record_setClick(); }); };
  w.RecordClose->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    book_.Enter([&] { PaintBox_Record_CloseClick(); });
  };
  QObject::connect(w.ViewUpload, &QLabel::linkActivated, this, [this] { book_.Enter([&] { Label_ViewUpload_Click(); }); });
  // Sets the idle state, with Stop off, before the card is first shown.
  ResetRecordButtons();
}

// The panel stands over the page's lower part: a white card in a blue line.
void TOperationPanel::PlaceRecordPanel() {
  QWidget* page = page_.Panel_Main_Op();
  auto& w = *w_;
  // A page of 1000 by 700 gives a card 840 wide at (80, 540), which leaves 80 at each side and 50
  // below. On pages narrower than 580 the card stays 420 wide, the width the button row was laid
  // out for.
  const int width = std::max(page->width() - 160, 420);
  w.PanelRecord->setGeometry(80, std::max(page->height() - kRecordPanelHeight - 50, 0), width, kRecordPanelHeight);
  // The card lies between the panel's two sides; each side is as wide as its picture.
  auto thickness = [this](const char* name) {
    auto* picture = book_.Chrome().Find<vcl::TImage>(name);
    // A missing or empty picture still counts as 1, so neither side gets a width of 0.
    return picture ? std::max(picture->Picture().Width(), 1) : 1;
  };
  const int left = thickness("Image_Operation_L"), right = thickness("Image_Operation_R");
  w.RecordLeft->setGeometry(0, 0, left, kRecordPanelHeight);
  w.RecordRight->setGeometry(width - right, 0, right, kRecordPanelHeight);
  w.RecordBack->setGeometry(left, 0, std::max(width - left - right, 0), kRecordPanelHeight);
  // The background spans the whole middle of the card and would hide the controls if it rose above
  // them.
  w.RecordBack->lower();
  w.Upload->move(width - 120, 40);
  // The chart takes what the buttons leave: on a card 840 wide it is 486 wide and ends at 690,
  // short of the link at 700 and the upload button at 720. The floor of 80 also keeps the span in
  // ClearLearnerChart from becoming 0.
  w.ChartRecord->setGeometry(204, 36, std::max(width - 204 - 150, 80), 64);
  w.ViewUpload->move(width - 140, 80);
}

QWidget* TOperationPanel::Panel_Record() const { return w_->PanelRecord; }
QLabel* TOperationPanel::Label_Record() const { return w_->LabelRecord; }
vizu::TVekButton* TOperationPanel::VekButton_Record_Start() const { return w_->RecordStart; }
vizu::TVekButton* TOperationPanel::VekButton_Record_Play() const { return w_->RecordPlay; }
vizu::TVekButton* TOperationPanel::VekButton_Record_Stop() const { return w_->RecordStop; }
vizu::TVekButton* TOperationPanel::VekButton_Upload() const { return w_->Upload; }

// One fixed file serves all fields, so a new conversion replaces the last one;
// Button_Record_UploadClick therefore refuses to convert while an upload is busy. DataFolder has
// to end with a separator, since none is added here.
std::string TOperationPanel::RecordingMp3File() const { return book_.State().DataFolder + "Temp/temp.mp3"; }

// Keeps the line in GBK beside the uploads and shows it as UTF-8. After an upload the argument is
// LabelRecord itself, and assigning a string to itself leaves it unchanged.
void TOperationPanel::SayRecord(const std::string& gbk) {
  uploads_.LabelRecord = gbk;
  if (w_->LabelRecord) w_->LabelRecord->setText(QString::fromStdString(rtl::GbkToUtf8(gbk)));
}

// The idle state: a take can be started or heard, and there is nothing to stop.
void TOperationPanel::ResetRecordButtons() {
  w_->RecordStart->SetActiveLight(true);
  w_->RecordStart->setEnabled(true);
  w_->RecordPlay->setEnabled(true);
  w_->RecordStop->setEnabled(false);
}

void TOperationPanel::RecordPanelNotice(uint32_t message) {
  constexpr uint32_t kPlayDone = 1033, kStarted = 1035, kEnded = 1036;
  // A start just changes the line. The two endings share the code below, which brings the card
  // back to idle, and other messages return without touching anything.
  if (message == kStarted) {
    SayRecord(rtl::Gbk("录音已经开始"));
    return;
  }
  if (message == kEnded)
    SayRecord(rtl::Gbk("录音已经结束"));
  else if (message == kPlayDone) {
    // The end of a recording leaves this timer alone; the end of playback also ends the moving
    // highlight.
    StopTimer14();
    SayRecord("");
    // A play button left on would stop, not play, at its next click.
    vizu::ClearPlayRangeSelections();
  } else {
    return;
  }
  ResetRecordButtons();
  RecordPanelRecording = 0;
  if (vcl::TPaintBox* box = page_.PaintBox_Main_Op()) box->update();
  if (message == kPlayDone)
    if (vcl::TPaintBox* box = book_.Homework().PaintBox_Homework()) box->update();
}

void TOperationPanel::TakeStopped(bool recorded) {
  // The engine may stop for reasons that have nothing to do with this card, so without a take of
  // its own it keeps its line and buttons.
  if (!RecordPanelRecording) return;
  SayRecord(recorded ? rtl::Gbk("录音已经结束") : std::string());
  ResetRecordButtons();
  RecordPanelRecording = 0;
}

void TOperationPanel::HideRecordPanel() {
  // Read before hide(), after which it would be false. RecordPanelRecording is not touched here,
  // so callers that end a take clear it themselves.
  const bool shown = w_->PanelRecord->isVisible();
  w_->PanelRecord->hide();
  if (shown) ResetRecordButtons();
}

void TOperationPanel::LessonOpened() {
  HideRecordPanel();
  RecordPanelRecording = 0;
  SayRecord("");
}

void TOperationPanel::Button_Record_StartClick() {
  // During a recording the click ends the take instead of starting another.
  if (vizu::IsRecording()) {
    vizu::FinishRecording();
    ResetRecordButtons();
    SayRecord("");
    RecordPanelRecording = 0;
    return;
  }
  vizu::StopAllPlayback();
  vizu::StudyState().PlayState = 0;
  ClearLearnerChart();
  // Set before the recorder starts, because FeedLearnerChart drops captured blocks while it is 0
  // and the first ones would be missing from the chart.
  RecordPanelRecording = 1;
  const int32_t segment = vizu::OperationPanelState().RecordSegment;
  if (segment > 0) vizu::StartRecordSegment(segment, kRecordTargetLength);
  // Says that the recorder is waiting; the started notice in RecordPanelNotice replaces it.
  SayRecord(rtl::Gbk("正在等待您的录音"));
  w_->RecordStart->SetActiveLight(false);
  w_->RecordStart->setEnabled(false);
  w_->RecordPlay->setEnabled(true);
  w_->RecordStop->setEnabled(true);
}

void TOperationPanel::Button_Record_playClick() {
  // A take still running is finished first, so that what is played is a closed recording.
  vizu::FinishRecording();
  RecordPanelRecording = 0;
  vizu::StudyState().PlayState = 0;
  // Playback draws into the same chart as recording, so the old curve is emptied first.
  ClearLearnerChart();
  const int32_t segment = vizu::OperationPanelState().RecordSegment;
  if (segment > 0 && vizu::PlayRecording(segment)) {
    SayRecord(rtl::Gbk("正在播放您的录音"));
    w_->RecordStart->SetActiveLight(true);
    w_->RecordStart->setEnabled(true);
    // Play stays off until playback ends or Stop is clicked, as both go through
    // ResetRecordButtons.
    w_->RecordPlay->setEnabled(false);
    w_->RecordStop->setEnabled(true);
  } else {
    // Reached without a segment or when PlayRecording reports failure.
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

bool TOperationPanel::TakeHeldElsewhere(const std::string& text) {
  if (!RecordPanelRecording || !w_->PanelRecord->isVisible()) return false;
  VekButton_Record_StopClick();
  // Stopping blanks the line, so the text has to come after it.
  SayRecord(text);
  return true;
}

void TOperationPanel::PaintBox_Record_CloseClick() {
  const int32_t view = vizu::OperationPanelState().RecordOperation;
  // RecordOperation counts from 1 and the table from 0, so 0 or a number past the table touches no
  // record.
  if (view >= 1 && view <= vizu::kLessonTableSlots) {
    uint8_t* bytes = vizu::LessonState().SentenceExtras.Records[static_cast<size_t>(view - 1)].Bytes.data();
    // The mask clears the lowest bit and keeps the other seven: 0x05 becomes 0x04.
    bytes[30] &= 0xFE;  // the record button is off
  }
  if (vcl::TPaintBox* box = page_.PaintBox_Main_Op()) box->update();
  vizu::StopAllPlayback();
  RecordPanelRecording = 0;
  w_->PanelRecord->hide();
  ResetRecordButtons();
  // Lets the hidden card vanish from the screen before the page is attached again.
  rtl::ProcessMessages();
  AttachOperationPage();
}

void TOperationPanel::Button_Record_UploadClick() {
  const vizu::TOperationPanelState& op = vizu::OperationPanelState();
  const int32_t field = op.RecordAnswerItem, segment = op.RecordSegment;
  const int32_t fields = std::clamp<int32_t>(vizu::LessonState().ExerciseCounts.GroupCount(), 0, vizu::kLessonTableSlots);
  // Field and segment are checked first, as field - 1 is the index used on the next line.
  if (field < 1 || field > fields || segment <= 0) return;
  const vizu::TExerciseGroup* g = vizu::LessonState().ExerciseGroups[static_cast<size_t>(field - 1)].get();
  if (!g || g->Kind() != kRecordingFieldKind) return;
  if (!vizu::RecordingExists(segment)) return SayRecord(rtl::Gbk("您尚未录音"));
  // After the login the whole method runs again from the top, so the field, its kind and the
  // recording are checked anew in case they changed meanwhile.
  if (!login_.User.LoggedIn()) return login_.AskAccount([this] { Button_Record_UploadClick(); });
  // One upload at a time: the take's MP3 made anew would change the file on its way.
  if (uploads_.UploadBusy) return vizu::ChiShowMessage(rtl::Gbk("上传通道占用中。"));

  SayRecord(rtl::Gbk("正在转换您的录音"));
  if (vizu::XaudioPlayerThread && vizu::XaudioPlayerThread->XaudioPlayer1) vizu::XaudioPlayerThread->XaudioPlayer1->Stop();
  // Stays set over ProcessMessages and the export, so handlers that run in between can tell that a
  // conversion is under way.
  Converting = true;
  // Lets the new line appear before the export, which holds this thread until it returns.
  rtl::ProcessMessages();
  const std::string mp3 = RecordingMp3File();
  rtl::ForceDirectories(rtl::ExtractFilePath(mp3));
  // The last take's file goes first, so a failed export cannot leave an older recording under this
  // name.
  rtl::DeleteFile(mp3);
  // A file cut short is not sent: the service would keep a broken take.
  const bool converted =
      vizu::XaudioPlayerThread && vizu::XaudioPlayerThread->ExportRecordingFields(mp3, field);
  Converting = false;
  if (!converted) rtl::DeleteFile(mp3);

  SayRecord(rtl::Gbk("正在上传您的录音"));
  // The field's key and points as they are now: the lesson may change while the take goes.
  std::string key;
  vizu::NormalizeSentenceText(vizu::LessonString(g->KeyIndex()), key);
  const int32_t points = g->Points();
  uploads_.UploadRecordingField(field, mp3, [this, field, points, key] {
    // Shows the line that the upload left in LabelRecord.
    SayRecord(uploads_.LabelRecord);
    // The study log links the uploaded file, whatever the upload's outcome.
    const std::string link = UploadedRecordingLink(uploads_.LastFieldFileName);
    // The parts are divided by <, so field 3 with 5 points starts as &Action=3<5< and goes on with
    // link and key. Both are XML-escaped and then percent-encoded: a < or & inside them can then
    // neither pass for a divider nor begin a new form value.
    PostClientLog("&Action=" + std::to_string(field) + "<" + std::to_string(points) + "<" +
                  rtl::PercentEncode(rtl::XmlEscape(link)) + "<" + rtl::PercentEncode(rtl::XmlEscape(key)));
    LogUsage();
  });
}

void TOperationPanel::Button_Record_setClick() {
  BindLearnerChart();
  book_.Vek_Set_TClick();
}

vizu::TWavChartBox* TOperationPanel::Chart_Record() const { return w_->ChartRecord; }

void TOperationPanel::BindLearnerChart() {
  vizu::InitWavChart(learnerChart_, w_->ChartRecord->View, vizu::kPageBlue, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
}

void TOperationPanel::ClearLearnerChart() {
  // Bound on first use, for a card that was opened without BindLearnerChart.
  if (!learnerChart_.Chart) BindLearnerChart();
  // Whole-number division: a chart 486 wide spans 6 seconds, one of 80 spans 1.
  vizu::ClearWavChart(learnerChart_, w_->ChartRecord->width() / 80);
}

// Adds one sound block to the curve. lParam carries the address of the block's wave header, so a
// zero is turned away before it is read.
void TOperationPanel::FeedLearnerChart(const rtl::TMsg& msg, bool fromRecorder) {
  if (!fromRecorder || !msg.lParam || !learnerChart_.Chart) return;
  // Splits the test below: a captured block needs RecordPanelRecording, while any other message
  // must be MM_WOM_DONE and find the card visible.
  const bool captured = msg.message == vizu::MM_WIM_DATA;
  // Blocks come in while the panel records, and play back while it is shown.
  if (captured ? !RecordPanelRecording : msg.message != vizu::MM_WOM_DONE || !w_->PanelRecord->isVisible()) return;
  const auto* h = reinterpret_cast<const audio::TWaveHdr*>(msg.lParam);
  if (!h->lpData) return;
  // A capture buffer may come back partly filled, so its recorded count is used; a played buffer
  // counts in full.
  const uint32_t bytes = captured ? h->dwBytesRecorded : h->dwBufferLength;
  // Samples are 16 bits, so 4096 bytes make 2048 samples, cut to kMaxSamplesPerBlock if that is
  // less. The rate factor is held within 1..255 because it is narrowed to a byte, where 256 would
  // turn into 0.
  vizu::AddWavChartSamples(learnerChart_, reinterpret_cast<const int16_t*>(h->lpData),
                           static_cast<int32_t>(std::min<uint32_t>(bytes / 2, vizu::kMaxSamplesPerBlock)),
                           static_cast<uint8_t>(std::clamp(vizu::VoiceState().RateFactor, 1, 255)));
}

// The page number sent as EXID is the field plus 10, so field 3 asks for 13. The user name is
// percent-encoded because it is free text that could break the query; the other values are plain
// numbers. BokID is 0 when no lesson is open.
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
