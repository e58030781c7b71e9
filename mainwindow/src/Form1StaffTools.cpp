// The staff's tools on the main window: the hidden prompt on the title bar's small
// picture (a Ctrl double click opens a local book, a Shift right double click asks for
// a command word), the Flash export of the open lesson and the class-disk maker.
#include <QBuffer>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include "authoring_tools/ClassDisk.h"
#include "authoring_tools/FlashExport.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "mainwindow/BookRequests.h"
#include "book/ExercisePage.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/SelectReviewBok.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/Form1.h"
#include "mainwindow/StudyState.h"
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
#include "MakeControl.h"

namespace vizu {

namespace {

// The paint box's double clicks with their button: the platform's own double-click
// event only comes for the left button.
class TDoubleClickFilter : public QObject {
 public:
  // The filter is made with new and handed a parent; QObject deletes its children, so it goes with
  // that parent and needs no delete of its own.
  TDoubleClickFilter(QObject* parent, std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)> onDouble)
      : QObject(parent), onDouble_(std::move(onDouble)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      onDouble_(mouse->button(), mouse->modifiers());
      // Returning true ends the event here, so the watched widget's own double-click handler does
      // not run. Other events go on to the base class and reach the widget as usual.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)> onDouble_;
};

// Encodes in memory, without a temporary file. The byte array is declared before the buffer
// because the buffer writes through a pointer to it and must be destroyed first.
std::string JpegBytes(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", quality);
  return bytes.toStdString();
}

// Collects one text layer for the Flash export: the caller takes layer 1 as the English texts and
// layer 2 as the Chinese ones. Items count from 1, so the loop includes LayerItemCount itself, and
// a layer without items gives an empty list.
std::vector<TFlashTextItem> FlashItems(int layer) {
  std::vector<TFlashTextItem> items;
  for (int n = 1; n <= LayerItemCount(layer); ++n) {
    const TTextItem& it = *TextItem(layer, n);
    if (it.Kind == 255) continue;  // a sentence picture: it is part of the page picture
    // The values are matched to the fields of TFlashTextItem by position, so a change of order
    // there has to be made here too.
    items.push_back({it.Text, it.Left, it.Top, it.Right, it.Bottom, it.Start, it.Length, it.FontHeight, it.StyleBits,
                     it.FontCode, it.Kind});
  }
  return items;
}

}  // namespace

void TForm1::InitStaffTools() {
  // The filter reports nothing but double clicks, which is why the handler gets a fixed true as
  // its first argument.
  PBCheat->installEventFilter(new TDoubleClickFilter(PBCheat, [this](Qt::MouseButton button, Qt::KeyboardModifiers shift) {
    PBCheatMouseDown(true, shift, button);
  }));
  Image_Flash1 = Make<TVekButton>(Panel_BookList_Bottom, "Image_Flash1", 400, 28, 90, 34);
  Image_Flash1->SetCaption("Flash");
  Image_Flash1->OnClick = [this](QObject*) { Image_MainFlashClick(); };
  // The button stays hidden until RunCommandWord switches the debug mode on.
  Image_Flash1->hide();
}

void TForm1::PBCheatMouseDown(bool doubleClick, Qt::KeyboardModifiers shift, Qt::MouseButton button) {
  if (!doubleClick) return;
  // Ctrl is tested first and its branch returns, so with Ctrl and Shift both held only the book is
  // opened. This branch takes a double click of any button, the command prompt only one of the
  // right button.
  if (shift & Qt::ControlModifier) {
    if (!SelectReviewBok) return;
    TVekButton* add = SelectReviewBok->VekAdd;
    // Tag serves as the answer of the click: it goes in as 1, and only if it has another value
    // after Click is the book list shown.
    add->Tag = 1;
    add->Click();
    if (add->Tag != 1) ShowBookList();
    return;
  }
  if (!(shift & Qt::ShiftModifier) || button != Qt::RightButton) return;
  std::string word;
  if (rtl::Services().InputBox("", "", word)) RunCommandWord(word);
}

// The word must match exactly, case included; an unknown one does nothing. The modes are only
// switched on here, so no word turns one off again.
void TForm1::RunCommandWord(const std::string& word) {
  if (word == "quorbix") {
    BookRequestState().DiskMakingMode = true;
  } else if (word == "tromp") {
    BookRequestState().BatchMode = true;
  } else if (word == "quib") {
    StudyState().DebugMode = true;
    Memo1->show();
    Memo1->raise();
    Image_Flash1->show();
  } else if (word == "KopZV") {
    MakeClassDisk();
  }
}

void TForm1::MakeClassDisk() {
  std::string address;
  if (!rtl::Services().InputBox(rtl::Gbk("起始页面地址"), "", address)) return;
  // A number of zero or less means the address held no usable course, and the method ends before
  // any folder is made.
  const int32_t course = ReadCourseId(address);
  if (course <= 0) {
    ChiShowMessage(rtl::Gbk("链接内没有courseid标示"));
    return;
  }
  const std::string download = ProgramState().AppRootPath + "Download";
  const std::string folder = download + "/Mivo_Class_" + std::to_string(course);
  // The empty entry makes the class folder itself. For course 12 the three folders are
  // Download/Mivo_Class_12 and its data and lib, ready before the template folder is copied in.
  for (const char* sub : {"", "/data", "/lib"}) rtl::ForceDirectories(folder + sub);
  CopyFolder(download + "/Mivo_", folder);
  rtl::TStringList names;
  HttpGetToList(BookListState().DiskServiceRootUrl + "/disk/cname.aspx?courseid=" + std::to_string(course), names);
  // An empty answer ends the work here, with the folders and the copied files already on disk.
  // Otherwise the first line of the answer goes into the disk's files.
  if (names.Empty()) return;
  if (!WriteClassDiskFiles(folder, download, course, names[0])) AddDebugLine("MakeClassDisk: template missing");
  // The course's pages are saved by the classroom frame, which this program does not have yet.
  rtl::Log("SavePagesOffline skipped");
}

// Exports the open lesson in three stages: it asks for the target, draws the page into one picture
// at most 550 pixels wide, and fills a job whose callbacks let ExportFlashMovie work the player
// and the MP3 converter. Nothing happens without a current lesson or when the dialog is cancelled.
void TForm1::Image_MainFlashClick() {
  const int32_t lessonIndex = StudyState().CurLessonIndex;
  if (lessonIndex <= 0 || !LessonState().BokInfos) return;
  QFileDialog dialog(this, QString(), QString(), QStringLiteral("*.swf"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (vcl::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The extension is forced, so "unit1.avi" becomes "unit1.swf". The question about replacing is
  // therefore asked for this final name, and the dialog's own one is switched off.
  const std::string swf = rtl::ChangeFileExt(vcl::FromQString(dialog.selectedFiles().front()), ".swf");
  if (rtl::FileExists(swf) &&
      rtl::Services().MessageBox(rtl::Gbk("文件已经存在，是否替换该文件？"), "", rtl::mbYes | rtl::mbNo) != rtl::mrYes)
    return;

  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(lessonIndex);
  const int32_t pw = std::max(ZoomedPageWidth(StudyState().PageZoom), 550);
  const std::vector<TFlashTextItem> eng = FlashItems(1), chi = FlashItems(2);
  // The factor is read once and held to at least 1, so the texts and the job work with the same
  // value.
  const int32_t rate = std::max(AudioSettings().PlayerRateFactor.load(), 1);

  // The page picture: page pictures, sentence pictures and (when the lesson shows
  // them) its exercise items, moved left by the text margin.
  int32_t height = 0;
  // The smaller of the two counts keeps the index inside LessonPictures; a PageFlag of zero or
  // less adds no height.
  for (int k = 0; k < std::min<int>(lesson.PageFlag, static_cast<int>(LessonState().LessonPictures.size())); ++k)
    height += LessonState().LessonPictures[static_cast<size_t>(k)].Height;
  // Text may reach below the pictures: with 900 pixels of pictures and a lowest item ending at
  // 950, the page becomes 970 high.
  for (const auto* list : {&eng, &chi})
    for (const TFlashTextItem& item : *list) height = std::max(height, item.Bottom + 20);
  // A lesson with neither pictures nor text still needs a bitmap of at least one row.
  height = std::max(height, 1);
  vcl::TBitmap page(pw, height);
  {
    TQtPageCanvas canvas([&page]() -> vcl::TCanvas& { return page.Canvas(); });
    DrawPageBackground(canvas, pw, height, 0, 0);
    // Only a negative PageFlags can ask for the exercise items, by the lowest bit of its positive
    // value: -3 draws them, -2 and 3 do not.
    if (lesson.PageFlags < 0 && (-lesson.PageFlags & 1)) PaintExerciseItems(canvas);
  }
  const int32_t m = FlashLeftMargin(eng, chi);
  QImage shifted(pw, height, QImage::Format_RGB32);
  shifted.fill(Qt::white);
  {
    // The page is drawn m pixels to the left, and the white fill shows in the strip this frees on
    // the right. The block ends the painter before the image is read or replaced.
    QPainter p(&shifted);
    p.drawImage(-m, 0, page.Image());
  }
  if (pw > 550) {
    // The height shrinks in proportion: 1100 by 3000 becomes 550 by 1500. The product is taken in
    // 64 bits so that a very tall page cannot overflow it.
    QImage scaled(550, static_cast<int>(int64_t{height} * 550 / pw), QImage::Format_RGB32);
    ResizeBitmapBilinear({shifted.bits(), shifted.width(), shifted.height(), static_cast<int32_t>(shifted.bytesPerLine())},
                         {scaled.bits(), scaled.width(), scaled.height(), static_cast<int32_t>(scaled.bytesPerLine())});
    shifted = scaled;
  }

  TFlashExportJob job;
  job.SwfPath = swf;
  job.Texts = BuildFlashTexts(eng, chi, pw, lesson.AudioStart, rate);
  job.EngCount = static_cast<int32_t>(eng.size());
  job.ChiCount = static_cast<int32_t>(chi.size());
  job.Jpeg = JpegBytes(shifted, 80);
  job.PictureHeight = shifted.height();
  // The callback keeps its own copy of the picture, so it does not depend on this method's local.
  // It does not scale: a larger h adds white below, a smaller one cuts the bottom off.
  job.Refit = [shifted](int32_t h) {
    QImage fitted(shifted.width(), h, QImage::Format_RGB32);
    fitted.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is encoded.
    QPainter(&fitted).drawImage(0, 0, shifted);
    return JpegBytes(fitted, 80);
  };
  GetLessonBookFile(lessonIndex, job.Audio.BookPath);
  job.Audio.AudioStart = lesson.AudioStart;
  job.Audio.AudioLength = lesson.AudioLength;
  job.RateFactor = rate;
  job.ClosePlayer = [] { CloseVoiceFiles(); };
  job.OpenPlayer = [] { ReopenPlayer(); };
  // The exporter gets the path the converter reports in used, or an empty string when the
  // conversion failed.
  job.EncodeMp3 = [](const std::string& wav, const std::string& mp3) {
    std::string used;
    return ConvertWavToMp3(mp3, wav, used) ? used : std::string();
  };
  ChiShowMessage(ExportFlashMovie(job));
}

}  // namespace vizu
