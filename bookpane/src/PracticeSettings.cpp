/*
 * Runs the pane's modal choosers for roles, background noise and recording thresholds. The
 * constructor builds their panels hidden inside one overlay; a Show method fills its panel and
 * calls RunOverlay, which pumps messages until a button handler hides the panel or the pane
 * closes. Handlers leave their results in fields such as SelectedRoles and the limits, or hand
 * them straight to the voice engine, and the Show method carries on from there. Noises are listed
 * in a text file in the noise folder, and further ones are fetched by background downloads whose
 * callbacks re-enter the pane through book_.Enter.
 */
#include "PracticeSettings.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <tuple>

#include "Book.h"
#include "PaneChrome.h"
#include "PaneControls.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/FormActor.h"
#include "book/LessonState.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/VizuVoiceControl.h"

namespace bookpane {

namespace {

constexpr const char* kNoiseListPath = "/Mivo_ForProduct/Mivo_NoiseFiles.asp?CurVersion=7.000290";
// The pause between two rounds of messages while a chooser waits, so that the wait does not keep a
// processor busy.
constexpr int kLoopSleepMs = 20;

QString Q(const std::string& gbk) { return vcl::ToQString(gbk); }

// A list line has the form "[label]target". In the installed list the target is a file name, in
// the download list the address to fetch; UrlOf serves both.
std::string Label(const std::string& line) {
  std::string label;
  vizu::GetMirrorLabel(line, label);
  return label;
}

std::string UrlOf(const std::string& line) {
  std::string url;
  vizu::GetMirrorUrl(line, url);
  return url;
}

void NoNetwork() { vizu::ChiShowMessage(rtl::Gbk("无法连接到网络。")); }

vizu::TVekButton* CaptionButton(QWidget* parent, const char* name, const char* face, const char* caption, int left,
                                int top) {
  // The qualified name is needed: an unqualified call would find this six-argument function first
  // and hide the shared one that takes a width.
  return bookpane::CaptionButton(parent, name, face, caption, left, top, 82);
}

QWidget* ChooserPanel(QWidget* parent, const char* name, int width, int height) {
  QWidget* panel = MakeControl<QWidget>(parent, name, 0, 0, width, height);
  // Without this Qt would not paint the palette's window colour behind a plain child widget.
  panel->setAutoFillBackground(true);
  QPalette orange = panel->palette();
  orange.setColor(QPalette::Window, QColor(0xE9, 0x92, 0x3A));
  panel->setPalette(orange);
  panel->hide();
  return panel;
}

}  // namespace

// The widgets belong to their Qt parents, not to this struct. The QPointers turn null when the
// overlay is destroyed, which is what lets RunOverlay notice it after its wait.
struct TPracticeSettings::TWidgets {
  QPointer<QWidget> Overlay, ActPanel, NoisePanel, DownPanel, DoorPanel;
  QPointer<vcl::TPaintBox> FullBack;
  QPointer<QLabel> Label1, Label2, Label3, StartLabel, EndLabel, Prompt;
  QPointer<QListWidget> Roles, Noises, Downloads;
  QPointer<vizu::TVekButton> ActOk, NoiseOk, More, Test, Download, Cancel, DoorTest, DoorDefault, DoorOk, DoorCancel,
      DoorClose;
  QPointer<vizu::TVekScrollbar> Bar1, Bar2;
  QImage Backdrop;
  QPointer<vizu::TWavChartBox> DoorChart;
  vizu::TWavChartState DoorChartState;
};

TPracticeSettings::TPracticeSettings(TBook& book, QWidget* overlay) : book_(book), w_(std::make_unique<TWidgets>()) {
  TWidgets& w = *w_;
  w.Overlay = overlay;
  // Made before the panels, so it lies beneath them in the overlay's stacking order.
  w.FullBack = MakeControl<vcl::TPaintBox>(overlay, "PaintBox_FullBack", 0, 0, overlay->width(), overlay->height());
  w.FullBack->hide();
  w.FullBack->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_FullBackPaint(); }); };

  w.ActPanel = ChooserPanel(overlay, "FACT_Panel_Act", 317, 281);
  w.Label1 = MakeControl<QLabel>(w.ActPanel, "FACT_Label1", 16, 12, 285, 20);
  w.Roles = MakeControl<QListWidget>(w.ActPanel, "FACT_CheckListBox_Act", 16, 36, 285, 190);
  w.ActOk = CaptionButton(w.ActPanel, "FACT_Vek_Act_Ok", "button_green", "确定", 118, 236);

  w.NoisePanel = ChooserPanel(overlay, "FACT_Panel_Noise", 317, 281);
  w.Label2 = MakeControl<QLabel>(w.NoisePanel, "FACT_Label2", 16, 12, 285, 20);
  w.Noises = MakeControl<QListWidget>(w.NoisePanel, "FACT_ListBox_Noise", 16, 36, 285, 190);
  w.NoiseOk = CaptionButton(w.NoisePanel, "FACT_VekButton_Noise", "button_green", "确定", 16, 236);
  w.More = CaptionButton(w.NoisePanel, "FACT_VekButton_more", "button_white", "更多噪声", 118, 236);
  w.Test = CaptionButton(w.NoisePanel, "FACT_VekButton_Test", "button_white", "试听", 219, 236);
  // A child of the noise panel and of the same size, so it covers that panel completely when
  // shown, and it moves and disappears with it.
  w.DownPanel = ChooserPanel(w.NoisePanel, "FACT_Panel_NoiseDown", 317, 281);
  w.Label3 = MakeControl<QLabel>(w.DownPanel, "FACT_Label3", 16, 12, 285, 20);
  w.Downloads = MakeControl<QListWidget>(w.DownPanel, "FACT_ListBox_NoiseDown", 16, 36, 285, 190);
  w.Download = CaptionButton(w.DownPanel, "FACT_VekDownload", "button_green", "下载", 60, 236);
  w.Cancel = CaptionButton(w.DownPanel, "FACT_VekCancel", "button_white", "取消", 175, 236);

  w.DoorPanel = ChooserPanel(overlay, "Panel_Door", 420, 300);
  // Each bar says what it sets, on a line just above it: a bare number beside a bar
  // tells the learner nothing.
  for (auto [name, text, barTop] : {std::tuple{"Door_LabelStartCaption", "开始录音的音量", 40},
                                    std::tuple{"Door_LabelEndCaption", "结束录音的静音（毫秒）", 80}}) {
    QLabel* caption = MakeControl<QLabel>(w.DoorPanel, name, 20, 0, 300, 18);
    caption->setText(Q(rtl::Gbk(text)));
    // The size must be settled before the move, as the top is worked out from the height: a
    // caption 18 high for the bar at 40 goes to 40 - 18 - 2 = 20.
    caption->adjustSize();
    caption->move(20, barTop - caption->height() - 2);
  }
  w.StartLabel = MakeControl<QLabel>(w.DoorPanel, "Door_LabelStartDoorLimit", 340, 40, 60, 20);
  w.EndLabel = MakeControl<QLabel>(w.DoorPanel, "Door_LabelEndDoorLimit", 340, 80, 60, 20);
  w.StartLabel->setText(QStringLiteral("300"));
  w.EndLabel->setText(QStringLiteral("300"));
  w.Prompt = MakeControl<QLabel>(w.DoorPanel, "Door_LabelPrompt", 20, 120, 380, 20);
  w.Prompt->hide();
  w.Bar1 = MakeControl<vizu::TVekScrollbar>(w.DoorPanel, "Door_VekScrollbar1", 20, 40, 300, 12);
  w.Bar2 = MakeControl<vizu::TVekScrollbar>(w.DoorPanel, "Door_VekScrollbar2", 20, 80, 300, 12);
  for (vizu::TVekScrollbar* bar : {w.Bar1.data(), w.Bar2.data()}) {
    bar->SetKind(vizu::sbHorizontal);
    vizu::LoadVekScrollbarParts(*bar, "hscroll");
    bar->SetMax(10000);
    bar->SetLargeChange(100);
  }
  // The start bar runs from 1 to 10000. The end bar begins at 100 because its value is divided by
  // 100 for the engine, so the smallest setting still gives 1.
  w.Bar1->SetMin(1);
  w.Bar2->SetMin(100);
  // The learner's test takes show here while the thresholds are tried.
  w.DoorChart = MakeControl<vizu::TWavChartBox>(w.DoorPanel, "Door_WavChart1_2", 20, 145, 380, 95);
  vizu::InitWavChart(w.DoorChartState, w.DoorChart->View, vizu::kPageBlue, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
  w.DoorTest = CaptionButton(w.DoorPanel, "Door_Vek_Test", "button_white", "测试", 20, 250);
  w.DoorDefault = CaptionButton(w.DoorPanel, "Door_VekDefault", "button_white", "默认", 115, 250);
  w.DoorOk = CaptionButton(w.DoorPanel, "Door_VekOk", "button_green", "确定", 210, 250);
  w.DoorCancel = CaptionButton(w.DoorPanel, "Door_VekCancel", "button_white", "取消", 305, 250);
  w.DoorClose = MakeControl<vizu::TVekButton>(w.DoorPanel, "Door_Vek_close", 392, 4, 24, 24);
  vizu::LoadVekButtonFaces(*w.DoorClose, "dialog_close");

  // Ties a button to a member function and runs it as an entry into the pane, as the paint and bar
  // events are.
  auto bind = [this](vizu::TVekButton* b, void (TPracticeSettings::*handler)()) {
    b->OnClick = [this, handler](QObject*) { book_.Enter([&] { (this->*handler)(); }); };
  };
  bind(w.ActOk, &TPracticeSettings::FACT_Vek_Act_OkClick);
  bind(w.NoiseOk, &TPracticeSettings::FACT_VekButton_NoiseClick);
  bind(w.More, &TPracticeSettings::FACT_VekButton_moreClick);
  bind(w.Test, &TPracticeSettings::FACT_VekButton_TestClick);
  bind(w.Download, &TPracticeSettings::FACT_VekDownloadClick);
  bind(w.Cancel, &TPracticeSettings::FACT_VekCancelClick);
  bind(w.DoorTest, &TPracticeSettings::Door_Vek_TestClick);
  bind(w.DoorDefault, &TPracticeSettings::Door_VekDefaultClick);
  bind(w.DoorOk, &TPracticeSettings::Door_VekOkClick);
  bind(w.DoorCancel, &TPracticeSettings::Door_VekCancelClick);
  bind(w.DoorClose, &TPracticeSettings::Door_VekCancelClick);
  // Attached last, so that setting the bars' ranges above does not run the handlers.
  w.Bar1->OnChange = [this](QObject*) { book_.Enter([&] { Door_VekScrollbar1Change(); }); };
  w.Bar2->OnChange = [this](QObject*) { book_.Enter([&] { Door_VekScrollbar2Change(); }); };
}

TPracticeSettings::~TPracticeSettings() = default;

std::string TPracticeSettings::NoiseFolder() const { return vizu::ProgramState().DataRoot() + "Noise/"; }

QWidget* TPracticeSettings::Panel(const char* name) const {
  // The search goes through all levels below the overlay, so controls of the nested download panel
  // are found too. A name that is not there gives null.
  return w_->Overlay->findChild<QWidget*>(QString::fromLatin1(name));
}
QListWidget* TPracticeSettings::List(const char* name) const {
  return w_->Overlay->findChild<QListWidget*>(QString::fromLatin1(name));
}
vizu::TVekButton* TPracticeSettings::Button(const char* name) const {
  return w_->Overlay->findChild<vizu::TVekButton*>(QString::fromLatin1(name));
}
vizu::TWavChartState& TPracticeSettings::DoorChart() { return w_->DoorChartState; }
// 1 is the start threshold; any other number gives the end threshold, here and in DoorLabel.
vizu::TVekScrollbar* TPracticeSettings::DoorBar(int n) const { return n == 1 ? w_->Bar1 : w_->Bar2; }
std::string TPracticeSettings::DoorLabel(int n) const {
  return vcl::FromQString((n == 1 ? w_->StartLabel : w_->EndLabel)->text());
}

// ---- the overlay ----

void TPracticeSettings::RunOverlay(QWidget* panel) {
  // The modal wait shared by the three choosers: it returns once the panel is hidden, and the
  // caller then reads what the handlers left behind. Handlers run inside this call, from
  // ProcessMessages, so this object and book_ must outlive the wait.
  TWidgets& w = *w_;
  vizu::TStudyState& s = vizu::StudyState();
  // Lesson numbers count from 1 to Count. Outside that range, or with no lesson data, the copy
  // stays as it was.
  if (vizu::LessonState().BokInfos && s.CurLessonIndex >= 1 && s.CurLessonIndex <= vizu::LessonState().BokInfos->Count)
    vizu::LessonState().LessonRecordCopy = vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  // The pane as it is, dimmed, behind the chooser.
  w.Backdrop = book_.Chrome().TakeDimmedSnapshot();
  // The snapshot has to be taken before this point, or the overlay itself would be in the picture.
  // With no pane window the overlay keeps its present size.
  w.Overlay->setGeometry(book_.Window() ? book_.Window()->rect() : w.Overlay->geometry());
  w.FullBack->setGeometry(w.Overlay->rect());
  w.FullBack->show();
  w.Overlay->show();
  w.Overlay->raise();
  panel->show();
  panel->raise();
  w.Label1->setText(Q(rtl::Gbk("请选择角色")));
  w.Label2->setText(Q(rtl::Gbk("请选择噪声，然后点击确定。")));
  w.Label3->setText(Q(rtl::Gbk("请选择要下载的噪声，然后点击下载。")));
  // Called directly so that the panels are centred and the backdrop is drawn before the wait
  // begins.
  PaintBox_FullBackPaint();
  // The chooser's buttons hide it; a pane that closes meanwhile ends the wait.
  QPointer<QWidget> waiting = panel;
  // isHidden looks at the panel's own state, not its ancestors': hiding the whole pane does not
  // end the wait, only hiding the panel does. The QPointer covers a panel destroyed while messages
  // are handled.
  while (waiting && !waiting->isHidden() && !book_.Closed()) {
    rtl::ProcessMessages();
    rtl::Services().Sleep(kLoopSleepMs);
  }
  // After a close the widgets may be gone, so nothing more is touched.
  if (book_.Closed() || !w.Overlay) return;
  w.Overlay->hide();
  w.FullBack->hide();
}

void TPracticeSettings::PaintBox_FullBackPaint() {
  TWidgets& w = *w_;
  const int width = w.FullBack->width(), height = w.FullBack->height();
  // Centres all three choosers, shown or not. In an 800 x 600 pane the noise panel goes to (800 -
  // 317) / 2 = 241 and (600 - 281) / 2 = 159. The download panel needs no place of its own, as it
  // sits inside the noise panel.
  for (QWidget* panel : {w.ActPanel.data(), w.NoisePanel.data(), w.DoorPanel.data()})
    panel->move((width - panel->width()) / 2, (height - panel->height()) / 2);
  if (!w.Backdrop.isNull()) {
    QPainter painter(&const_cast<QImage&>(w.FullBack->Image()));
    painter.drawImage(0, 0, w.Backdrop);
    w.FullBack->update();
  }
}

void TPracticeSettings::StopForDialog() {
  // Ends both kinds of playback before the noise chooser opens and before each noise test. The
  // role and threshold panels open without it.
  vizu::SetPlayState(10);
  vizu::StopRecordingPlayback();
  vizu::StopAllPlayback();
}

// ---- noise ----

void TPracticeSettings::ShowNoisePanel(std::string& NoiseFile) {
  // The chosen noise goes to the engine from the button handlers; NoiseFile is only cleared and
  // comes back empty. The mix volume is remembered here because the test button changes it.
  TWidgets& w = *w_;
  StopForDialog();
  NoiseFile.clear();
  vizu::TAdvancedwavPlayer* player = vizu::Form3 ? vizu::Form3->Player.get() : nullptr;
  const vizu::TAWNoiseVolType volume = player ? player->NoiseMixVol() : vizu::nv0;
  w.ActPanel->hide();
  w.DownPanel->hide();
  // With no list to load, one holding just the default entry is written. The folder has to exist
  // before the save.
  if (!NoiseList.LoadFromFile(NoiseFolder() + "NoiseList.mivo")) {
    NoiseList = rtl::TStringList{"[Default]Noise.mivo"};
    rtl::ForceDirectories(NoiseFolder());
    NoiseList.SaveToFile(NoiseFolder() + "NoiseList.mivo");
  }
  // Runs backwards so that a deletion does not shift lines still to be looked at. Lines without a
  // label must go from the list itself, because a row of the list box is used as an index into
  // NoiseList.
  for (int k = NoiseList.Count() - 1; k >= 0; --k)
    if (Label(NoiseList[k]).empty()) NoiseList.Delete(k);
  w.Noises->clear();
  for (const std::string& line : NoiseList.Lines()) w.Noises->addItem(Q(Label(line)));
  if (w.Noises->count() > 0) w.Noises->setCurrentRow(0);
  RunOverlay(w.NoisePanel);
  vizu::SetPlayState(10);
  vizu::StopAllPlayback();
  // The engine may have been freed or replaced during the wait. The old pointer is only compared,
  // and the volume is put back only if the same player is still there.
  if (player && vizu::Form3 && vizu::Form3->Player.get() == player) player->SetNoiseMixVol(volume);
}

// The file of the selected installed noise, when it is there: a plain name of the
// noise folder only, whatever the list says.
std::string TPracticeSettings::SelectedNoiseFile() const {
  // currentRow is -1 when nothing is selected. An empty result stands for no selection, an
  // unusable name or a missing file, and callers then leave the engine's noise as it is.
  const int row = w_->Noises->currentRow();
  if (row < 0 || row >= NoiseList.Count()) return {};
  const std::string name = vizu::NoiseFileNameOf(UrlOf(NoiseList[row]));
  if (name.empty() || !rtl::FileExists(NoiseFolder() + name)) return {};
  return NoiseFolder() + name;
}

void TPracticeSettings::FACT_VekButton_NoiseClick() {
  // Without a usable file the panel still closes and the present noise stays.
  if (const std::string file = SelectedNoiseFile(); !file.empty()) vizu::SetNoiseFile(file);
  w_->NoisePanel->hide();
}

void TPracticeSettings::FACT_VekButton_TestClick() {
  // Playback stops first, then the noise and volume are set, then the current play range starts
  // with them. The tested noise stays set when the chooser closes; only the volume is restored, by
  // ShowNoisePanel.
  StopForDialog();
  if (const std::string file = SelectedNoiseFile(); !file.empty()) vizu::SetNoiseFile(file);
  if (vizu::Form3 && vizu::Form3->Player) vizu::Form3->Player->SetNoiseMixVol(vizu::nv8);
  vizu::PlayWavRange(vizu::StudyState().PlayRangeStart, vizu::StudyState().PlayRangeEnd);
}

void TPracticeSettings::FACT_VekButton_moreClick() {
  // The list is fetched into memory, and the cast in the callback relies on the stream made here
  // being a TMemoryStream. The reply arrives later, while RunOverlay's loop is pumping messages.
  noise_.Make(vizu::BookListState().UserServiceRootUrl + kNoiseListPath, std::make_unique<rtl::TMemoryStream>(),
              [this](vizu::TDownloadHttpThread& done) {
                book_.Enter([&] {
                  NoiseListDowned(done.Status == vizu::hsOK, static_cast<rtl::TMemoryStream*>(done.Stream)->Data());
                });
              });
  noise_.Start();
}

void TPracticeSettings::NoiseListDowned(bool Success, const std::string& Body) {
  TWidgets& w = *w_;
  if (!Success) {
    NoNetwork();
    w.DownPanel->hide();
    return;
  }
  NoiseDownList.SetText(Body);
  // Backwards again because of the deletions, which also keep rows and lines matched for
  // FACT_VekDownloadClick. The text compared is the one an install stores: label Rain with file
  // rain.wav is looked up as "[Rain]rain.wav".
  for (int k = NoiseDownList.Count() - 1; k >= 0; --k) {
    const std::string label = Label(NoiseDownList[k]);
    const std::string name = vizu::NoiseFileNameOf(UrlOf(NoiseDownList[k]));
    // A noise without a name, without a usable file name or already installed is not offered.
    if (label.empty() || name.empty() || NoiseList.IndexOf("[" + label + "]" + name) >= 0) NoiseDownList.Delete(k);
  }
  w.Downloads->clear();
  for (const std::string& line : NoiseDownList.Lines()) w.Downloads->addItem(Q(Label(line)));
  if (w.Downloads->count() > 0) w.Downloads->setCurrentRow(0);
  w.DownPanel->show();
  w.DownPanel->raise();
}

// The noise arrives under a temporary name and replaces an installed one only once it
// is whole and converted.
void TPracticeSettings::FACT_VekDownloadClick() {
  TWidgets& w = *w_;
  const int row = w.Downloads->currentRow();
  // With nothing to download or nothing selected, the button merely closes the download panel.
  if (NoiseDownList.Count() == 0 || row < 0 || row >= NoiseDownList.Count()) {
    w.DownPanel->hide();
    return;
  }
  const std::string url = UrlOf(NoiseDownList[row]);
  const std::string name = vizu::NoiseFileNameOf(url);
  // This tag is both the line the installed list will get and the way NoiseFileDowned finds its
  // file. The callback holds its own copy, so a list reloaded meanwhile does not matter.
  const std::string tag = "[" + Label(NoiseDownList[row]) + "]" + name;
  w.DownPanel->hide();
  if (name.empty()) return rtl::LogError("noise \"" + url + "\" has no usable file name Err");
  rtl::ForceDirectories(NoiseFolder());
  const std::string part = NoiseFolder() + name + ".part";
  auto stream = rtl::TFileStream::TryOpen(part, rtl::TFileMode::Create);
  if (!stream) return rtl::LogError("noise download " + part + " cannot be created Err");
  // The download writes straight into the opened .part file. The hex mode is set on the job that
  // Make returns, before Start sets it going.
  noise_
      .Make(url, std::move(stream),
            [this, tag](vizu::TDownloadHttpThread& done) {
              book_.Enter([&] { NoiseFileDowned(done.Status == vizu::hsOK, tag); });
            })
      .HexMode = vizu::ClientSettings().ClientHexDownload;
  noise_.Start();
}

void TPracticeSettings::NoiseFileDowned(bool Success, const std::string& Tag) {
  // The name is read back out of the tag: "[Rain]rain.wav" gives rain.wav and rain.wav.part, the
  // same temporary file the click handler opened.
  const std::string file = NoiseFolder() + UrlOf(Tag), part = file + ".part";
  w_->DownPanel->hide();
  if (!Success) {
    rtl::DeleteFile(part);
    return NoNetwork();
  }
  // The order matters: the rename runs only if the conversion succeeded, so an installed noise of
  // that name is left alone when the new sound is unusable. Either failure removes the temporary
  // file.
  if (!vizu::ConvertNoiseWav(part) || !rtl::RenameFile(part, file)) {
    rtl::LogError("noise " + file + " is no usable sound Err");
    rtl::DeleteFile(part);
    return;
  }
  // A noise fetched a second time has its file replaced but gets no second line.
  if (NoiseList.IndexOf(Tag) >= 0) return;
  NoiseList.Add(Tag);
  // The line and the row are added together, at the end of both lists, so that a row still indexes
  // its line.
  w_->Noises->addItem(Q(Label(Tag)));
  NoiseList.SaveToFile(NoiseFolder() + "NoiseList.mivo");
}

void TPracticeSettings::FACT_VekCancelClick() { w_->DownPanel->hide(); }

// ---- roles ----

int32_t TPracticeSettings::ShowRolePanel() {
  // Returns the ticked roles as a set of bits, or 0 when the lesson has no roles or the chooser
  // ends without its OK button. RoleNumbers runs parallel to the rows and tells which role a row
  // stands for.
  TWidgets& w = *w_;
  const vizu::TLessonState& lesson = vizu::LessonState();
  if (lesson.RoleCount() < 1) return 0;
  w.NoisePanel->hide();
  SelectedRoles = 0;
  RoleNumbers.clear();
  w.Roles->clear();
  const vizu::TStudyState& s = vizu::StudyState();
  const bool pageMode = lesson.BokInfos && s.CurLessonIndex >= 1 && s.CurLessonIndex <= lesson.BokInfos->Count &&
                        vizu::IsFlagSet(lesson.BokInfos->GetLesson(s.CurLessonIndex).PageFlags, 1);
  // No valid lesson means no sentences. The cap at the table's slots keeps the loop inside
  // LessonSentenceCopies.
  const int count = std::min<int>(lesson.BokInfos && s.CurLessonIndex >= 1 && s.CurLessonIndex <= lesson.BokInfos->Count
                                      ? lesson.BokInfos->GetLesson(s.CurLessonIndex).SentenceCount
                                      : 0,
                                  vizu::kLessonTableSlots);
  for (int k = 0; k < count; ++k) {
    // Roles are listed in the order they first speak, once each: sentence tags 2, 1, 2, 0 give the
    // rows 2 and 1.
    const int r = lesson.LessonSentenceCopies[static_cast<size_t>(k)].Tag;
    // A set of 32 bits holds roles 1 to 32.
    if (r <= 0 || r > 32 || std::find(RoleNumbers.begin(), RoleNumbers.end(), r) != RoleNumbers.end()) continue;
    RoleNumbers.push_back(static_cast<uint8_t>(r));
    // In page mode the role's name follows, and is left out when the lesson has too few names.
    // Otherwise a letter does: role 1 is character 65, A, and role 2 is B.
    std::string text = rtl::Gbk("选择角色 ");
    if (!pageMode)
      text += static_cast<char>(64 + r);
    else if (lesson.RoleNames.Count() >= r)
      text += lesson.RoleNames[r - 1];
    // Giving the list as parent adds the item to it. The check box appears only once a check state
    // has been set.
    auto* item = new QListWidgetItem(Q(text), w.Roles);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  RunOverlay(w.ActPanel);
  return SelectedRoles;
}

void TPracticeSettings::FACT_Vek_Act_OkClick() {
  // Role r sets bit r - 1, so roles 1 and 3 give 1 + 4 = 5. Role 32 takes the sign bit, which
  // makes the value negative though it is a valid set.
  SelectedRoles = 0;
  for (int k = 0; k < w_->Roles->count() && k < static_cast<int>(RoleNumbers.size()); ++k)
    if (w_->Roles->item(k)->checkState() == Qt::Checked) SelectedRoles |= int32_t{1} << (RoleNumbers[k] - 1);
  w_->ActPanel->hide();
}

// ---- recording thresholds ----

void TPracticeSettings::ShowDoorPanel() {
  TWidgets& w = *w_;
  // Both limits at 0 mean they have not been loaded yet, so the pane's values are taken over. The
  // saved end limit is kept in the engine's steps: 1000 ms is saved as 10.
  if (StartLimit == 0 && EndLimit == 0) {
    StartLimit = book_.DoorStartLimit;
    EndLimit = book_.DoorEndLimit;
    SavedStartLimit = StartLimit;
    SavedEndLimit = EndLimit / 100;
  }
  w.Bar1->SetPosition(StartLimit);
  w.Bar2->SetPosition(EndLimit);
  // The labels start out as 300 and the handlers read the limits from them, so they are brought
  // into line with the bars here, whether or not setting a position reports a change.
  Door_VekScrollbar1Change();
  Door_VekScrollbar2Change();
  RunOverlay(w.DoorPanel);
}

void TPracticeSettings::Door_VekScrollbar1Change() { w_->StartLabel->setNum(w_->Bar1->Position()); }
void TPracticeSettings::Door_VekScrollbar2Change() { w_->EndLabel->setNum(w_->Bar2->Position()); }

void TPracticeSettings::Door_VekDefaultClick() {
  // The defaults cannot be chosen while a test is recording. They change only the fields and the
  // bars; the engine hears of them when Test or OK is pressed.
  if (!ThresholdIdle) return;
  StartLimit = 500;
  EndLimit = 1000;
  w_->Bar1->SetPosition(500);
  w_->Bar2->SetPosition(1000);
}

void TPracticeSettings::Door_Vek_TestClick() {
  TWidgets& w = *w_;
  // The button is a toggle and its light is the state: pressed while lit, it ends the test and
  // makes the default button usable again.
  if (w.DoorTest->ActiveLight()) {
    w.DoorTest->SetActiveLight(false);
    w.Prompt->hide();
    vizu::StopRecordingPlayback();
    vizu::StopAllPlayback();
    ThresholdIdle = 1;
    w.DoorDefault->SetEnabled(true);
    return;
  }
  w.DoorTest->SetActiveLight(true);
  ThresholdIdle = 0;
  w.DoorDefault->SetEnabled(false);
  w.Prompt->show();
  StartLimit = rtl::StrToIntDef(DoorLabel(1), 0);
  EndLimit = rtl::StrToIntDef(DoorLabel(2), 0);
  // The thresholds go to the engine before the recording starts, so the test take runs with the
  // values on show. The division drops the remainder: 1250 ms is sent as 12.
  vizu::SetRecordThreshold(StartLimit, EndLimit / 100);
  vizu::StartRecordSegment(5, 1000);
  w.Prompt->setText(Q(rtl::Gbk("等待录音...")));
}

void TPracticeSettings::Door_VekOkClick() {
  TWidgets& w = *w_;
  w.DoorPanel->hide();
  vizu::StopAllPlayback();
  vizu::StopRecordingPlayback();
  w.DoorTest->SetActiveLight(true);
  StartLimit = rtl::StrToIntDef(DoorLabel(1), 0);
  EndLimit = rtl::StrToIntDef(DoorLabel(2), 0);
  // The saved pair is what a later Cancel sends back to the engine, so it changes only on OK,
  // apart from the first loading in ShowDoorPanel.
  SavedStartLimit = StartLimit;
  // The engine takes the end threshold in steps of 100 ms.
  SavedEndLimit = EndLimit / 100;
  vizu::SetRecordThreshold(StartLimit, EndLimit / 100);
}

void TPracticeSettings::Door_VekCancelClick() {
  TWidgets& w = *w_;
  w.DoorPanel->hide();
  vizu::StopAllPlayback();
  vizu::StopRecordingPlayback();
  w.DoorTest->SetActiveLight(true);
  // A test may have given the engine trial values, so the last confirmed ones are sent again.
  // SavedEndLimit is already in steps of 100 ms and must not be divided again.
  vizu::SetRecordThreshold(SavedStartLimit, SavedEndLimit);
}

}  // namespace bookpane
