// A book file is taken in only when its whole head and lesson table read; an MP3
// only when its conversion into a book file succeeded.
#include "book/SelectReviewBok.h"

#include <QFileDialog>
#include <QStringList>

#include "book/BookFile.h"
#include "foundation/BookWavList.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "rtl/Streams.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

class TDesktopOpenFileDialog : public IOpenFileDialog {
 public:
  bool Execute(const std::string& filter, std::string& fileName) override {
    // "a|*.x;*.z|b|*.y" becomes Qt's "a (*.x *.z);;b (*.y)".
    const QStringList parts = QString::fromStdString(rtl::GbkToUtf8(filter)).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype k = 0; k + 1 < parts.size(); k += 2)
      filters << parts[k] + QStringLiteral(" (") + QString(parts[k + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                     QLatin1Char(')');
    const QString chosen = QFileDialog::getOpenFileName(nullptr, QString(), QString(), filters.join(QStringLiteral(";;")));
    if (chosen.isEmpty()) return false;
    fileName = rtl::Utf8ToGbk(chosen.toStdString());
    return true;
  }
};

void Tell(const char* utf8) { rtl::Services().MessageBox(rtl::Gbk(utf8), "", rtl::mbOK); }

}  // namespace

IOpenFileDialog& IOpenFileDialog::Default() {
  static TDesktopOpenFileDialog dialog;
  return dialog;
}

TSelectReviewBok::TSelectReviewBok(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QString::fromStdString("复习列表"));
  setWindowFlags(Qt::FramelessWindowHint);
  setStyleSheet(QStringLiteral("background: black;"));
  VekAdd = new TVekButton(this);
  VekAdd->setGeometry(174, 450, 82, 30);
  VekAdd->setCursor(Qt::PointingHandCursor);
  VekAdd->OnClick = [this](QObject*) { Button1Click(VekAdd); };
}

void TSelectReviewBok::Button1Click(TVekButton* Sender) {
  std::string file;
  if (!rtl::TInstalled<IOpenFileDialog>::Get().Execute(rtl::Gbk("听力录音文件|*.wav|mp3|*.mp3"), file)) return;
  if (rtl::LowerCase(rtl::ExtractFileExt(file)) == ".mp3") {
    if (!XaudioPlayerThread) return;
    // The conversion reads the lessons of the book file it made: they are the outcome.
    const int before = BookWavState().WavFileNames.Count;
    XaudioPlayerThread->ConvertPackageWait(file, 0, 0);
    if (BookWavState().WavFileNames.Count > before) Sender->Tag = 0;
    return;
  }
  if (!rtl::TFileStream::TryOpen(file, rtl::TFileMode::OpenRead)) {
    Tell("无法打开目标文件。");
    return;
  }
  // The head, the info record and every lesson entry must read before anything is added.
  TBookFileReader reader;
  if (const TBookReadResult read = reader.Open(file); !read) {
    rtl::Log("review file \"" + file + "\" is no book file");
    Tell("无法识别的文件格式。");
    return;
  }
  if (LoadBookFileLessons(file)) Sender->Tag = 0;
}

}  // namespace vizu
