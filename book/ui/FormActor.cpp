// The role and noise selection window. Noises come from the network: a download
// goes to a temporary file under a plain name of our choosing and replaces the
// installed noise only once it arrived whole and converted.
#include "book/FormActor.h"

#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <cstring>

#include "audio/WavFile.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "vcl/Dialogs.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

constexpr const char* kNoiseListPath = "/mivo_ForProduct/mivo_NoiseFiles.asp?CurVersion=9.000940";

QString Q(const std::string& gbk) { return QString::fromStdString(rtl::GbkToUtf8(gbk)); }

// Named, so that a script finds it in the UI map.
template <typename T>
T* Place(QWidget* parent, const char* name, int x, int y, int w, int h) {
  T* c = new T(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setGeometry(x, y, w, h);
  return c;
}

void NoNetwork() { ChiShowMessage(rtl::Gbk("无法连接到网络。")); }

// List lines have the form [label]address: "[Default]Noise.mivo" gives "Default". An empty result
// marks a line as unusable, and both lists drop such lines.
std::string Label(const std::string& line) {
  std::string label;
  GetMirrorLabel(line, label);
  return label;
}

}  // namespace

TFormActor::TFormActor(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormActor"));
  setFixedSize(317, 281);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setStyleSheet(QStringLiteral("QDialog { background: #E9923A; }"));  // colour 3838697, stored blue-green-red
  QFont f(QStringLiteral("SimSun"));
  f.setPixelSize(13);
  setFont(f);
  // Downloads and the noise list are written under the data root; the folder beside the program is
  // only searched when a noise is not found there.
  NoiseFolder = ProgramState().DataRoot() + "Noise/";
  ProgramNoiseFolder = ProgramState().AppRootPath + "Noise/";

  // Panel_Act and Panel_Noise cover the same area, and the two Show functions decide which of them
  // is visible.
  Panel_Act = Place<QWidget>(this, "Panel_Act", 0, 0, 317, 281);
  Label1 = Place<QLabel>(Panel_Act, "Label1", 16, 12, 285, 20);
  CheckListBox_Act = Place<QListWidget>(Panel_Act, "CheckListBox_Act", 16, 36, 285, 190);
  Vek_Act_Ok = Place<TVekButton>(Panel_Act, "Vek_Act_Ok", 118, 236, 82, 30);
  GiveCaptionFaces(*Vek_Act_Ok, "button_green", rtl::Gbk("确定"));
  Vek_Act_Ok->OnClick = [this](QObject*) { Vek_Act_OkClick(); };

  Panel_Noise = Place<QWidget>(this, "Panel_Noise", 0, 0, 317, 281);
  Label2 = Place<QLabel>(Panel_Noise, "Label2", 16, 12, 285, 20);
  ListBox_Noise = Place<QListWidget>(Panel_Noise, "ListBox_Noise", 16, 36, 285, 190);
  VekButton_Noise = Place<TVekButton>(Panel_Noise, "VekButton_Noise", 16, 236, 82, 30);
  VekButton_more = Place<TVekButton>(Panel_Noise, "VekButton_more", 118, 236, 82, 30);
  VekButton_Test = Place<TVekButton>(Panel_Noise, "VekButton_Test", 219, 236, 82, 30);
  GiveCaptionFaces(*VekButton_Noise, "button_green", rtl::Gbk("确定"));
  GiveCaptionFaces(*VekButton_more, "button_white", rtl::Gbk("更多噪声"));
  GiveCaptionFaces(*VekButton_Test, "button_white", rtl::Gbk("试听"));
  VekButton_Noise->OnClick = [this](QObject*) { VekButton_NoiseClick(); };
  VekButton_more->OnClick = [this](QObject*) { VekButton_moreClick(); };
  VekButton_Test->OnClick = [this](QObject*) { VekButton_TestClick(); };
  connect(ListBox_Noise, &QListWidget::itemDoubleClicked, this, [this] { VekButton_NoiseClick(); });

  // A child of Panel_Noise that covers it completely, so hiding it brings the installed noises
  // back into view.
  Panel_NoiseDown = Place<QWidget>(Panel_Noise, "Panel_NoiseDown", 0, 0, 317, 281);
  Panel_NoiseDown->setAutoFillBackground(true);
  Label3 = Place<QLabel>(Panel_NoiseDown, "Label3", 16, 12, 285, 20);
  ListBox_NoiseDown = Place<QListWidget>(Panel_NoiseDown, "ListBox_NoiseDown", 16, 36, 285, 190);
  VekDownload = Place<TVekButton>(Panel_NoiseDown, "VekDownload", 60, 236, 82, 30);
  VekCancel = Place<TVekButton>(Panel_NoiseDown, "VekCancel", 175, 236, 82, 30);
  GiveCaptionFaces(*VekDownload, "button_green", rtl::Gbk("下载"));
  GiveCaptionFaces(*VekCancel, "button_white", rtl::Gbk("取消"));
  VekDownload->OnClick = [this](QObject*) { VekDownloadClick(); };
  VekCancel->OnClick = [this](QObject*) { VekCancelClick(); };
  connect(ListBox_NoiseDown, &QListWidget::itemDoubleClicked, this, [this] { VekDownloadClick(); });
  Panel_NoiseDown->hide();
}

// Downloads may finish after the window is gone. Their callbacks hold only a weak pointer to this
// flag and do nothing once it is false or freed.
TFormActor::~TFormActor() { *alive_ = false; }

void TFormActor::SetTitle(const std::string& gbk) {
  TitleText = gbk;
  setWindowTitle(Q(gbk));
}

// Fills the window for the current ActorMode, which has to be set before. The one window serves
// every opening, so lists and selection are built anew each time.
void TFormActor::FormActivate() {
  Label1->setText(Q(rtl::Gbk("请选择角色")));
  Label2->setText(Q(rtl::Gbk("请选择噪声，然后点击确定。")));
  Label3->setText(Q(rtl::Gbk("请选择要下载的噪声，然后点击下载。")));
  if (ActorMode == 1) {
    SelectedRoles = 0;
    CheckListBox_Act->clear();
    RoleTable.clear();
    const TLessonState& lesson = LessonState();
    // Capped at the table's size, so a larger sentence count cannot lead the loop past the copied
    // sentences.
    const int n = std::min<int>(lesson.LessonRecordCopy.SentenceCount, kLessonTableSlots);
    for (int k = 0; k < n; ++k) {
      const int r = lesson.LessonSentenceCopies[static_cast<size_t>(k)].Tag;
      // Roles count from 1, and 32 is the last one that has a bit in SelectedRoles. A role with
      // several lines is offered once, at its first line.
      if (r <= 0 || r > 32 || std::find(RoleTable.begin(), RoleTable.end(), r) != RoleTable.end()) continue;
      std::string text;
      if (lesson.RoleNames.Count() > 0) {
        if (lesson.RoleNames.Count() < r) continue;  // a role without a name is not offered
        text = lesson.RoleNames[r - 1];
      } else {
        // Without any role names the role becomes a letter: 1 gives A (65), 2 gives B.
        text = std::string(1, static_cast<char>(r + 64));
      }
      // Added together with its list item, so row k of the list always means RoleTable[k].
      RoleTable.push_back(static_cast<uint8_t>(r));
      auto* item = new QListWidgetItem(Q(rtl::Gbk("选择角色 ") + text), CheckListBox_Act);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  } else if (ActorMode == 2) {
    NoiseList.Clear();
    Panel_NoiseDown->hide();
    // If the list cannot be loaded it starts over with the default noise alone. The folder is
    // created before saving, as it may not exist yet.
    if (!NoiseList.LoadFromFile(NoiseListFile())) {
      NoiseList = rtl::TStringList{"[Default]Noise.mivo"};
      rtl::ForceDirectories(NoiseFolder);
      NoiseList.SaveToFile(NoiseListFile());
    }
    ListBox_Noise->clear();
    // Runs backwards, because a deletion moves the later lines up and a forward loop would skip
    // one. Once the unlabelled lines are gone, row k of the box is line k of NoiseList, which
    // SelectedNoiseFile relies on.
    for (int k = NoiseList.Count() - 1; k >= 0; --k)
      if (Label(NoiseList[k]).empty()) NoiseList.Delete(k);
    for (const std::string& line : NoiseList.Lines()) ListBox_Noise->addItem(Q(Label(line)));
    if (ListBox_Noise->count() > 0) ListBox_Noise->setCurrentRow(0);
  }
}

void TFormActor::Vek_Act_OkClick() {
  // Each ticked role sets the bit of its number less one, not of its row. With a RoleTable of 3, 1
  // and only the first row ticked the result is 4; with both ticked it is 5.
  SelectedRoles = 0;
  // The role table holds the role of every line, named or lettered alike.
  for (int k = 0; k < CheckListBox_Act->count() && k < static_cast<int>(RoleTable.size()); ++k)
    if (CheckListBox_Act->item(k)->checkState() == Qt::Checked) SelectedRoles |= int32_t{1} << (RoleTable[k] - 1);
  accept();
}

// Gives the full path of the chosen noise, or an empty string when no row is selected, the name is
// unusable or neither folder has the file. The line's address is cut down to a bare file name, so
// a path written in the list does not lead out of the two noise folders. The data folder wins when
// both hold the name.
std::string TFormActor::SelectedNoiseFile() const {
  const int row = ListBox_Noise->currentRow();
  if (row < 0 || row >= NoiseList.Count()) return {};
  std::string name;
  GetMirrorUrl(NoiseList[row], name);
  name = NoiseFileNameOf(name);
  if (name.empty()) return {};
  for (const std::string& folder : {NoiseFolder, ProgramNoiseFolder})
    if (!folder.empty() && rtl::FileExists(folder + name)) return folder + name;
  return {};
}

// The window closes even when no file was found; the noise in use then stays as it was.
void TFormActor::VekButton_NoiseClick() {
  if (const std::string file = SelectedNoiseFile(); !file.empty()) SetNoiseFile(file);
  accept();
}

// Plays the current range with the chosen noise mixed in at nv8. The louder or softer mix is only
// for the trial: ShowNoiseWindow puts the former volume back when the window closes.
void TFormActor::VekButton_TestClick() {
  StudyState().PlayState = 10;
  StopAllPlayback();
  if (const std::string file = SelectedNoiseFile(); !file.empty()) SetNoiseFile(file);
  if (Form3 && Form3->Player) Form3->Player->SetNoiseMixVol(nv8);
  PlayWavRange(StudyState().PlayRangeStart, StudyState().PlayRangeEnd);
}

// Fetches the list of noises into memory in the background; NoiseListDone goes on when it has
// arrived. The window stays usable meanwhile and may even be destroyed, which is why the callback
// checks alive_.
void TFormActor::VekButton_moreClick() {
  auto* thread = new TDownloadHttpThread(
      BookListState().UserServiceRootUrl + kNoiseListPath, std::make_unique<rtl::TMemoryStream>(),
      [this, alive = std::weak_ptr<bool>(alive_)](THttpThread* t) {
        if (auto a = alive.lock(); a && *a) NoiseListDone(t);
      },
      false, false, "", "", false);
  thread->Start();
}

void TFormActor::NoiseListDone(THttpThread* Thread) {
  if (Thread->Status != hsOK) {
    NoNetwork();
    Panel_NoiseDown->hide();
    return;
  }
  // The cast holds because VekButton_moreClick gave the thread a memory stream.
  NoiseDownList.SetText(static_cast<rtl::TMemoryStream*>(Thread->Stream)->Data());
  ListBox_NoiseDown->clear();
  // Leaves only noises that can still be fetched. Installed ones are recognised in the form
  // NoiseFileDone stores: "[Rain]a/b/rain.wav" is looked up as "[Rain]rain.wav". Backwards again,
  // so that deleting does not upset the lines still to come, and rows and lines match for
  // VekDownloadClick.
  for (int k = NoiseDownList.Count() - 1; k >= 0; --k) {
    const std::string label = Label(NoiseDownList[k]);
    std::string url;
    GetMirrorUrl(NoiseDownList[k], url);
    if (label.empty() || NoiseList.IndexOf("[" + label + "]" + NoiseFileNameOf(url)) >= 0) NoiseDownList.Delete(k);
  }
  for (const std::string& line : NoiseDownList.Lines()) ListBox_NoiseDown->addItem(Q(Label(line)));
  if (ListBox_NoiseDown->count() > 0) ListBox_NoiseDown->setCurrentRow(0);
  Panel_NoiseDown->show();
  Panel_NoiseDown->raise();
}

// Starts the download of the selected noise and hides the panel at once; the transfer goes on in
// the background and ends in NoiseFileDone.
void TFormActor::VekDownloadClick() {
  const int row = ListBox_NoiseDown->currentRow();
  if (row < 0 || row >= NoiseDownList.Count()) {
    Panel_NoiseDown->hide();
    return;
  }
  std::string url;
  GetMirrorUrl(NoiseDownList[row], url);
  const std::string name = NoiseFileNameOf(url);
  if (name.empty()) {
    rtl::LogError("noise \"" + url + "\" has no usable file name Err");
    Panel_NoiseDown->hide();
    return;
  }
  rtl::ForceDirectories(NoiseFolder);
  // The installed noise stays until its successor has arrived.
  const std::string part = NoiseFolder + name + ".part";
  auto stream = rtl::TFileStream::TryOpen(part, rtl::TFileMode::Create);
  if (!stream) {
    rtl::LogError("noise download " + part + " cannot be created Err");
    Panel_NoiseDown->hide();
    return;
  }
  // Taken before the move: downloads_ owns the open file from here on, while the thread writes
  // through this plain pointer. The entry therefore has to stay until the thread reports back.
  rtl::TFileStream* target = stream.get();
  // The tag is both the key in downloads_ and the line that later goes into NoiseList, so its
  // address part is already the bare file name.
  const std::string tag = "[" + Label(NoiseDownList[row]) + "]" + name;
  downloads_[tag] = std::move(stream);
  auto* thread = new TDownloadHttpThread(
      url, target,
      [this, alive = std::weak_ptr<bool>(alive_)](THttpThread* t) {
        if (auto a = alive.lock(); a && *a) NoiseFileDone(t);
      },
      false, false, "", "", false);
  // Set before Start, since NoiseFileDone learns from the tag alone which noise has arrived.
  thread->Tag = tag;
  thread->HexMode = ClientSettings().ClientHexDownload;
  thread->Start();
  Panel_NoiseDown->hide();
}

// Ends one download. A failed transfer, a file that is no usable sound or a failed rename removes
// the partial file and leaves the noise list unchanged.
void TFormActor::NoiseFileDone(THttpThread* Thread) {
  const std::string tag = static_cast<TDownloadHttpThread*>(Thread)->Tag;
  std::string name;
  GetMirrorUrl(tag, name);
  const std::string file = NoiseFolder + name, part = file + ".part";
  downloads_.erase(tag);  // closes the file before it is converted or removed
  Panel_NoiseDown->hide();
  if (Thread->Status != hsOK) {
    rtl::DeleteFile(part);
    NoNetwork();
    return;
  }
  // The conversion works on the partial file, and the rename is tried only when it succeeded, so
  // the installed name never refers to an unconverted sound.
  if (!ConvertNoiseWav(part) || !rtl::RenameFile(part, file)) {
    rtl::LogError("noise " + file + " is no usable sound Err");
    rtl::DeleteFile(part);
    return;
  }
  // A listed tag means an installed noise was fetched again; its file is new but its line stays.
  // Otherwise the line goes to the end of both list and box, which keeps their rows equal.
  if (NoiseList.IndexOf(tag) >= 0) return;
  NoiseList.Add(tag);
  ListBox_Noise->addItem(Q(Label(tag)));
  NoiseList.SaveToFile(NoiseListFile());
}

void TFormActor::VekCancelClick() { Panel_NoiseDown->hide(); }

// Built on first use, so the first call needs a running QApplication. It is never deleted, and
// whatever one opening leaves behind is still there at the next until FormActivate refills it.
TFormActor& FormActor() {
  static TFormActor* form = new TFormActor();
  return *form;
}

// Returns the chosen roles as bits, role 1 in the lowest. A lesson without roles gives 0 and opens
// no window. Closing the window without its OK button gives 0 as well, because FormActivate clears
// the selection and only Vek_Act_OkClick sets it.
int32_t ShowRoleWindow() {
  TFormActor& f = FormActor();
  f.ActorMode = 1;
  if (LessonState().RoleCount() == 0) return 0;
  f.SetTitle(rtl::Gbk("角色选择窗口"));
  f.Panel_Act->show();
  f.Panel_Noise->hide();
  f.FormActivate();
  vcl::ExecModal(f);
  return f.SelectedRoles;
}

// Playback is stopped before the window opens and again after it closes, so a trial still sounding
// does not outlive it.
void ShowNoiseWindow() {
  auto stopAll = [] {
    StudyState().PlayState = 10;
    StopRecordingPlayback();
    StopAllPlayback();
  };
  stopAll();
  TFormActor& f = FormActor();
  f.ActorMode = 2;
  f.SetTitle(rtl::Gbk("噪声选择窗口"));
  f.Panel_Noise->show();
  f.Panel_Act->hide();
  // The volume is read before the window can change it and set back after playback has stopped.
  // Without a player there is nothing to restore, and nv0 is only a filler.
  TAdvancedwavPlayer* player = Form3 ? Form3->Player.get() : nullptr;
  const TAWNoiseVolType vol = player ? player->NoiseMixVol() : nv0;
  f.FormActivate();
  vcl::ExecModal(f);
  stopAll();
  if (player) player->SetNoiseMixVol(vol);
}

// Cuts an address down to the file name a noise is stored under: "a/b/rain.wav?x=1" gives
// "rain.wav". Whatever follows the first ? or # goes first, so a slash in it cannot be taken for a
// folder. An empty result means the name must not be used.
std::string NoiseFileNameOf(const std::string& url) {
  std::string name = url.substr(0, url.find_first_of("?#"));
  GetLastPathPart(name, name);
  // Only a plain name of the noise folder: no other folder, no hidden file.
  if (name.empty() || name[0] == '.' || name.find_first_of("\\:") != std::string::npos) return {};
  return name;
}

// Reads the sound and, if it is 8-bit at 11025 samples a second, rewrites the file in place as
// 16-bit at 22050. Other formats leave the file untouched. False also means that it could not be
// read, is too large to widen or could not be written back.
bool ConvertNoiseWav(const std::string& FileName) {
  audio::TWaveFormatEx format;
  std::string data;
  if (!audio::ReadWavFile(FileName, format, data)) return false;
  if (format.nSamplesPerSec == 11025 && format.wBitsPerSample == 8) {
    // Each 8-bit sample becomes a midpoint with its predecessor and itself, 16 bits:
    // twice the rate, four bytes for each byte.
    if (data.size() > (UINT32_MAX - 36) / 4) return false;
    // The limit checked above keeps the new RIFF size, 36 plus four times the data, within its
    // 32-bit field.
    std::string wide;
    wide.reserve(4 * data.size());
    auto put16 = [&](int v) {
      wide.push_back(static_cast<char>(v & 0xFF));
      wide.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    // 128 is silence in unsigned 8-bit sound, so the first midpoint is taken between silence and
    // the first sample.
    int p = 128;
    for (const char c : data) {
      const int b = static_cast<uint8_t>(c);
      put16((p + b - 256) * 127 / 2);
      put16((b - 128) * 127);
      p = b;
    }
    // The header fields have to change together: 22050 samples of 2 bytes make the 44100 bytes a
    // second.
    format.nSamplesPerSec = 22050;
    format.nAvgBytesPerSec = 44100;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    if (!rtl::ReplaceFileBytes(FileName, audio::MakeWavBytes(format, wide))) return false;
  }
  return format.nSamplesPerSec == 22050 || format.wBitsPerSample == 16;
}

}  // namespace vizu
