/*
 * Turns the lesson that is open in the main window into things to hand out: a Flash movie, lesson
 * packages, courseware books, offline disks, published items and a phone-app project. The staff
 * buttons that start this are created hidden, and a typed command word shows them. Most functions
 * take little as arguments and read the global lesson, study and book-list state instead, so the
 * right lesson must be loaded, and the right section and zoom shown, before an export is called.
 * ShownLessonPackage gathers that state into one plain structure, from which either a lesson
 * package or a courseware book is built and written. Showing a section and closing the voice files
 * change what the user sees and hears, so the routines that do so show the whole page or reopen
 * the player when they are done.
 */
#include <algorithm>
#include <map>

#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableWidget>

#include "authoring_tools/ClassDisk.h"
#include "classui/BlackBoardFrame.h"
#include "classui/OfflinePageSaver.h"
#include "authoring_tools/FlashExport.h"
#include "authoring_tools/ItemPublishing.h"
#include "authoring_tools/OfflineDisk.h"
#include "authoring_tools/PhoneProject.h"
#include "authoring_tools/Publishing.h"
#include "authoring/WaveConvert.h"
#include "authoring_ui/MakerPictures.h"
#include "book/ListNames.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "study/BookRequests.h"
#include "book/ExercisePage.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/OperationRecord.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/SelectReviewBok.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/BookWavList.h"
#include "foundation/UiText.h"
#include "foundation/NamedControl.h"
#include "foundation/VekButton.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/LessonItems.h"
#include "mainwindow/StaffTools.h"
#include "foundation/SkinPictures.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "transport/AudioSettings.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/Graphics.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"
#include "FormPhone.h"

namespace vizu {

namespace {

// The paint box's double clicks with their button: the platform's own double-click
// event only comes for the left button.
class TDoubleClickFilter : public QObject {
 public:
  // The parent owns the filter, so a filter parented to the widget it watches goes away together
  // with it.
  TDoubleClickFilter(QObject* parent, std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)> onDouble)
      : QObject(parent), onDouble_(std::move(onDouble)) {}

 protected:
  // Returning true ends the event here, so the watched widget never handles the double click
  // itself. The cast relies on Qt delivering this event type as a QMouseEvent.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      onDouble_(mouse->button(), mouse->modifiers());
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Called without a check: an empty function would throw on the first double click.
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)> onDouble_;
};

// Pictures drawn from the page for a courseware entry are kept small.
constexpr int kDrawnPictureQuality = 60;

// The open lesson's question texts, pictures first, with page y offsetY at the
// canvas's top: a courseware entry carries no exercise records, so its page pictures
// show the texts instead. Texts that belong to a question are left to it.
void DrawQuestionTexts(TPageCanvas& canvas, int32_t offsetY) {
  // The count comes from the lesson's own data, so it is held to the table's slots before it is
  // used to index them.
  const TLessonState& ls = LessonState();
  const int32_t count = std::clamp<int32_t>(ls.ExerciseCounts.ItemCount(), 0, kLessonTableSlots);
  for (int32_t i = 1; i <= count; ++i) {
    const TExerciseItem* it = ls.ExerciseItems[static_cast<size_t>(i - 1)].get();
    // Item numbers count from 1 and the slots from 0. An empty slot is passed over, it does not
    // end the list.
    if (!it || ls.ExerciseItemInGroup[static_cast<size_t>(i - 1)] == 1) continue;
    canvas.BrushClear = true;
    // Only the y position is moved: an item whose top is 500 on a canvas that starts at page y 300
    // is painted at 200.
    PaintExerciseItem(canvas, INT32_MAX, i, it->X(), it->Top() - offsetY);
  }
}

// The open lesson's page as the maker previews it, at the page view's zoom: the
// pictures and texts of the sentences in no section that play when clicked, the
// texts only when not hidden. Nothing while the page's own section is closed.
void PaintMakerPreview(TPageCanvas& canvas) {
  const TLessonState& ls = LessonState();
  if (ls.LessonSections.Records[0].Bytes[25] == 0) return;
  const int32_t count =
      std::min<int32_t>(ls.BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount, kLessonTableSlots);
  const auto plays = [](const TOperationRecord& op) { return op.Section() == 0 && op.Type() == 0; };
  // The pictures get a pass of their own before the texts, otherwise the picture of a later
  // sentence could cover the text of an earlier one.
  for (int32_t n = 1; n <= count; ++n) {
    const TSentenceRecord* s = LessonSentence(n);
    if (!s) break;
    if (s->PictureNumber > 0 && plays(OperationOf(n)))
      canvas.DrawLessonPicture(s->PictureNumber, Zoomed(s->PageX + s->PictureLeft), Zoomed(s->PageY + s->PictureTop));
  }
  canvas.BrushClear = true;
  for (int32_t n = 1; n <= count; ++n) {
    const TSentenceRecord* s = LessonSentence(n);
    // Sentences are numbered without gaps here: the first missing one ends the pass, whatever the
    // count says.
    if (!s) break;
    const TOperationRecord op = OperationOf(n);
    if (!plays(op) || op.Hidden()) continue;
    SetPageSentenceFont(canvas, n);
    // The current sentence is recognised by its start position. The colour is set after the
    // sentence's font, so that setting the font cannot replace it.
    if (s->Start == StudyState().CurSentencePos) canvas.Font.Color = kHighlightColor;
    const bool chinese = op.ShowsChinese();
    const std::string text = LessonString(chinese ? s->ChineseTextIndex : s->EnglishTextIndex);
    // A text is laid out in up to four runs, and the first run without length ends them.
    for (int b = 0; b < 4; ++b) {
      const TWordBox run = chinese ? s->ChineseBoxes[b] : s->EnglishBoxes[b];
      if (run.Len <= 0) break;
      // From counts characters of the string from 1: From 6 becomes offset 5, and both 0 and 1
      // become offset 0. The check that follows keeps substr from throwing when a run starts past
      // the end of the text.
      const size_t from = static_cast<size_t>(std::max(run.From - 1, 0));
      if (from >= text.size()) continue;
      const int32_t x = Zoomed(run.X + s->PageX), y = Zoomed(run.Y + s->PageY);
      // The rectangle is larger than the scaled box, by PageZoom pixels to the right and 5 below,
      // which leaves the glyphs some room after the rounding of the zoom.
      canvas.TextRect(TPageRect{x, y, x + Zoomed(run.Width) + StudyState().PageZoom, y + Zoomed(run.Height) + 5}, x, y,
                      text.substr(from, static_cast<size_t>(run.Len)));
    }
  }
}

// The page pictures (the first pageCount) with the question texts drawn on, each
// picture taking up the page below the ones before it. A first page given already
// drawn takes the place of the first picture, at the drawn pictures' quality.
void DrawQuestionTextsOnPages(std::vector<TBookPicture>& pictures, int32_t pageCount, int32_t textOffset,
                              const QImage& drawnFirst = QImage()) {
  // The page y at which the current picture starts. With an offset of 100 and pictures 700 and 600
  // high, the first is drawn from y 100 and the second from y 800.
  int32_t top = textOffset;
  // The page count is raised to 0 before the cast: a negative one would turn into a huge unsigned
  // number and let the loop run over pictures that are not pages.
  for (size_t k = 0; k < std::min(pictures.size(), static_cast<size_t>(std::max(pageCount, 0))); ++k) {
    QImage picture;
    const std::string& jpeg = pictures[k].Jpeg;
    const bool drawn = k == 0 && !drawnFirst.isNull();
    if (drawn) {
      picture = drawnFirst;
    } else if (!picture.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()))) {
      continue;
    }
    // A decoded JPEG may come in a format QPainter cannot draw on, so it is brought to plain
    // 32-bit colour first.
    picture = picture.convertToFormat(QImage::Format_RGB32);
    {
      // The painter lives only in this block: it has to be finished with the image before the
      // image is encoded below.
      QPainter painter(&picture);
      vcl::TCanvas target(&painter);
      TQtPageCanvas canvas([&target]() -> vcl::TCanvas& { return target; });
      DrawQuestionTexts(canvas, top);
    }
    top += picture.height();
    // The JPEG is replaced in place, so the list keeps its length and order and the picture
    // numbers stay valid.
    pictures[k].Jpeg = JpegBytes(picture, drawn ? kDrawnPictureQuality : 80);
  }
}

// Gives back the name the converter reports in used, or an empty string when the conversion
// failed. The converter takes the target first and the source second, the other way round from
// this function.
std::string EncodeMp3Beside(const std::string& wav, const std::string& mp3) {
  std::string used;
  return ConvertWavToMp3(mp3, wav, used) ? used : std::string();
}

// Every plain file of folder whose name ends in the extension.
void DeleteMatchingFiles(const std::string& extension, const std::string& folder) {
  // The folder must end with a slash, because the names are appended to it directly. The whole
  // ending has to match: ".mivo" does not take "x.mivos" along.
  for (const std::string& name : rtl::ListFolder(folder))
    if (rtl::EndsText(extension, name) && rtl::FileExists(folder + name)) rtl::DeleteFile(folder + name);
}

// Where the open lesson's audio and its sentences lie in its book.
TLessonWaveSource LessonAudioOf(int32_t index, const TLessonRecord& rec) {
  // The sentences are read from the loaded lesson, without regard to index, so index and rec must
  // be those of the lesson that is loaded now.
  TLessonWaveSource audio;
  GetLessonBookFile(index, audio.BookPath);
  audio.AudioStart = rec.AudioStart;
  audio.AudioLength = rec.AudioLength;
  // Sentences that are missing are left out, so the list may be shorter than the lesson's count.
  for (int i = 1; i <= std::min<int>(rec.SentenceCount, kLessonTableSlots); ++i)
    if (const TSentenceRecord* r = LessonSentence(i)) audio.Sentences.push_back({r->Start, r->Length});
  return audio;
}

// The staff tools write their progress into the memo they have just shown.
void MemoLine(QPlainTextEdit& memo, const std::string& line) { memo.appendPlainText(vcl::ToQString(line)); }

// The staff's buttons, named for the tests and the debug lines, their captions centred
// on the program's button faces, fitted to their widths.
TVekButton* MakeStaffButton(QWidget* parent, const char* name, const std::string& caption, int left, int top, int width,
                            int height) {
  auto* button = MakeNamedControl<TVekButton>(parent, name, left, top, width, height);
  GiveCaptionFaces(*button, "button_white", caption);
  return button;
}

// Layer 1 is used for the English texts and layer 2 for the Chinese ones. Item numbers run from 1
// to the layer's count, and each of them is expected to exist, since the item is used without a
// check.
std::vector<TFlashTextItem> FlashItems(int layer) {
  std::vector<TFlashTextItem> items;
  for (int n = 1; n <= LayerItemCount(layer); ++n) {
    const TTextItem& it = *TextItem(layer, n);
    if (it.Kind == 255) continue;  // a sentence picture: it is part of the page picture
    items.push_back({it.Text, it.Left, it.Top, it.Right, it.Bottom, it.Start, it.Length, it.FontHeight, it.StyleBits,
                     it.FontCode, it.Kind});
  }
  return items;
}

}  // namespace

// Builds the buttons and connects them. The handlers and the double-click filter capture this
// object while the widgets belong to the bars, so it has to live as long as those widgets can
// still be clicked.
TStaffTools::TStaffTools(IStaffWindow& window, QWidget& bookTableBar, QWidget& navigationBar, QWidget& PBCheat)
    : window_(window) {
  // The filter reports the button first and the modifiers second, while the method takes them the
  // other way round.
  PBCheat.installEventFilter(new TDoubleClickFilter(&PBCheat, [this](Qt::MouseButton button, Qt::KeyboardModifiers shift) {
    PBCheatMouseDown(true, shift, button);
  }));
  Image_Flash1 = MakeStaffButton(&bookTableBar, "Image_Flash1", "Flash", 400, 28, 90, 34);
  Image_Flash1->OnClick = [this](QObject*) { Image_MainFlashClick(); };
  Image_Flash1->hide();
  VekButton_GetOffLine = MakeStaffButton(&bookTableBar, "VekButton_GetOffLine", rtl::Gbk("离线"), 300, 28, 90, 34);
  VekButton_GetOffLine->OnClick = [this](QObject*) { VekButton_GetOffLineClick(); };
  VekButton_GetOffLine->hide();
  Button4 = MakeStaffButton(&bookTableBar, "Button4", rtl::Gbk("手机"), 200, 28, 90, 34);
  Button4->OnClick = [this](QObject*) { Button4Click(); };
  Button4->hide();
  Button_sed = MakeStaffButton(&bookTableBar, "Button_sed", rtl::Gbk("发布"), 100, 28, 90, 34);
  Button_sed->OnClick = [this](QObject*) { Button_sedClick(); };
  Button_sed->hide();
  // The navigation bar places them below the maker's button when they show: the title
  // bar has no room the title may not take.
  Buttonde = MakeStaffButton(&navigationBar, "Buttonde", rtl::Gbk("创建黑板"), 500, 0, navigationBar.width(), 34);
  Buttonde->OnClick = [this](QObject*) { ButtondeClick(); };
  Buttonde->hide();
  Buttonder = MakeStaffButton(&navigationBar, "Buttonder", rtl::Gbk("销毁黑板"), 500, 0, navigationBar.width(), 34);
  Buttonder->OnClick = [this](QObject*) { ButtonderClick(); };
  Buttonder->hide();
}

// Makes two blackboards, one above the other: what is done on the upper, editable one is passed as
// command text to the lower one, which only shows it. While the boards exist another click does
// nothing.
void TStaffTools::ButtondeClick() {
  if (FFrame_BlackBoard_a) return;
  auto board = [this](const char* Name, int Top, bool Editable) {
    auto* frame = MakeNamedControl<TFrame_BlackBoard>(&window_.Window(), Name, 0, Top, 400, 400);
    QPalette white = frame->palette();
    white.setColor(QPalette::Window, Qt::white);
    frame->setPalette(white);
    frame->SetEditable(Editable);
    frame->show();
    frame->raise();
    return frame;
  };
  FFrame_BlackBoard_a = board("FFrame_BlackBoard_a", 0, true);
  FFrame_BlackBoard_b = board("FFrame_BlackBoard_b", 400, false);
  // Connected last, when the receiving board already exists.
  FFrame_BlackBoard_a->OnCommands = [this](const std::string& Text) { PassBoardData(Text); };
}

// Deletes the sending board before the receiving one, so no command can arrive at a board that is
// gone. Without boards this has no effect, and clearing the pointers lets ButtondeClick make new
// ones.
void TStaffTools::ButtonderClick() {
  delete FFrame_BlackBoard_a;
  delete FFrame_BlackBoard_b;
  FFrame_BlackBoard_a = FFrame_BlackBoard_b = nullptr;
}

void TStaffTools::PassBoardData(const std::string& Text) {
  if (FFrame_BlackBoard_b) FFrame_BlackBoard_b->ReceiveCommands(Text);
}

// Ctrl with a double click of either button takes a review book in; Shift with a right double
// click asks for a command word. With both keys held Ctrl decides, because it is tested first.
void TStaffTools::PBCheatMouseDown(bool doubleClick, Qt::KeyboardModifiers shift, Qt::MouseButton button) {
  if (!doubleClick) return;
  if (shift & Qt::ControlModifier) {
    if (!SelectReviewBok) return;
    TVekButton* add = SelectReviewBok->VekAdd;
    // The Tag carries the result back out of the click: it is set to 1 here, and if it is still 1
    // after the click, no book was taken in and the list stays as it is.
    add->Tag = 1;
    add->Click();
    if (add->Tag == 1) return;
    std::string added;  // the book just taken in is the last of the book files
    BookWavState().WavFileNames.GetName(BookWavState().WavFileNames.LastIndex(), added);
    window_.ShowLocalBookList(added);
    return;
  }
  if (!(shift & Qt::ShiftModifier) || button != Qt::RightButton) return;
  std::string word;
  // A cancelled prompt runs nothing.
  if (rtl::Services().InputBox("", "", word)) RunCommandWord(word);
}

// Words must match exactly, including upper and lower case, and an unknown word is ignored without
// a message. The two modes are only switched on here; when both are on, VekButton_GetOffLineClick
// follows the batch mode, which it tests first.
void TStaffTools::RunCommandWord(const std::string& word) {
  if (word == "quorbix") {
    BookRequestState().DiskMakingMode = true;
  } else if (word == "tromp") {
    BookRequestState().BatchMode = true;
  } else if (word == "quib") {
    // These six are the buttons the constructor hides.
    for (TVekButton* button : {Image_Flash1, VekButton_GetOffLine, Button4, Button_sed, Buttonde, Buttonder}) button->show();
    window_.EnterDebugMode();
  } else if (word == "KopZV") {
    MakeClassDisk();
  }
}

// Makes a class disk from a course page: the course number is read from the address, the template
// is copied into the course's own folder, the files are filled in with the course's name from the
// server, and the pages are saved into its BookList folder.
void TStaffTools::MakeClassDisk() {
  std::string address;
  if (!rtl::Services().InputBox(rtl::Gbk("起始页面地址"), "", address)) return;
  const int32_t course = ReadCourseId(address);
  if (course <= 0) {
    ChiShowMessage(rtl::Gbk("链接内没有courseid标示"));
    return;
  }
  const std::string download = ProgramState().DataRoot() + "Download";
  // Course 12 gets Download/Mivo_Class_12 below the data root.
  const std::string folder = download + "/Mivo_Class_" + std::to_string(course);
  // The empty entry creates the folder itself, ahead of its two subfolders.
  for (const char* sub : {"", "/data", "/lib"}) rtl::ForceDirectories(folder + sub);
  CopyFolder(download + "/Mivo_", folder);
  rtl::TStringList names;
  HttpGetToList(BookListState().DiskServiceRootUrl + "/disk/cname.aspx?courseid=" + std::to_string(course), names);
  // Without a name the work stops, and the folder with the copied template stays behind.
  if (names.Empty()) return;
  // A failure here is only noted in the debug lines; the pages are saved all the same.
  if (!WriteClassDiskFiles(folder, download, course, names[0])) window_.AddDebugLine("MakeClassDisk: template missing");
  SavePagesOffline(address, folder + "/BookList/");
}

// Exports the open lesson as a Flash movie: asks for the file, draws the page as one picture,
// collects the texts of both languages with their times, and hands all of it to ExportFlashMovie,
// whose answer is shown as the message.
void TStaffTools::Image_MainFlashClick() {
  const int32_t lessonIndex = StudyState().CurLessonIndex;
  if (lessonIndex <= 0 || !LessonState().BokInfos) return;
  QFileDialog dialog(&window_.Window(), QString(), QString(), QStringLiteral("*.swf"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The dialog does not ask about overwriting, because the extension is changed only afterwards:
  // for "a.txt" the file written is "a.swf", and that is the name to ask about.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (vcl::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string swf = rtl::ChangeFileExt(vcl::FromQString(dialog.selectedFiles().front()), ".swf");
  if (rtl::FileExists(swf) &&
      rtl::Services().MessageBox(rtl::Gbk("文件已经存在，是否替换该文件？"), "", rtl::mbYes | rtl::mbNo) != rtl::mrYes)
    return;

  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(lessonIndex);
  // The movie picture is 550 wide. A narrower page is drawn on a canvas of that width, a wider one
  // is scaled down below.
  const int32_t pw = std::max(ZoomedPageWidth(StudyState().PageZoom), 550);
  const std::vector<TFlashTextItem> eng = FlashItems(1), chi = FlashItems(2);
  // Kept at 1 or more, so that the export never works with a factor of zero.
  const int32_t rate = std::max(AudioSettings().PlayerRateFactor.load(), 1);

  // The page picture: page pictures, sentence pictures and (when the lesson shows
  // them) its exercise items, moved left by the text margin.
  int32_t height = lesson.PageFlag > 0 ? ShownPagePicturesHeight() : 0;
  // The page must reach 20 pixels below the lowest text: with pictures 600 high and a text ending
  // at 700, the height becomes 720.
  for (const auto* list : {&eng, &chi})
    for (const TFlashTextItem& item : *list) height = std::max(height, item.Bottom + 20);
  // A lesson without page pictures and texts would otherwise ask for a bitmap of no height.
  height = std::max(height, 1);
  vcl::TBitmap page(pw, height);
  {
    // The canvas is gone at the end of this block, before the finished page is read as an image.
    TQtPageCanvas canvas([&page]() -> vcl::TCanvas& { return page.Canvas(); });
    DrawPageBackground(canvas, pw, height, 0, 0);
    // The flag bits count only when PageFlags is negative, and are then read from its positive
    // value: -3 gives 3, whose lowest bit is set, so the exercise items are drawn; -2 gives 2 and
    // they are not.
    if (lesson.PageFlags < 0 && (-lesson.PageFlags & 1)) PaintExerciseItems(canvas);
  }
  const int32_t m = FlashLeftMargin(eng, chi);
  QImage shifted(pw, height, QImage::Format_RGB32);
  shifted.fill(Qt::white);
  {
    QPainter p(&shifted);
    // Drawing at -m cuts the left margin off; the strip this frees at the right keeps the white
    // filled in before.
    p.drawImage(-m, 0, page.Image());
  }
  if (pw > 550) {
    // The height keeps the page's proportions: a page of 1100 by 2000 becomes 550 by 1000. The
    // product is formed in 64 bits, so a long page cannot overflow it.
    QImage scaled(550, static_cast<int>(int64_t{height} * 550 / pw), QImage::Format_RGB32);
    ResizeBitmapBilinear({shifted.bits(), shifted.width(), shifted.height(), static_cast<int32_t>(shifted.bytesPerLine())},
                         {scaled.bits(), scaled.width(), scaled.height(), static_cast<int32_t>(scaled.bytesPerLine())});
    shifted = scaled;
  }

  TFlashExportJob job;
  job.SwfPath = swf;
  // The texts get pw, the width before scaling, because their positions were taken from the page
  // at that width.
  job.Texts = BuildFlashTexts(eng, chi, pw, lesson.AudioStart, rate);
  job.EngCount = static_cast<int32_t>(eng.size());
  job.ChiCount = static_cast<int32_t>(chi.size());
  job.Jpeg = JpegBytes(shifted, 80);
  job.PictureHeight = shifted.height();
  // Gives the picture another height without scaling it: extra rows are white, and rows beyond h
  // are cut off. The image is captured by value, so the function does not depend on this method's
  // local variables.
  job.Refit = [shifted](int32_t h) {
    QImage fitted(shifted.width(), h, QImage::Format_RGB32);
    fitted.fill(Qt::white);
    QPainter(&fitted).drawImage(0, 0, shifted);
    return JpegBytes(fitted, 80);
  };
  job.Audio = LessonAudioOf(lessonIndex, lesson);
  job.RateFactor = rate;
  // The exporter gets these as functions and can close and reopen the player itself around its
  // work on the audio.
  job.ClosePlayer = [] { CloseVoiceFiles(); };
  job.OpenPlayer = [] { ReopenPlayer(); };
  job.EncodeMp3 = EncodeMp3Beside;
  ChiShowMessage(ExportFlashMovie(job));
}

namespace {

std::string BlackJpeg() {
  QImage black(2, 2, QImage::Format_RGB32);
  black.fill(Qt::black);
  return JpegBytes(black, 80);
}

// Declared ahead, because ShownLessonPackage needs it for a part cut from the page pictures.
QImage DrawnShownPage();

// The open lesson as it is shown, for the package writer. drawnBand, when given,
// gets the drawn part cut from the page pictures, so that it is not drawn again.
TLessonPackageSource ShownLessonPackage(QImage* drawnBand = nullptr) {
  // Collects what is loaded and shown at this moment, so a section meant for the package must be
  // shown first. A lesson must be open: BokInfos is used without a check.
  TLessonPackageSource s;
  const TLessonState& ls = LessonState();
  const int32_t index = StudyState().CurLessonIndex;
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(index);
  s.Info = ls.OpenBook.Info;
  s.Entry.LessonId = rec.LessonId;
  s.Entry.PageFlag = rec.PageFlag;
  s.Entry.BackColor = rec.BackColor;
  s.Entry.Flags = rec.Flags;
  s.Entry.PageFlags = rec.PageFlags;
  // Lessons count from 1 and the titles from 0. A lesson beyond the end of a title list keeps an
  // empty title.
  if (index >= 1 && index <= ls.LessonTitles.Count()) s.Entry.Title1 = ls.LessonTitles[index - 1];
  if (index >= 1 && index <= ls.LessonTitles2.Count()) s.Entry.Title2 = ls.LessonTitles2[index - 1];
  int32_t sections = 0;
  for (int i = 1; i <= std::min<int>(rec.SentenceCount, kLessonTableSlots); ++i) {
    const TSentenceRecord* r = LessonSentence(i);
    // Stopping at the first missing sentence keeps Sentences and Seen in step: the same position
    // in both belongs to the same sentence.
    if (!r) break;
    s.Sentences.push_back(*r);
    s.Seen.push_back(ls.SentenceExtras.Record(static_cast<size_t>(i - 1)));
    // Remembers the highest section number a sentence names, which decides how many section
    // entries follow.
    sections = std::max<int32_t>(sections, TOperationRecord{s.Seen.back().Bytes.data()}.Section());
  }
  s.SeenCount = ls.SentenceExtras.Header.Count;
  // Entry 0 stands for the page itself and is always marked as shown. With sentences in sections
  // up to 2 there are three entries, 0, 1 and 2.
  for (int32_t k = 0; k <= std::min(sections, kLessonTableSlots); ++k)
    s.SectionShown.push_back(k == 0 || LessonSectionBox(k).Shown ? 1 : 0);
  s.ExerciseHeader = ls.ExerciseCounts;
  for (int i = 0; i < std::clamp<int>(ls.ExerciseCounts.ItemCount(), 0, kLessonTableSlots); ++i)
    if (ls.ExerciseItems[static_cast<size_t>(i)]) s.Items.push_back(*ls.ExerciseItems[static_cast<size_t>(i)]);
  for (int i = 0; i < std::clamp<int>(ls.ExerciseCounts.GroupCount(), 0, kLessonTableSlots); ++i)
    if (ls.ExerciseGroups[static_cast<size_t>(i)]) s.Groups.push_back(*ls.ExerciseGroups[static_cast<size_t>(i)]);
  s.ShownHeight = StudyState().ShownHomeworkHeight;
  s.Strings = ls.LessonStrings.List();
  s.Strings2 = ls.RoleNames;
  // The lesson's own count is limited by both tables, so neither is read past its end.
  const size_t pictures = std::min({size_t{rec.PictureCount}, ls.PictureTable.size(), ls.LessonPictureOriginals.size()});
  for (size_t k = 0; k < pictures; ++k)
    s.Pictures.push_back({ls.PictureTable[k].Value, std::string(ls.LessonPictureOriginals[k].Data())});
  // A part cut from the page pictures has its rows of them as its one page picture:
  // that is what its sentences and items are placed on.
  if (ls.PageBandHeight > 0 && rec.PageFlag == 1 && !s.Pictures.empty()) {
    QImage band = DrawnShownPage();
    s.Pictures[0].Jpeg = JpegBytes(band, kDrawnPictureQuality);
    // Handed over only after it has been encoded, as moving it leaves band empty.
    if (drawnBand) *drawnBand = std::move(band);
  }
  s.PageWidth = ls.PageWidth.Size;
  s.BlackJpeg = BlackJpeg();
  return s;
}

// What the page view drew at the zoom, back at the page size the book keeps.
QImage AtPageSize(const vcl::TBitmap& drawn, int32_t width, int32_t height) {
  // Both sides are kept between 1 and the largest allowed picture side, so a size of 0 cannot
  // produce an empty image.
  const QSize size(std::clamp<int32_t>(width, 1, kMaxScaledPictureSide), std::clamp<int32_t>(height, 1, kMaxScaledPictureSide));
  const QImage& image = drawn.Image();
  // An image that already has the right size is returned as it is, which spares it the blur of
  // another scaling.
  return image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The shown page's pictures as the page view draws them: a section shown alone is
// the part of them it was cut from.
QImage DrawnShownPage() {
  const TLessonState& ls = LessonState();
  // The zoom is a divisor below, so it must not be 0.
  const int32_t zoom = std::max(StudyState().PageZoom, 1);
  const int32_t height = ShownPagePicturesHeight();
  vcl::TBitmap page(std::clamp<int32_t>(ZoomedPageWidth(zoom), 1, kMaxScaledPictureSide),
                    std::clamp<int32_t>(height, 1, kMaxScaledPictureSide));
  {
    TQtPageCanvas canvas([&page]() -> vcl::TCanvas& { return page.Canvas(); });
    DrawShownPagePictures(canvas);
  }
  // Zoom 4 is the book's own page size: pictures 900 high at zoom 6 go back to 900 * 4 / 6 = 600.
  // A part cut from the page has its height stored and needs no conversion.
  return AtPageSize(page, ls.PageWidth.Size, ls.PageBandHeight > 0 ? ls.PageBandHeight : height * 4 / zoom);
}

// Lesson picture number as the page view draws it; null when it has none.
QImage DrawnLessonPicture(int32_t number) {
  const TLessonState& ls = LessonState();
  // A number of 0 or less becomes a huge index through the cast, so the one range check below
  // rejects it too.
  const size_t k = static_cast<size_t>(number - 1);
  if (k >= std::min(ls.LessonPictures.size(), ls.LessonPictureOriginals.size())) return QImage();
  const TJpegPicture& shown = ls.LessonPictures[k];
  // The size comes from the picture itself and is checked before a bitmap of that size is created.
  if (shown.Empty() || shown.Width <= 0 || shown.Height <= 0 || shown.Width > kMaxScaledPictureSide ||
      shown.Height > kMaxScaledPictureSide)
    return QImage();
  vcl::TBitmap picture(shown.Width, shown.Height);
  {
    TQtPageCanvas canvas([&picture]() -> vcl::TCanvas& { return picture.Canvas(); });
    canvas.DrawLessonPicture(number, 0, 0);
  }
  // The result has the size of the stored original, not that of the zoomed picture it was drawn
  // from.
  return AtPageSize(picture, ls.LessonPictureOriginals[k].Width, ls.LessonPictureOriginals[k].Height);
}

// A courseware entry of the shown part keeps of the pictures only the page
// pictures; a single one becomes the shown part as drawn (given back, for the
// question texts; drawnPage when already drawn). Every sentence picture becomes a
// new picture as drawn, one per picture however many sentences show it.
QImage KeepShownPictures(TLessonPackageSource& s, QImage drawnPage) {
  // PageFlag says how many pictures at the front are page pictures. They stay in front, so their
  // numbers do not change.
  const size_t pages = static_cast<size_t>(std::clamp<int32_t>(s.Entry.PageFlag, 0, static_cast<int32_t>(s.Pictures.size())));
  std::vector<TBookPicture> kept(s.Pictures.begin(), s.Pictures.begin() + static_cast<std::ptrdiff_t>(pages));
  QImage page;
  // With no page picture or several of them the returned image stays null, and the caller then
  // works on the stored JPEGs.
  if (pages == 1) page = drawnPage.isNull() ? DrawnShownPage() : std::move(drawnPage);
  std::map<int32_t, int32_t> renumbered;
  for (TSentenceRecord& r : s.Sentences) {
    if (r.PictureNumber <= 0 || static_cast<size_t>(r.PictureNumber) > s.Pictures.size()) continue;
    // The new number is the next free place, and is used only if the picture was not met before.
    // With one page picture and sentences showing pictures 3, 5 and 3, the sentences get 2, 3 and
    // 2, and two pictures are added.
    auto [at, added] = renumbered.emplace(r.PictureNumber, static_cast<int32_t>(kept.size() + 1));
    if (added) {
      TBookPicture picture = s.Pictures[static_cast<size_t>(r.PictureNumber - 1)];
      // A picture the page view cannot draw is carried as it came.
      if (const QImage drawn = DrawnLessonPicture(r.PictureNumber); !drawn.isNull())
        picture.Jpeg = JpegBytes(drawn, kDrawnPictureQuality);
      kept.push_back(std::move(picture));
    }
    r.PictureNumber = at->second;
  }
  // Replaced only after the loop, which still looks the old numbers up in the old list.
  s.Pictures = std::move(kept);
  return page;
}

}  // namespace

bool WriteShownLessonPackage(const std::string& path, std::string* error) {
  // Needs an open lesson, and writes whatever part of it is shown. A failed write gives false and
  // puts its reason into error.
  return WriteBookFile(path, BuildLessonPackage(ShownLessonPackage()), error);
}

std::vector<TLessonItem> LessonItems() {
  std::vector<TLessonItem> items;
  // Fills the homework list read below from the lesson as it is loaded now, so the lesson should
  // be loaded whole when this is called.
  BuildLessonHomeworkItems();
  for (const THomeworkItem& item : HomeworkState().HomeworkItems) {
    if (item.Kind != 1 && item.Kind != 2 && item.Kind != 4) continue;
    const TOperationRecord op = OperationOf(item.ItemNumber);
    TLessonItem entry;
    entry.Item = item;
    const int32_t groups = std::clamp<int32_t>(LessonState().ExerciseCounts.GroupCount(), 0, kLessonTableSlots);
    // The groups run from First to First + Count - 1 and are held to those that exist: First 3 and
    // Count 2 give groups 3 and 4.
    for (int32_t g = std::max<int32_t>(op.First(), 1); g < op.First() + op.Count() && g <= groups; ++g)
      if (const TExerciseGroup* q = LessonState().ExerciseGroups[static_cast<size_t>(g - 1)].get()) {
        const int32_t text = q->KeyIndex();
        // A text index outside the lesson's strings gives an empty text instead of a read past the
        // list.
        entry.Group.push_back({q->Kind(), text >= 0 && text < LessonState().LessonStrings.Count()
                                              ? LessonState().LessonStrings[text] : std::string()});
      }
    // Only operations of type 6 keep their questions. They are cleared before the type is worked
    // out, so ItemTypeId sees the same group the item will carry.
    if (op.Type() != 6) entry.Group.clear();
    entry.TypeId = ItemTypeId(op.Type(), entry.Group);
    entry.Target = op.Target();
    items.push_back(std::move(entry));
  }
  return items;
}

std::vector<std::string> WriteLessonItems(const std::string& folder) {
  std::vector<std::string> written;
  const int32_t index = StudyState().CurLessonIndex;
  if (index <= 0 || !LessonState().BokInfos) return written;
  for (const TLessonItem& item : LessonItems()) {
    // The lesson is loaded again for each item, because showing the section of the item before has
    // changed the loaded state. Items of type 4 get no file.
    if (item.TypeId == 4 || !LoadLessonData(index).Ok()) continue;
    ShowHomeworkSection(item.Item.ItemNumber);
    // Zoom 4 is the book's own page size, so the shown sizes need no conversion.
    SetPageZoom(4);
    // Numbered by the files written so far, so a failed item leaves no gap: the next one takes its
    // name and writes over what it left.
    const std::string path = folder + "item" + std::to_string(written.size() + 1) + ".mivo";
    if (!WriteShownLessonPackage(path) || !StampItemType(path, item.TypeId)) continue;
    written.push_back(path);
  }
  // Shows the whole page again, also when no item could be written.
  ShowLessonSection(0);
  return written;
}

// Writes the shown part's package and the lesson's audio of this kind to fixed paths. The next
// call overwrites them, so a caller that wants to keep a package has to copy it first. A failure
// is reported only in the debug lines.
void TStaffTools::ExportLessonPackage(int kind) {
  const int32_t index = StudyState().CurLessonIndex;
  if (index <= 0 || !LessonState().BokInfos) return;
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(index);
  const TLessonWaveSource audio = LessonAudioOf(index, rec);
  ExtractLessonWave(audio, kind, LessonWavePath(kind));
  std::string error;
  if (!WriteShownLessonPackage(LessonPackagePath(), &error)) window_.AddDebugLine("ExportLessonPackage: " + error);
}

// Works in one of three ways: batch mode downloads the whole list and exports its homework items,
// disk mode builds a book disk from a range of lessons, and without a mode only the player is
// reopened and a disk begun earlier is forgotten.
void TStaffTools::VekButton_GetOffLineClick() {
  std::vector<TLessonListRow>& rows = BookListState().LessonRows;
  const int32_t count = std::min<int32_t>(BookListState().LessonRowCount, static_cast<int32_t>(rows.size()));
  // Kept because the batch run makes one lesson after another the current one; restore puts the
  // lesson and its book back before the player is reopened.
  const int32_t keptLesson = StudyState().CurLessonIndex;
  const std::string keptBook = StudyState().CurBookFile;
  auto restore = [&] {
    StudyState().CurLessonIndex = keptLesson;
    StudyState().CurBookFile = keptBook;
    ReopenPlayer();
    window_.RepaintBookTable();
  };
  if (BookRequestState().BatchMode) {
    // The rows are marked first, because the download works from the marks.
    for (int32_t k = 0; k < count; ++k) rows[static_cast<size_t>(k)].Selected = 1;
    window_.ShowBookList();
    window_.VekButton_DownloadClick();
    CloseVoiceFiles();
    for (int32_t k = 1; k <= count; ++k) {
      const TLessonListRow& row = rows[static_cast<size_t>(k - 1)];
      // A row without a lesson number is reported and passed over, while a lesson that cannot be
      // entered ends the run.
      if (row.LessonId < 1) {
        ChiShowMessage("Download err");
        continue;
      }
      StudyState().CurLessonIndex = row.DirIndex;
      if (row.DirIndex <= 0 || !window_.EnterCurBok_LoadFile(3)) {
        ChiShowMessage("Fail err");
        break;
      }
      BuildLessonHomeworkItems();
      // A copy, because the loop shows sections, and that works on the same global state the list
      // comes from.
      const std::vector<THomeworkItem> items = HomeworkState().HomeworkItems;
      for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].Kind != 1 && items[i].Kind != 2) continue;
        ShowHomeworkSection(items[i].ItemNumber);
        SetPageZoom(StudyState().PageZoom);
        ExportLessonPackage(1);
        ShowLessonSection(0);
      }
    }
    restore();
    return;
  }
  if (BookRequestState().DiskMakingMode) {
    std::string first = "0", last = "0";
    if (!rtl::Services().InputBox(rtl::Gbk("开始课文编号"), "", first) ||
        !rtl::Services().InputBox(rtl::Gbk("结束课文编号"), "", last))
      return;
    const int32_t start = rtl::StrToIntDef(rtl::Trim(first), 0), end = rtl::StrToIntDef(rtl::Trim(last), 0);
    // Lessons count from 1 and both ends are included: in a list of 10, 3 to 5 is accepted, while
    // 5 to 3 and 9 to 11 are refused. Input that is not a number becomes 0 and is refused as well.
    if (start < 1 || start > end || end > count) return;
    bool demo = false, complete = true;
    // A disk can be built in two runs. If the first is answered as not complete, its folder is
    // kept in DiskBuildFolder; the next run finds it, asks neither question, adds its lessons
    // there and completes the disk.
    if (DiskBuildFolder.empty()) {
      demo = rtl::Services().MessageBox(rtl::Gbk("是否是演示光盘"), rtl::Gbk("确认"), rtl::mbYes | rtl::mbNo) == rtl::mrYes;
      if (!demo)
        complete = rtl::Services().MessageBox(rtl::Gbk("是否完成光盘"), "", rtl::mbYes | rtl::mbNo) == rtl::mrYes;
    }
    for (int32_t k = start; k <= end; ++k) rows[static_cast<size_t>(k - 1)].Selected = 1;
    window_.ShowBookList();
    window_.VekButton_DownloadClick();
    CloseVoiceFiles();
    window_.RepaintBookTable();
    TBookDiskJob job;
    job.Folder = DiskBuildFolder;
    job.StartIndex = start;
    job.EndIndex = end;
    job.Demo = demo;
    job.ListPath = BookListState().OpenBookList.CurrentListPath;
    job.ListId = BookListState().OpenBookList.Header.ListId;
    job.ProductName = BookListState().OpenBookList.Header.Title;
    // Only a run that completes a disk begun earlier asks for the product name; otherwise the
    // list's title is used.
    if (complete && !job.Folder.empty()) {
      std::string name = job.ProductName;
      if (rtl::Services().InputBox(rtl::Gbk("产品名称"), rtl::Gbk("请输入产品名称"), name)) job.ProductName = name;
    }
    for (int32_t k = start; k <= end; ++k) {
      std::string path;
      if (rows[static_cast<size_t>(k - 1)].DirIndex > 0) GetLessonBookFile(rows[static_cast<size_t>(k - 1)].DirIndex, path);
      // A lesson without a book file adds an empty path, so that the position in the list still
      // tells the lesson: the first path belongs to start.
      job.BookPaths.push_back(path);
    }
    if (job.Folder.empty()) {
      job.Folder = DefaultBookDiskFolder(job.ListId, demo);
      // Only a new disk starts from the template; copying it into a disk already begun could
      // overwrite what is there.
      CopyFolder(ProgramState().DataRoot() + (demo ? "Download/Mivo__" : "Download/Mivo_"), job.Folder);
    }
    MakeBookDisk(job);
    restore();
    // This is what makes the next run continue the disk or begin a new one.
    DiskBuildFolder = complete ? std::string() : job.Folder;
    ChiShowMessage(complete ? "OK" : "Continue");
    return;
  }
  CloseVoiceFiles();
  restore();
  DiskBuildFolder.clear();
  ChiShowMessage("OK");
}

// Writes the open lesson as a courseware book with MP3 sound. Index 0 exports the shown part and
// returns its file in packageFile, which the caller deletes. A positive index exports the lesson,
// uploads book and cover, registers them and leaves packageFile empty, since the file is deleted
// here.
bool TStaffTools::ExportCoursewareItem(int32_t index, int32_t textOffset, std::string& packageFile) {
  packageFile.clear();
  const int32_t lesson = StudyState().CurLessonIndex;
  if (lesson <= 0 || !LessonState().BokInfos) return false;
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(lesson);
  const TLessonWaveSource audio = LessonAudioOf(lesson, rec);
  if (ExtractLessonWave(audio, 1, LessonWavePath(1)) < 0) return false;
  // The wave by sentences is made only for a shown part; PublishLessonItems passes it on to
  // PublishSectionItems.
  if (index == 0) ExtractLessonWave(audio, kLessonWaveBySentence, LessonWavePath(kLessonWaveBySentence));
  std::string wav;
  // A wave file starts with a 44-byte header. A shorter file has no sound, and the substr below,
  // which removes the header, would throw on it.
  if (!rtl::ReadFileBytes(LessonWavePath(1), wav) || wav.size() < 44) return false;

  // The stem of the temporary files: the book with plain sound is the stem itself, "a" is appended
  // for the MP3 one and "ab" for the one with silence.
  const std::string a = ProgramState().DataRoot() + "Temp_" + BareFileName(rtl::ExtractFileName(audio.BookPath));
  QImage band;
  // The band is asked for only where KeepShownPictures can use it, which saves drawing the same
  // part twice.
  TLessonPackageSource shown = ShownLessonPackage(index == 0 ? &band : nullptr);
  const QImage drawnPage = index == 0 ? KeepShownPictures(shown, std::move(band)) : QImage();
  TBookContent book = BuildCoursewareBook(shown, wav.substr(44), rec.AudioStart, rec.AudioLength);
  DrawQuestionTextsOnPages(book.Lessons[0].Pictures, rec.PageFlag, textOffset, drawnPage);
  std::string error;
  if (!WriteBookFile(a, book, &error)) {
    MemoLine(window_.DebugMemo(), "ExportCoursewareItem: " + error);
    return false;
  }
  // After the real book is written, the sound is replaced by 512 zero bytes and the book written
  // once more. As the returned package ends in "a", PublishLessonItems finds this second file by
  // appending "b".
  book.Samples.assign(512, '\0');
  WriteBookFile(a + "ab", book);
  TWaveFormatInfo mp3;
  MakeMp3Format(mp3);
  if (!ConvertWavFormat(a, a + "a", mp3)) return false;
  packageFile = a + "a";
  if (index <= 0) return true;

  // The cover: the first page picture at its own size, at most twice as high as
  // wide, with the lesson's page drawn over it.
  const int32_t listId = BookListState().OpenBookList.Header.ListId;
  QImage page;
  if (rec.PictureCount > 0 && !LessonState().LessonPictureOriginals.empty()) {
    const std::string_view jpeg = LessonState().LessonPictureOriginals[0].Data();
    page.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()));
  }
  // With no page picture, or one that cannot be decoded, the cover is drawn on a white page of 550
  // by 733.
  if (page.isNull()) {
    page = QImage(550, 733, QImage::Format_RGB32);
    page.fill(Qt::white);
  }
  const TCoverSize source = CoverSourceSize(page.width(), page.height(), 2, 1);
  vcl::TBitmap cover(std::max(source.Width, 1), std::max(source.Height, 1));
  cover.Canvas().Painter().drawImage(0, 0, page);
  {
    TQtPageCanvas canvas([&cover]() -> vcl::TCanvas& { return cover.Canvas(); });
    PaintMakerPreview(canvas);
  }
  const std::string coverFile = rtl::ChangeFileExt(a, ".jpg");
  rtl::WriteFileBytes(coverFile, JpegBytes(cover.Image(), 80));
  // A failed upload is logged and does not leave this function as an exception, so the temporary
  // files below are deleted in that case too. The result is checked through the address.
  auto upload = [&](const std::string& path, const std::string& name) {
    rtl::TStringList reply;
    bool uploaded = false;
    try {
      uploaded = HttpUploadFile(BookListState().FileServiceRootUrl + "/Tool/Client/Upload/", path, reply,
                                "List" + Id4(listId), name);
    } catch (const std::exception& e) {
      MemoLine(window_.DebugMemo(), e.what());
    }
    return UploadedAddress(uploaded, reply);
  };
  const std::string image = upload(coverFile, rtl::ExtractFileName(coverFile));
  // Uploaded under the stem's name, without the "a" the local file ends in.
  const std::string file = upload(packageFile, rtl::ExtractFileName(a));
  for (const std::string& f : {coverFile, a, a + "a", a + "ab"}) rtl::DeleteFile(f);
  packageFile.clear();
  // A courseware whose cover or book did not arrive is not registered.
  if (image == "Mp3err" || file == "Mp3err") {
    MemoLine(window_.DebugMemo(), "Courseware upload failed " + std::to_string(rec.LessonId) + "--" + std::to_string(listId) + " Err");
    return false;
  }
  // The request is sent without waiting for its answer, so true means that both uploads arrived,
  // not that the server has registered the courseware. The index is added to the title, as in
  // "Title (3)".
  HttpGetAsync(CoursewarePublishUrl(BookListState().FileServiceRootUrl,
                                    BookListState().OpenBookList.Header.Title + " (" + std::to_string(index) + ")",
                                    image, file),
               "");
  return true;
}

// Writes the open lesson as loose files into a folder named after the list: sound, pictures and
// texts. The index is the lesson's row in the list, counted from 1, and only supplies the number
// in the file names.
void TStaffTools::ExportLessonToFolder(int32_t index) {
  const int32_t lesson = StudyState().CurLessonIndex;
  if (lesson <= 0 || !LessonState().BokInfos) return;
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(lesson);
  const std::string wav = LessonWavePath(0);
  // The wave is extracted before the index is checked, so a call with index 0 still leaves the
  // wave behind.
  if (ExtractLessonWave(LessonAudioOf(lesson, rec), 0, wav) < 0 || index <= 0) return;
  const std::vector<TLessonListRow>& rows = BookListState().LessonRows;
  // A row past the end of the list gives the number 0.
  const int32_t bookId = index <= static_cast<int32_t>(rows.size()) ? rows[static_cast<size_t>(index - 1)].LessonId : 0;
  const TOpenBookList& list = BookListState().OpenBookList;
  const std::string folder = ProgramState().DataRoot() + "temp/List" + std::to_string(list.Header.ListId) +
                             BareFileName(list.Header.Title) + "/";
  rtl::ForceDirectories(folder);
  const std::string file = folder + "File" + std::to_string(bookId);
  // The result is not checked: if the encoding fails, the pictures and texts are still written.
  EncodeMp3Beside(wav, file + ".mp3");
  const TLessonState& ls = LessonState();
  // The picture slots past the lesson's own count hold an earlier lesson's.
  for (size_t i = 0; i < std::min<size_t>(rec.PictureCount, ls.LessonPictureOriginals.size()); ++i)
    if (!ls.LessonPictureOriginals[i].Empty())
      rtl::WriteFileBytes(file + "_" + std::to_string(i + 1) + ".jpg", std::string(ls.LessonPictureOriginals[i].Data()));
  // The texts: every sentence's English, then its Chinese, then the question texts
  // and the questions' own.
  rtl::TStringList texts;
  // An index outside the strings gives an empty line, so the lines after it keep their places.
  auto text = [&](int32_t at) { return at >= 0 && at < ls.LessonStrings.Count() ? ls.LessonStrings[at] : std::string(); };
  const int sentences = std::min<int>(rec.SentenceCount, kLessonTableSlots);
  for (bool chinese : {false, true})
    for (int i = 1; i <= sentences; ++i)
      if (const TSentenceRecord* r = LessonSentence(i)) texts.Add(text(chinese ? r->ChineseTextIndex : r->EnglishTextIndex));
  for (int i = 0; i < std::clamp<int>(ls.ExerciseCounts.ItemCount(), 0, kLessonTableSlots); ++i)
    if (const TExerciseItem* item = ls.ExerciseItems[static_cast<size_t>(i)].get())
      texts.Add(text(PeekI16(item->Bytes.data(), TExerciseItem::kTextIndex)));
  for (int i = 0; i < std::clamp<int>(ls.ExerciseCounts.GroupCount(), 0, kLessonTableSlots); ++i)
    if (const TExerciseGroup* group = ls.ExerciseGroups[static_cast<size_t>(i)].get()) texts.Add(text(group->KeyIndex()));
  texts.SaveToFile(file + ".txt");
}

// Runs through a range of book lists without further questions: each list is opened, old downloads
// are removed, and its books are processed according to the chosen kind.
void TStaffTools::Button_sedClick() {
  BookRequestState().DiskMakingMode = true;
  window_.ShowDebugMemo();
  std::string first = "1", last = "1", kindText = "0";
  if (!rtl::Services().InputBox(rtl::Gbk("开始"), "", first) || !rtl::Services().InputBox(rtl::Gbk("结束"), "", last) ||
      !rtl::Services().InputBox(rtl::Gbk("标示"), rtl::Gbk("0=插件; 1=课件; 2=单词; 3=资源"), kindText))
    return;
  const int32_t start = rtl::StrToIntDef(rtl::Trim(first), 0), end = rtl::StrToIntDef(rtl::Trim(last), 0);
  const int32_t kind = rtl::StrToIntDef(rtl::Trim(kindText), 0);
  // Input that is not a number has become 0 and ends the run here.
  if (start <= 0 || end <= 0 || end < start) return;
  WaitSeconds(5);
  for (int32_t list = start; list <= end; ++list) {
    MemoLine(window_.DebugMemo(), "Dealing: List" + Id4(list) + ".mivo");
    // Word lists are published by their number alone, so the list is not opened in the window.
    if (kind == 2) {
      PublishWordList(list, [this](const std::string& line) { MemoLine(window_.DebugMemo(), line); });
      WaitSeconds(5);
      continue;
    }
    window_.DispatchLinkAction("mivo://" + BookListState().MediaMirrorRootUrl + "/Mivo_ForProduct/MivoListFile/List" +
                       Id4(list) + ".mivo");
    // Opening the list returns nothing to wait for, so its rows are given 20 seconds to arrive
    // before they are read.
    WaitSeconds(20);
    if (kind == 10) break;
    // Removed before ProcessListBooks downloads anew, so files of the list before do not mix with
    // this one's. Each extension is listed because only the exact ending matches.
    for (const char* extension : {".miva", ".mivo", ".mivos", ".mivm"})
      DeleteMatchingFiles(extension, ProgramState().DataRoot() + "Download/");
    if (BookListState().LessonRowCount > 0) {
      ProcessListBooks(kind);
      WaitSeconds(5);
    }
  }
  ChiShowMessage("ok");
}

// Downloads the books of the open list and exports them one after another: kind 1 as courseware,
// kind 3 as loose files, and the other kinds as published items.
void TStaffTools::ProcessListBooks(int kind) {
  window_.ShowDebugMemo();
  window_.HideBookTableSidePanels();
  std::vector<TLessonListRow>& rows = BookListState().LessonRows;
  const int32_t count = std::min<int32_t>(BookListState().LessonRowCount, static_cast<int32_t>(rows.size()));
  // Rows without a file size are not marked and so are not downloaded.
  for (int32_t k = 0; k < count; ++k) rows[static_cast<size_t>(k)].Selected = rows[static_cast<size_t>(k)].FileSize > 0;
  window_.ShowBookList();
  BookRequestState().DiskMakingMode = true;
  if (count > 0) {
    window_.VekButton_DownloadClick();
    while (window_.DownloadsQueued()) WaitSeconds(1);
    // An empty queue only says that nothing is left to start, so the last transfers get some more
    // time.
    WaitSeconds(20);
  }
  for (int32_t b = 1; b <= count; ++b) {
    WaitSeconds(5);
    const TLessonListRow& row = rows[static_cast<size_t>(b - 1)];
    if (row.LessonId < 1) {
      MemoLine(window_.DebugMemo(), std::to_string(row.LessonId) + "--" + std::to_string(row.ListId));
      continue;
    }
    // The exception is caught inside the loop, so a book that fails costs only itself and the run
    // goes on with the next.
    try {
      // Set before loading, because the exporters take the current lesson from here and not as an
      // argument.
      StudyState().CurLessonIndex = row.DirIndex;
      if (row.DirIndex <= 0 || !LoadLessonData(row.DirIndex).Ok()) continue;
      WaitSeconds(5);
      std::string package;
      if (kind == 1) {
        // The index b is at least 1, so the file is uploaded and deleted inside, and package comes
        // back empty.
        ExportCoursewareItem(b, 0, package);
      } else if (kind == 3) {
        ExportLessonToFolder(b);
      } else {
        PublishLessonItems();
      }
    } catch (const std::exception& e) {
      MemoLine(window_.DebugMemo(), e.what());
    }
  }
}

// Publishes the items of the open lesson one by one. Items of type 4 go out as a courseware part
// with their section's items, the others as a lesson package with sound and answers. The voice
// files are closed meanwhile, and the whole page and the player come back at the end.
void TStaffTools::PublishLessonItems() {
  const int32_t index = StudyState().CurLessonIndex;
  if (index <= 0 || !LessonState().BokInfos) return;
  // Collected once, before a section is shown, so types, questions and targets are those of the
  // whole lesson.
  const std::vector<TLessonItem> items = LessonItems();
  CloseVoiceFiles();
  const auto memo = [this](const std::string& line) { MemoLine(window_.DebugMemo(), line); };
  // Number counts only the items published as packages, while numberN is also given to
  // PublishSectionItems.
  int32_t number = 0, numberN = 0;
  for (size_t p = 1; p <= items.size(); ++p) {
    // Each round starts from the freshly loaded lesson, because the round before has left one
    // section shown. If loading fails, the rest is dropped, but the page and the player are still
    // restored below.
    if (!LoadLessonData(index).Ok()) break;
    const THomeworkItem& item = items[p - 1].Item;
    const std::vector<TItemQuestion>& group = items[p - 1].Group;
    const int32_t typeId = items[p - 1].TypeId;
    const TLessonRecord& rec = LessonState().BokInfos->GetLesson(index);
    TBookItem entry;
    entry.Width = LessonState().PageWidth.Size;
    entry.UnitId = rec.LessonId;
    entry.BookId = BookListState().OpenBookList.Header.ListId;
    // The item's section and answer key are its own, as the lesson was loaded: showing a
    // part renumbers the slots, and the one under the item's number then holds another's.
    if (typeId == 4) {
      const int32_t target = items[p - 1].Target;
      ShowLessonSection(target);
      std::string package;
      // The section's Y is the text offset: a question text at y 900 in a section that starts at
      // 800 is drawn at 100 of the part's picture.
      if (ExportCoursewareItem(0, LessonSectionBox(target).Y, package)) {
        PublishSectionItems(package, package + "b", LessonWavePath(kLessonWaveBySentence),
                            LessonSectionBox(target).Height, entry, numberN, EncodeMp3Beside, memo);
        // With index 0 ExportCoursewareItem leaves its files to the caller, so they are deleted
        // here after publishing.
        rtl::DeleteFile(package);
        rtl::DeleteFile(package + "b");
      }
      continue;
    }
    ShowHomeworkSection(item.ItemNumber);
    SetPageZoom(4);
    ExportLessonPackage(typeId);
    // The package path is the same for each item, so the package is copied to a name with the
    // item's position before it is published.
    const std::string copy = ProgramState().DataRoot() + "Temp_Mivoa" + std::to_string(p) + ".mivo";
    rtl::CopyFile(LessonPackagePath(), copy, false);
    ++number;
    ++numberN;
    WaitSeconds(1);
    entry.ItemFile = copy;
    // A lesson with an audio length of 1000 or less is published without a wave file.
    entry.WaveFile = rec.AudioLength > 1000 ? LessonWavePath(0) : std::string();
    entry.TypeId = typeId;
    entry.AnswerString = ItemAnswerString(group);  // empty unless the item is a submit's questions
    // Type 3 gets 85 pixels more than the shown height, the other types 5: a part 300 high is
    // published as 385 or 305.
    entry.Height = StudyState().ShownHomeworkHeight + (typeId == 3 ? 85 : 5);
    entry.NumberN = numberN;
    entry.Number = number;
    PublishBookItem(entry, EncodeMp3Beside, memo);
    WaitSeconds(1);
    rtl::DeleteFile(copy);
    rtl::DeleteFile(LessonPackagePath());
  }
  ShowLessonSection(0);
  ReopenPlayer();
}

// Makes a phone-app project for one book list: fetches the list, asks for title and pictures,
// copies the template project, gives it the app's name and pictures, packs the books and puts the
// data files into its assets. A question that is cancelled ends the work.
void TStaffTools::Button4Click() {
  window_.ShowDebugMemo();
  window_.DebugMemo().clear();
  auto memo = [this](const std::string& line) { MemoLine(window_.DebugMemo(), line); };
  // Yes and No choose between two sets of names and folders; only Cancel stops.
  const int answer = rtl::Services().MessageBox(rtl::Gbk("是否为移动客户端    "), "", rtl::mbYes | rtl::mbNo | rtl::mbCancel);
  if (answer != rtl::mrYes && answer != rtl::mrNo) return;
  std::string number = "2413";
  if (!rtl::Services().InputBox(rtl::Gbk("书号    "), "", number)) return;
  const int32_t n = rtl::StrToIntDef(rtl::Trim(number), 0);
  if (n == 0) return;
  const TPhoneNames names = PhoneNames(n, answer == rtl::mrYes);
  rtl::ForceDirectories(names.WorkFolder);
  const std::string listFile = names.WorkFolder + "listinfo.mivo";
  memo(rtl::Gbk("处理 List") + names.Number + ".mivo");
  // A failed download is only logged; whether there is a list to work with is decided by reading
  // the file below.
  try {
    HttpGetToFile(BookListState().MediaMirrorRootUrl + "/Mivo_ForProduct/MivoListFile/List" + names.Number + ".mivo",
                  listFile);
  } catch (const std::exception& e) {
    rtl::LogError("Button4Click: " + std::string(e.what()));
  }
  std::string list;
  // The size is checked first, because Unpack needs a complete header.
  if (!rtl::ReadFileBytes(listFile, list) || list.size() < TBookListHeader::kSize) return;
  const std::string listTitle = TBookListHeader::Unpack(list).Title;
  std::string title = listTitle;
  if (!rtl::Services().InputBox(rtl::Gbk("书名"), rtl::Gbk("手机客户端里会自动忽略下划线以后的部分          "), title))
    return;
  TForm_Phone phone(&window_.Window());
  // Up to here only the work folder and the list file have been written, so cancelling leaves no
  // half-made project.
  if (!ShowPhoneForm(phone)) return;
  // The new title goes into the work copy of the list, and has to be there before that file is
  // copied to the assets at the end.
  if (title != listTitle) SetBookListTitle(listFile, title);

  memo(rtl::Gbk("书名  ") + title);
  memo(rtl::Gbk("正在复制项目。"));
  // The template comes first: the pictures, the name and the book numbers are all written into
  // this copy, and copying later could overwrite them.
  CopyFolder(names.Template, names.Project);
  phone.SavePictures(names.Project);
  memo(rtl::Gbk("正在转换文件。"));
  const std::string appName = PhoneAppName(title);
  memo(appName);
  memo(names.Project + "res/values/strings.xml");
  // The dialogs' texts are GBK, while the project gets its name in UTF-8.
  RenamePhoneProject(names, rtl::GbkToUtf8(appName));

  memo(rtl::Gbk("正在下载文件。"));
  std::string ids;
  // Fills ids with the numbers of the packed books, which the next step writes into the Java
  // source between the array's braces. If packing fails, the project stays without them and
  // without its assets.
  if (!PackPhoneBooks(names, BookListState().MediaMirrorRootUrl, ids, memo)) return;
  ReplaceAfterKeyUtf8(names.Project + "src/com/kel/worker/Kel_Bok_Content.java", "private int[] BookID_Assets={", "}",
                      ids);
  memo(rtl::Gbk("正在复制文件。"));
  rtl::ForceDirectories(names.Project + "assets");
  for (const char* file : {"listinfo.mivo", "workdata.mivo", "datainfo.mivo"})
    rtl::CopyFile(names.WorkFolder + file, names.Project + "assets/" + file, false);
  memo(rtl::Gbk("完成。"));
}

}  // namespace vizu
