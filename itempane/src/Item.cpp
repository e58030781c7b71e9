#include "Item.h"

#include "ItemFrame.h"
#include "WordPanel.h"
#include <QLabel>
#include <QWidget>
#include <algorithm>

#include "BookPage.h"
#include "OperationPanel.h"
#include "PaneBinding.h"
#include "PaneVoice.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "foundation/AppGlobals.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "voice/XaudioPlayerThread.h"

namespace itempane {

using bookpane::PaneBinding;
using bookpane::PaneVoice;

namespace {

// Finished takes after which the recording file is compacted at the pane's close.
constexpr int32_t kCompactAfterTakes = 100;

std::array<uint8_t, 44> CanonicalWaveHeader() {
  rtl::TByteWriter w;
  w.Bytes("RIFF").U32(0).Bytes("WAVEfmt ").U32(16).U16(1).U16(1).U32(22050).U32(44100).U16(2).U16(16);
  w.Bytes("data").U32(0);
  std::array<uint8_t, 44> h{};
  std::copy_n(w.Data().begin(), h.size(), h.begin());
  return h;
}

}  // namespace

TItem::TItem(const std::string& hostFolder, const std::string& libraryFolder)
    : form_(hostFolder, libraryFolder, bookpane::TPaneKind::Item) {
  if (QWidget* w = form_.Window()) w->setObjectName(QStringLiteral("Item"));
  frame_ = std::make_unique<TItemFrame>(form_);
  BindRecordPanel();
  OpenItemLedger();
  // The cover says what the pane does until the item is in.
  if (QWidget* cover = form_.Panel1()) {
    loading_ = new QLabel(QStringLiteral("Loading..."), cover);
    loading_->setObjectName(QStringLiteral("Panel1Caption"));
    loading_->setAlignment(Qt::AlignCenter);
    loading_->setStyleSheet(QStringLiteral("color: white"));
    loading_->setGeometry(cover->rect());
    loading_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  timer5_ = rtl::Services().StartTimer(500, [this] { Enter([&] { Timer5Timer(); }); });
}

TItem::~TItem() {
  download_.Drop();
  ReleaseItemFiles();
  StopTimer12();
  StopTimer14();
  // Its widgets go with the form's window.
  if (wordPanel_) wordPanel_->Timer6.SetEnabled(false);
  if (timer5_) rtl::Services().StopTimer(timer5_);
}

void TItem::Timer5Timer() {
  ++timer5Tag_;
  const int dots = timer5Tag_;
  if (timer5Tag_ >= 7) timer5Tag_ = 0;
  if (loading_ && !fetchFailed_) {
    QString caption = QStringLiteral("Loading") + QString(dots, QLatin1Char('.'));
    if (const int percent = DownloadPercent(); percent >= 0) caption += QStringLiteral(" %1%").arg(percent);
    loading_->setText(caption);
    if (QWidget* cover = form_.Panel1()) loading_->setGeometry(cover->rect());
  }
}

void TItem::FetchFailed() {
  if (!loading_) return;
  fetchFailed_ = true;
  loading_->setText(QString::fromUtf8("无法连接到网络。"));
}

std::string TItem::LoadingCaption() const { return loading_ ? loading_->text().toStdString() : std::string(); }

void TItem::FormCreate() {
  values_.WaveHeaderTemplate = CanonicalWaveHeader();
  values_.PendingMsg.clear();
  values_.PendingAnswer = "%";
  values_.ShowAnswerValue = 0;
  // The work folder, its settings, lists and study record are the pane state's, read
  // once when it was made (TPaneState); the item pane never writes them back.
  values_.RecorderWindow = 0;
  voiceAnswer_.InitVoiceAnswerCodec();
  voiceAnswer_.ShowRecordLabel = [this](const std::string& text) {
    if (QLabel* label = form_.Operation().Label_Record()) label->setText(QString::fromUtf8(text.c_str()));
  };
  rtl::Randomize();
  vizu::StudyState().StudyMode = 0;
  values_.PaneClosed = false;
  // The cookie helper program does not exist here.
  if (rtl::FileExists(State().HostFolder + "For_Cookies.exe")) rtl::Log("For_Cookies.exe 3, 1: skipped");
  FormActivate();
}

void TItem::FormActivate() {
  bookpane::EnsureConversionForm();
  if (values_.PaneClosed) return;
  const vizu::TForm3* engine = PaneVoice().Form();
  if (engine) {
    AddLogLine("Err while waveinopen");
    // Bound earlier: the item's audio is taken back and nothing else changes.
    if (values_.RecorderWindow != 0 && values_.RecorderWindow == reinterpret_cast<uintptr_t>(engine)) {
      PaneBinding().Bind(form_);
      if (!vizu::StudyState().CurBookFile.empty()) form_.RepointVoiceEngine(vizu::StudyState().CurBookFile);
      form_.Window()->update();
      return;
    }
  }
  if (QWidget* cover = form_.Panel1()) {
    cover->show();
    cover->raise();
  }
  PaneBinding().Bind(form_);
  PaneVoice().Join(form_);
  values_.RecorderWindow = reinterpret_cast<uintptr_t>(PaneVoice().Form());
  if (QWidget* work = form_.Panel_Work()) {
    work->setGeometry(0, 0, form_.Window()->width(), form_.Window()->height());
    work->show();
  }
  // A book file or list the host program was started with is taken in, as a later
  // start's hand-over is.
  const std::vector<std::string>& params = form_.State().HostParams;
  if (!params.empty() && vizu::OpenLocalBookFile(0, static_cast<int>(params.size()), rtl::Utf8ToGbk(params[0])))
    vizu::BuildLessonList(0, "");
  else
    vizu::BookListState().LessonRowCount = 0;
  vizu::RestoreDefaultBook();
  form_.Window()->update();
  if (!timer12_) StartTimer12();
}

void TItem::FormClose() {
  if (values_.PaneClosed) return;
  Button_TestClick();
}

void TItem::Button_TestClick() {
  values_.PaneClosed = true;
  download_.Drop();
  if (QWidget* w = form_.Window()) w->hide();
  StopTimer12();
  StopTimer14();
  if (timer5_) rtl::Services().StopTimer(timer5_);
  timer5_ = 0;
  values_.StudyStep = 10;
  // Many takes in this pane: the recording file is compacted as every pane has it
  // compacted, when the last pane leaves the engine (another may still be recording).
  if (recording_.ActionCounter > kCompactAfterTakes) {
    vizu::UserSettings().RecordingCount += recording_.ActionCounter;
    recording_.ActionCounter = 0;
  }
  // The engine reports to the pane bound before; the last pane's leaving compacts the
  // recording file when it has had many takes.
  PaneBinding().Unbind(form_);
  PaneVoice().Leave(form_);
  vizu::StudyState().CurLessonIndex = 0;
  form_.Props.Caption.clear();
}

// A later start's local book file is opened as the e-book pane opens it.
void TItem::HandOverLink(int32_t kind, const std::string& link) {
  constexpr int32_t kLocalFile = 2;
  if (values_.PaneClosed || kind != kLocalFile || link.empty()) return;
  vizu::OpenLocalBookFile(0, 1, link);
}

void TItem::StartTimer12() {
  timer12_ = rtl::Services().StartTimer(500, [this] { Enter([&] { Timer12Timer(); }); });
}

void TItem::StopTimer12() {
  if (!timer12_) return;
  rtl::Services().StopTimer(timer12_);
  timer12_ = 0;
}

void TItem::Timer12Timer() {
  if (!values_.PendingMsg.empty()) {
    AddLogLine("Timer12.Enabled " + values_.PendingMsg + ", " + values_.PendingAnswer + ", " +
               std::to_string(values_.ShowAnswerValue));
    const std::string url = std::move(values_.PendingMsg);
    values_.PendingMsg.clear();
    DownloadItem(url);
  }
  // What the page preset waits for the item on its way (ItemArrived).
  if (!Downloading()) ApplyPresets();
}

void TItem::ItemArrived() {
  if (vizu::StudyState().CurLessonIndex <= 0) return;
  ShowAnswers(values_.ShowAnswerValue);
  ApplyPresets();
}

void TItem::ApplyPresets() {
  if (values_.PendingAnswer == "%" || vizu::StudyState().CurLessonIndex <= 0) return;
  const std::string answer = std::move(values_.PendingAnswer);
  values_.PendingAnswer = "%";
  CommitExerciseEdit();
  if (!values_.VoiceItem()) ApplyPresetAnswers(answer);
}

void TItem::ItemShown() {
  if (QWidget* cover = form_.Panel1()) {
    cover->lower();
    cover->hide();
  }
  // The item page comes to the front of the whole form: what the e-book pane's form
  // keeps above its work panels (the user name box) has no place in an item.
  if (QWidget* page = form_.Page().Panel_Main_Op()) {
    QWidget* top = page;
    while (top->parentWidget() && top->parentWidget() != form_.Window()) top = top->parentWidget();
    top->raise();
    page->raise();
  }
  if (values_.VoiceItem()) {
    const auto& voice = form_.Drill().Voice;
    values_.AnswerSegment = voice.AddRecordSegment ? voice.AddRecordSegment() : 0;
    recording_ = TItemRecording{};
    StopTimer14();
    InitRecordChart();
    frame_->ShowRecordPanel(true);
    SetRecordButtons(true, true, true, false);
  } else {
    frame_->ShowRecordPanel(false);
  }
  RepaintPage();
}

void TItem::RepaintPage() {
  if (vcl::TPaintBox* box = form_.Page().PaintBox_Main_Op()) box->update();
}

}  // namespace itempane
