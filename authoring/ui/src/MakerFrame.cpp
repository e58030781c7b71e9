/*
 * Turns clicks, keys and pointer moves on a page editor into calls on one TMivoMaker, which holds
 * the document, and then draws the page and the audio view from what the maker holds. Pointer
 * positions are converted first: page ones by the scroll offset into page pixels, chart ones into
 * envelope pairs. Handlers that alter the document usually end in Changed, which schedules the
 * page's repaint and rebuilds the wave. The page's paint handler also lays out the text, so item
 * heights and the scroll range come from drawing. Publishing reuses the same item drawing on an
 * image of its own.
 */
#include "authoring_ui/MakerFrame.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "authoring/AuthoringHost.h"
#include "authoring_tools/MakerPublish.h"
#include "authoring_tools/Publishing.h"
#include "authoring/VoiceMakerPlayer.h"
#include "authoring_ui/MakerPictures.h"
#include "book/WavChartBox.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/Graphics.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

constexpr int kScrollStep = 12;  // page pixels per scroll position
// The chart's bottom axis counts seconds: a pair is 42 bytes of 22050 Hz 16-bit audio.
constexpr double kSecondsPerPair = TMivoMaker::kPairBytes / 44100.0;

// The hint serves as both tooltip and caption, since the buttons show text only. The button
// belongs to parent; the row merely places it.
QToolButton* Tool(QWidget* parent, QLayout* row, const char* name, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(vcl::ToQString(rtl::Gbk(hint)));
  b->setText(vcl::ToQString(rtl::Gbk(hint)));
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  row->addWidget(b);
  return b;
}

// The colour of the k-th tag's sentence in the current box (k from 1): its text on
// the page and its audio in the audio view, while timing is shown.
TPageColor TagColor(int k) {
  // The values carry red in the low byte. The index repeats after three: k = 1 gives 0, k = 3
  // gives 2 and k = 4 is red again.
  static constexpr TPageColor colors[3] = {0x0000DC, 0x009600, 0x800080};  // red, green, purple
  return colors[(k + 2) % 3];
}

}  // namespace

// The order matters: the widgets come first, then the canvas and the player, then the maker built
// on both, and last the handlers, which use the maker without checking that it exists.
TFrame_MivoMaker::TFrame_MivoMaker(QWidget* parent, IMakerPlayer* player) : QWidget(parent) {
  setObjectName("Frame_MivoMaker1");
  // The maker lies over the lesson panels: nothing of them may show between its tools.
  setAutoFillBackground(true);
  // The scroll bar runs down the frame's whole right side, beside the tools, the page
  // and the audio panel.
  auto* frameRow = new QHBoxLayout(this);
  frameRow->setContentsMargins(0, 0, 0, 0);
  frameRow->setSpacing(0);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  frameRow->addLayout(column, 1);

  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  ToolButton1 = Tool(bar, row, "ToolButton1", "新建");
  OpenButton = Tool(bar, row, "OpenButton", "打开");
  SaveButton = Tool(bar, row, "SaveButton", "保存");
  UpHandButton = Tool(bar, row, "UpHandButton", "发布");
  UpHandButton->hide();
  ToolButton_Display = Tool(bar, row, "ToolButton_Display", "演示");
  FontSize = new QSpinBox(bar);
  FontSize->setObjectName("FontSize");
  FontSize->setRange(6, 200);
  // Set before valueChanged is connected below, so FontSizeChange does not run while maker_ is
  // still null.
  FontSize->setValue(16);
  FontSize->setToolTip(vcl::ToQString(rtl::Gbk("设置字体大小")));
  row->addWidget(FontSize);
  ToolButton_Sep_Text = Tool(bar, row, "ToolButton_Sep_Text", "标记句子分割点");
  ToolButton_Sep_Text->setCheckable(true);
  ToolButton_Open_WavChat = Tool(bar, row, "ToolButton_Open_WavChat", "导入声音");
  ToolButton_Open_WavChat->setCheckable(true);
  ToolButton13 = Tool(bar, row, "ToolButton13", "插入图片");
  ToolButton14 = Tool(bar, row, "ToolButton14", "插入文本框");
  row->addStretch(1);
  column->addWidget(bar);

  auto* page = new QWidget(this);
  auto* pageRow = new QHBoxLayout(page);
  pageRow->setContentsMargins(0, 0, 0, 0);
  pageRow->setSpacing(0);
  PaintBox_L = new vcl::TPaintBox(page);
  PaintBox_Maker = new vcl::TPaintBox(page);
  PaintBox_R = new vcl::TPaintBox(page);
  PaintBox_Maker->setObjectName("PaintBox_Maker");
  PaintBox_Maker->setFixedWidth(TMivoMaker::kPageWidth);
  PaintBox_Maker->Color = 0xFFFFFF;
  for (vcl::TPaintBox* side : {PaintBox_L, PaintBox_R}) {
    side->setMinimumWidth(1);
    side->Color = 0xC0C0C0;
  }
  // Both side boxes have stretch 1 and the page has a fixed width, so spare width is shared
  // between the sides and the page stays centred.
  pageRow->addWidget(PaintBox_L, 1);
  pageRow->addWidget(PaintBox_Maker);
  pageRow->addWidget(PaintBox_R, 1);
  column->addWidget(page, 1);
  // The bar's length follows its track picture, so no layout may stretch it.
  auto* scrollSide = new QWidget(this);
  ScrollBar_Maker = new TVekScrollbar(scrollSide);
  ScrollBar_Maker->setObjectName("ScrollBar_Maker");
  ScrollBar_Maker->SetKind(sbVertical);
  LoadVekScrollbarParts(*ScrollBar_Maker, "vscroll");
  ScrollBar_Maker->move(0, 0);
  // Read after the skin parts are loaded, so the holder takes the width the bar has with them.
  scrollSide->setFixedWidth(ScrollBar_Maker->width());
  frameRow->addWidget(scrollSide);

  // Typed text, input-method text included, lands in a memo one pixel small.
  Panel_Edit_Temp = new QWidget(this);
  Panel_Edit_Temp->setGeometry(0, 0, 1, 1);
  Memo_Temp = new QPlainTextEdit(Panel_Edit_Temp);
  Memo_Temp->setGeometry(0, 0, 1, 1);
  // The filter sees a key press before the memo does, so the editing keys can act on the page's
  // text and not on the memo's.
  Memo_Temp->installEventFilter(this);

  Panel_Wav = new QWidget(this);
  Panel_Wav->setObjectName("Panel_Wav");
  auto* wavRow = new QHBoxLayout(Panel_Wav);
  wavRow->setContentsMargins(3, 3, 3, 3);
  auto* wavTools = new QVBoxLayout;
  auto* wavToolRow = new QHBoxLayout;
  wavTools->addLayout(wavToolRow);
  ToolButton_Openwave = Tool(Panel_Wav, wavToolRow, "ToolButton_Openwave", "导入声音文件");
  ToolButton_Wav_Sep = Tool(Panel_Wav, wavToolRow, "ToolButton_Wav_Sep", "对应声音位置");
  ToolButton_Play = Tool(Panel_Wav, wavToolRow, "ToolButton_Play", "播放");
  ToolButton_Stop = Tool(Panel_Wav, wavToolRow, "ToolButton_Stop", "停止");
  ToolButton6 = Tool(Panel_Wav, wavToolRow, "ToolButton6", "删除");
  ToolButton_ZoomIn = Tool(Panel_Wav, wavToolRow, "ToolButton_ZoomIn", "放大");
  ToolButton_ZoomOut = Tool(Panel_Wav, wavToolRow, "ToolButton_ZoomOut", "缩小");
  ProgressBar_Import = new QProgressBar(Panel_Wav);
  ProgressBar_Import->setObjectName("ProgressBar_Import");
  ProgressBar_Import->setRange(0, 100);
  ProgressBar_Import->setFixedWidth(200);
  wavToolRow->addWidget(ProgressBar_Import);
  ProgressBar_Import->hide();
  wavToolRow->addStretch(1);
  PaintBox_WavChart_Top = new vcl::TPaintBox(Panel_Wav);
  PaintBox_WavChart_Top->setObjectName("PaintBox_WavChart_Top");
  PaintBox_WavChart_Top->setFixedHeight(6);
  PaintBox_WavChart = new TWavChartBox(Panel_Wav);
  PaintBox_WavChart->setObjectName("PaintBox_WavChart");
  PaintBox_WavChart->setFixedHeight(65 + TWavChartBox::kMarginTop + TWavChartBox::kMarginBottom);
  wavTools->addWidget(PaintBox_WavChart_Top);
  wavTools->addWidget(PaintBox_WavChart);
  wavRow->addLayout(wavTools, 1);
  column->addWidget(Panel_Wav);
  Panel_Wav->hide();

  // The canvas is handed over as a function that looks it up, not as a reference taken once in
  // this constructor.
  canvas_ = std::make_unique<TQtPageCanvas>([this]() -> vcl::TCanvas& { return PaintBox_Maker->Canvas(); });
  // A player passed in stays the caller's; only the one made here is owned, through ownPlayer_.
  if (!player) {
    ownPlayer_ = std::make_unique<TVoiceMakerPlayer>();
    player = ownPlayer_.get();
  }
  maker_ = std::make_unique<TMivoMaker>(*canvas_, *player);
  maker_->OnMakerNotify = [](int kind, const std::string& text) { AuthoringHost().MakerNotify(kind, text); };
  maker_->OnImportProgress = [this](int percent) { ProgressBar_Import->setValue(percent); };
  // The result flag is ignored: the tools must come back whether the import succeeded or not.
  maker_->OnImportEnd = [this](bool) {
    ShowImporting(false);
    Changed();
  };

  connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
  connect(OpenButton, &QToolButton::clicked, this, [this] { OpenButtonClick(); });
  connect(SaveButton, &QToolButton::clicked, this, [this] { SaveButtonClick(); });
  // The host gets the click first, with the publishing as a callback, so this click publishes only
  // when the host runs that callback.
  connect(UpHandButton, &QToolButton::clicked, this,
          [this] { AuthoringHost().MakerPublishClick([this] { UpHandButtonClick(); }); });
  connect(ToolButton_Display, &QToolButton::clicked, this, [this] { ToolButton_DisplayClick(); });
  connect(ToolButton_Sep_Text, &QToolButton::released, this, [this] { ToolButton_Sep_TextMouseUp(); });
  connect(ToolButton_Open_WavChat, &QToolButton::clicked, this, [this] { ToolButton_Open_WavChatClick(); });
  connect(ToolButton13, &QToolButton::clicked, this, [this] { ToolButton13Click(); });
  connect(ToolButton14, &QToolButton::clicked, this, [this] { ToolButton14Click(); });
  connect(ToolButton_Openwave, &QToolButton::clicked, this, [this] { ToolButton_OpenwaveClick(); });
  connect(ToolButton_Wav_Sep, &QToolButton::clicked, this, [this] { ToolButton_Wav_SepClick(); });
  connect(ToolButton_Play, &QToolButton::clicked, this, [this] { ToolButton_PlayClick(); });
  connect(ToolButton_Stop, &QToolButton::clicked, this, [this] { ToolButton_StopClick(); });
  connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
  connect(ToolButton_ZoomIn, &QToolButton::clicked, this, [this] {
    maker_->ZoomIn(PaintBox_WavChart->width());
    PaintWave();
  });
  connect(ToolButton_ZoomOut, &QToolButton::clicked, this, [this] {
    maker_->ZoomOut(PaintBox_WavChart->width());
    PaintWave();
  });
  connect(FontSize, &QSpinBox::valueChanged, this, [this] { FontSizeChange(); });
  ScrollBar_Maker->OnChange = [this](QObject*) { PaintBox_Maker->update(); };
  // The memo is only a passage for text: whatever lands in it is handed to the maker at once and
  // the memo is emptied, so the next change holds new text alone.
  connect(Memo_Temp, &QPlainTextEdit::textChanged, this, [this] {
    QString typed = Memo_Temp->toPlainText();
    if (typed.isEmpty()) return;
    maker_->TypeText(vcl::FromQString(typed));
    // Clearing changes the text too; without the blocker the handler would be entered again from
    // inside itself.
    const QSignalBlocker quiet(Memo_Temp);
    Memo_Temp->clear();
    Changed();
  });

  PaintBox_Maker->OnPaint = [this](QObject*) { PaintBox_MakerPaint(); };
  PaintBox_Maker->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    // The box reports y from its own top, while the maker works in page pixels. At scroll position
    // 3 the page is shifted by 36, so a press at y = 10 lands on page y 46.
    maker_->PagePress(x, y + ScrollTop());
    // While the audio is shown, a press on a timed sentence plays it again.
    if (!Panel_Wav->isHidden()) maker_->ReplaySentence();
    // A press on the page takes the focus back to the memo; typed text would otherwise not reach
    // the page.
    Memo_Temp->setFocus();
    Changed();
  };
  PaintBox_Maker->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    maker_->PageMove(x, y + ScrollTop());
    PaintBox_Maker->setCursor(PageCursor(maker_->PointerAt(x, y + ScrollTop())));
    PaintBox_Maker->update();
  };
  PaintBox_Maker->installEventFilter(this);
  PaintBox_Maker->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    maker_->PageRelease();
  };
  PaintBox_WavChart->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int) {
    // Pixels become pairs here, and the maker is told whether the right button was used. Moves
    // count as a drag only from this press until the release.
    maker_->SelectionPress(PairAt(x), button == Qt::RightButton);
    selecting_ = true;
    PaintWave();
  };
  PaintBox_WavChart->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int) {
    if (!selecting_) return;
    maker_->SelectionDrag(PairAt(x));
    PaintWave();
  };
  PaintBox_WavChart->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    selecting_ = false;
  };
  PaintBox_WavChart->OnBeforeDrawSeries = [this](TChartPainter& painter) {
    const TWavChartView& v = PaintBox_WavChart->View;
    // A column a pixel, also after the view was resized.
    if (columns_.size() != static_cast<size_t>(std::max(v.Plot.Right - v.Plot.Left, 1)) + 1) BuildWaveSeries();
    // One line is drawn for each pair from SelStart to SelEnd, both included. With SelEnd equal to
    // SelStart the loop does not run, and only the yellow line below marks the place.
    for (int32_t p = maker_->SelStart; p <= maker_->SelEnd && maker_->SelEnd > maker_->SelStart; ++p)
      painter.VerticalLine(v.XToPixel(p * kSecondsPerPair), v.Plot.Top, v.Plot.Bottom, 0xEBCE87);  // sky blue
    // Drawn after the selection so that it stays visible on top of it. Imported audio is inserted
    // at this same SelStart.
    painter.VerticalLine(v.XToPixel(maker_->SelStart * kSecondsPerPair), v.Plot.Top, v.Plot.Bottom, 0x00FFFF);
  };
  // The audio of each sentence of the current box in its sentence's colour, over the wave.
  PaintBox_WavChart->OnAfterDrawSeries = [this](TChartPainter& painter) {
    const std::vector<TMivoMaker::TTagRange> ranges = maker_->TagRanges();
    const TWavChartView& v = PaintBox_WavChart->View;
    for (size_t x = 0; x < columns_.size(); ++x) {
      const TMivoMaker::TWaveColumn& c = columns_[x];
      // A negative First marks the end of the columns that hold audio, so the rest are not looked
      // at.
      if (c.First < 0) break;
      int tag = 0;
      // A column belongs to a sentence when their pairs overlap: column 10 to 12 and range 12 to
      // 20 share pair 12. Ranges whose First lies beyond Last are empty and skipped. Where several
      // overlap, the last one wins. The tag counts from 1, as TagColor expects.
      for (size_t k = 0; k < ranges.size(); ++k)
        if (ranges[k].First <= ranges[k].Last && c.First <= ranges[k].Last && c.Last >= ranges[k].First)
          tag = static_cast<int>(k) + 1;
      if (tag > 0)  // down to the minimum's own pixel: a column of silence is one pixel
        painter.VerticalLine(v.Plot.Left + static_cast<int32_t>(x), v.YToPixel(c.Max * 100.0 / 128),
                             v.YToPixel(c.Min * 100.0 / 128) + 1, TagColor(tag));
    }
  };
  // The overview bar: a press or a drag centres the view on the pair under the pointer.
  PaintBox_WavChart_Top->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int) {
    overviewDragging_ = true;
    CentreViewAt(x);
  };
  PaintBox_WavChart_Top->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int) {
    if (overviewDragging_) CentreViewAt(x);
  };
  PaintBox_WavChart_Top->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    overviewDragging_ = false;
  };
  PaintBox_WavChart_Top->OnPaint = [this](QObject*) {
    QPainter& p = PaintBox_WavChart_Top->Canvas().Painter();
    // At least 1, because the pair count divides below and is 0 without audio.
    const int n = std::max(maker_->PairCount(), 1), w = PaintBox_WavChart_Top->width();
    const int left = maker_->ViewFirst * w / n;
    // The view is scaled to the bar: with 1000 pairs, a bar 500 wide and a view from 200 to 400,
    // the block starts at 100 and is 100 wide. It keeps at least one pixel, or a narrow view of a
    // long recording would vanish.
    p.fillRect(left, 0, std::max(maker_->ViewLast * w / n - left, 1), 6, vcl::ToQColor(11268125));
  };
}

// Members are destroyed in reverse order of declaration, so maker_ goes before the player and the
// canvas it was built on. Keep it declared after them.
TFrame_MivoMaker::~TFrame_MivoMaker() = default;

// Builds both the marker drawn on the page and the cursor of the split mode from one picture. If
// loading fails, splitMarker_ stays null, and ShowMaker tries again the next time.
void TFrame_MivoMaker::LoadSplitMarker() {
  vcl::TPicture picture;
  if (!LoadSkinPicture(picture, "maker/split.png")) return;  // a plain bar and the cross then
  // The format needs an alpha channel, or the pixels cleared below could not become transparent.
  QImage marker = picture.Image().convertToFormat(QImage::Format_ARGB32);
  // Copied before the loop, because pixel (0, 0) is the first one the loop clears.
  const QRgb key = marker.pixel(0, 0);
  for (int y = 0; y < marker.height(); ++y)
    for (int x = 0; x < marker.width(); ++x)
      if (marker.pixel(x, y) == key) marker.setPixel(x, y, qRgba(0, 0, 0, 0));
  splitMarker_ = marker;
  // The marker is centred on a 32 x 32 image, so the hot spot at 16, 16 falls on its middle. A
  // marker 12 wide would start at x = 10.
  QImage cursor(32, 32, QImage::Format_ARGB32);
  cursor.fill(Qt::transparent);
  QPainter painter(&cursor);
  painter.drawImage((32 - marker.width()) / 2, (32 - marker.height()) / 2, marker);
  painter.end();
  splitCursor_ = QCursor(QPixmap::fromImage(cursor), 16, 16);
}

void TFrame_MivoMaker::CentreViewAt(int x) {
  const int width = std::max(PaintBox_WavChart_Top->width(), 1);
  // The product is taken in 64 bits: x = 1500 with 2,000,000 pairs gives 3,000,000,000, more than
  // 32 bits hold. The clamp keeps a drag beyond the bar's ends within 0 and the pair count.
  maker_->CentreView(static_cast<int32_t>(int64_t{std::clamp(x, 0, width)} * maker_->PairCount() / width));
  PaintWave();
}

// Undoes the chart's scale: pixel to seconds, then seconds to the nearest pair, so 1.0 s gives
// 44100 / 42 = 1050. The scale is the one PaintWave set last. The result may equal PairCount, one
// past the last pair, which lets a selection reach the end of the audio.
int32_t TFrame_MivoMaker::PairAt(int x) const {
  const double seconds = PaintBox_WavChart->View.PixelToX(x);
  return std::clamp(static_cast<int32_t>(std::lround(seconds / kSecondsPerPair)), 0, maker_->PairCount());
}

int32_t TFrame_MivoMaker::ScrollTop() const { return ScrollBar_Maker->Position() * kScrollStep; }

void TFrame_MivoMaker::Changed() {
  PaintBox_Maker->update();
  PaintWave();
}

void TFrame_MivoMaker::NewCourseware() {
  maker_->NewCourseware();
  Panel_Edit_Temp->show();
  Changed();
}

void TFrame_MivoMaker::ShowMaker() {
  // The marker is loaded on first showing and kept from then on.
  if (splitMarker_.isNull()) LoadSplitMarker();
  PaintBox_Maker->show();
  if (maker_->TutorialStage == 0) AuthoringHost().MakerNotify(13, "");
  Memo_Temp->setFocus();
}

bool TFrame_MivoMaker::OpenBookFile(const std::string& path, bool startNewOnFailure) {
  bool ok = maker_->OpenBookFile(path, startNewOnFailure);
  // Repaints after a failure as well, before the result is handed back.
  Changed();
  return ok;
}

bool TFrame_MivoMaker::SaveBookFile(const std::string& path) { return maker_->SaveBookFile(path); }

// Returns the chosen path in the encoding Qt uses for file names, or an empty string when the
// dialog is cancelled; callers take the empty string as "do nothing". A name passed in is
// preselected.
std::string TFrame_MivoMaker::ChooseFile(const QString& filter, bool save, const std::string& name) {
  QFileDialog dialog(this, QString(), QString(), filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the save replaces the book it names
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!name.empty()) dialog.selectFile(QFile::decodeName(name.c_str()));
  if (vcl::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

void TFrame_MivoMaker::ToolButton1Click() {
  NewCourseware();
  AuthoringHost().MakerNotify(13, "");
}

void TFrame_MivoMaker::OpenButtonClick() {
  std::string path = ChooseFile("*.mivo (*.mivo)", false);
  if (path.empty()) return;
  OpenBookFile(path, false);
}

void TFrame_MivoMaker::SaveButtonClick() {
  std::string path = ChooseFile("*.mivo (*.mivo)", true, maker_->FileName);
  if (path.empty()) return;
  // Whatever extension was typed is replaced: both "lesson" and "lesson.txt" become "lesson.mivo".
  path = rtl::ChangeFileExt(path, ".mivo");
  SaveBookFile(path);
  PaintBox_Maker->update();
}

// SaveButtonClick returns nothing, so the outcome is read from the maker's Saved flag, and the
// host is given the file name only when that is set.
void TFrame_MivoMaker::ToolButton_DisplayClick() {
  SaveButtonClick();
  if (maker_->Saved) AuthoringHost().MakerNotify(1, maker_->FileName);
}

void TFrame_MivoMaker::ToolButton_Sep_TextMouseUp() {
  // The button switches between 0 and 2; any other mode also goes to 2.
  maker_->SplitMode = maker_->SplitMode == 2 ? 0 : 2;
  // The checked state is set from the mode, since the checkable button also toggles by itself and
  // the mode can be reset elsewhere, as when the audio panel is switched.
  ToolButton_Sep_Text->setChecked(maker_->SplitMode == 2);
  PaintBox_Maker->setCursor(maker_->SplitMode == 2 ? splitCursor_ : QCursor(Qt::ArrowCursor));
}

// Over text the cursor depends on the mode as well: the split marker while sentences are being
// split, the text beam otherwise.
QCursor TFrame_MivoMaker::PageCursor(TMivoMaker::TPagePointer pointer) const {
  switch (pointer) {
    case TMivoMaker::TPagePointer::Move: return QCursor(Qt::SizeAllCursor);
    case TMivoMaker::TPagePointer::Width: return QCursor(Qt::SizeHorCursor);
    case TMivoMaker::TPagePointer::Text: return maker_->SplitMode == 2 ? splitCursor_ : QCursor(Qt::IBeamCursor);
    default: return QCursor(Qt::ArrowCursor);
  }
}

void TFrame_MivoMaker::ToolButton_Open_WavChatClick() {
  // isHidden tells whether the panel itself was hidden, whereas isVisible would also be false
  // while a parent is not shown.
  Panel_Wav->setVisible(Panel_Wav->isHidden());
  ToolButton_Open_WavChat->setChecked(!Panel_Wav->isHidden());
  // Switching the panel either way puts the caret back to 0 and ends the split mode, and the split
  // button is unchecked to match.
  maker_->Caret = 0;
  maker_->SplitMode = 0;
  ToolButton_Sep_Text->setChecked(false);
  if (maker_->TutorialStage == 4) {
    maker_->TutorialStage = 5;
    AuthoringHost().MakerNotify(16, "");
  }
  Changed();
}

void TFrame_MivoMaker::ToolButton13Click() {
  std::string path = ChooseFile("*.BMP (*.BMP *.bmp);;*.JPG (*.JPG *.jpg *.jpeg);;*.PNG (*.PNG *.png)", false);
  // The picture goes 5 pixels below the top of the visible part, so it appears where the author is
  // looking even on a scrolled page.
  if (!path.empty() && maker_->AddPicture(path, ScrollTop() + 5)) Changed();
}

void TFrame_MivoMaker::ToolButton14Click() {
  maker_->AddTextBox(ScrollTop() + 5);
  Changed();
}

// The audio goes in at the selection's start, turned from pairs into bytes: pair 1050 is byte
// 44100, one second in. The tools are disabled only if the import really started, as otherwise no
// end would bring them back.
void TFrame_MivoMaker::ToolButton_OpenwaveClick() {
  std::string path = ChooseFile("*.wav; *.mp3 (*.wav *.mp3)", false);
  if (path.empty()) return;
  // A long recording takes a while to convert: it goes on off the window's thread.
  if (maker_->StartInsertAudio(path, maker_->SelStart * TMivoMaker::kPairBytes)) ShowImporting(true);
}

void TFrame_MivoMaker::ShowImporting(bool importing) {
  // Set to zero before the bar is shown, so it does not appear with the percentage of the import
  // before.
  if (importing) ProgressBar_Import->setValue(0);
  ProgressBar_Import->setVisible(importing);
  for (QToolButton* b : {ToolButton_Openwave, ToolButton_Wav_Sep, ToolButton_Play, ToolButton_Stop, ToolButton6,
                         SaveButton, ToolButton_Display, UpHandButton})
    b->setEnabled(!importing);
}

void TFrame_MivoMaker::ToolButton_Wav_SepClick() {
  maker_->WavSepClick();
  Changed();
}

void TFrame_MivoMaker::ToolButton_PlayClick() {
  maker_->PlayClick();
  Changed();
}

void TFrame_MivoMaker::ToolButton_StopClick() {
  maker_->StopClick();
  Changed();
}

void TFrame_MivoMaker::ToolButton6Click() {
  // The selection is kept in pairs and the audio is cut in bytes. Pairs 100 to 150 become bytes
  // 4200 to 6300, which is 50 pairs of 42 bytes.
  maker_->DeleteAudioRange(maker_->SelStart * TMivoMaker::kPairBytes, maker_->SelEnd * TMivoMaker::kPairBytes);
  Changed();
}

void TFrame_MivoMaker::FontSizeChange() {
  TTextStyle style = maker_->CurStyle;
  style.Size = static_cast<int16_t>(FontSize->value());
  // Nothing is written when the size is already the current one, so setting the box to the current
  // style's size adds no tag. A page without items has no text to take one.
  if (style == maker_->CurStyle || maker_->Items.empty()) return;
  maker_->WriteTagAtCaret(style, true);
  Changed();
}

// Handles the wheel over the page and the editing keys in the memo. Other keys go on to the memo
// and come back as text through its textChanged handler.
bool TFrame_MivoMaker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBox_Maker && event->type() == QEvent::Wheel) {
    // One position per wheel step, as the arrows of the scroll bar move it.
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    // Turning the wheel up gives a positive delta and lowers the position. A step is 12 page
    // pixels however large the delta is; a purely sideways turn moves nothing but is still
    // consumed.
    if (delta != 0) ScrollBar_Maker->SetPosition(ScrollBar_Maker->Position() + (delta > 0 ? -1 : 1));
    return true;
  }
  if (watched != Memo_Temp || event->type() != QEvent::KeyPress || maker_->Items.empty())
    return QWidget::eventFilter(watched, event);
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Backspace:
      maker_->KeyBackspace();
      break;
    case Qt::Key_Delete:
      maker_->KeyDelete();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      maker_->KeyEnter();
      break;
    case Qt::Key_Left:
      maker_->KeyLeft();
      break;
    case Qt::Key_Right:
      maker_->KeyRight();
      break;
    default:
      return QWidget::eventFilter(watched, event);
  }
  // Reached only by the keys handled above. Returning true keeps them from the memo, where Enter,
  // for example, would add a line break that would then be typed into the page as well.
  Changed();
  return true;
}

// Pictures are drawn in a first pass and texts in a second, so text lies over pictures whatever
// their order in Items. Drawing also updates the document: each text item gets the height its
// layout came to.
int32_t TFrame_MivoMaker::DrawItems(QPainter& p, TPageCanvas& canvas, int32_t top, bool editing) {
  TMivoMaker& m = *maker_;
  int32_t bottom = 0;
  for (const TPageItem& item : m.Items) {
    if (item.Kind != TPageItem::kPicture) continue;
    // The picture is decoded from the item's bytes at every draw. Bytes that cannot be decoded
    // give a null image, which draws nothing.
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(item.Payload.data()),
                                    static_cast<int>(item.Payload.size()));
    p.drawImage(QRect(item.Left, item.Top - top, item.Width, item.Height), image);
  }
  // Sentence colours are for the editor with its audio panel showing; a picture of the page passes
  // editing as false and gets black text without markers.
  const bool timing = editing && Panel_Wav->isVisible();
  for (size_t k = 0; k < m.Items.size(); ++k) {
    TPageItem& item = m.Items[k];
    if (item.Kind != TPageItem::kText) continue;
    // CurItem counts from 1, the vector from 0.
    const bool current = static_cast<int>(k) + 1 == m.CurItem;
    // Remembers the tag of the piece before, so a sentence broken into several pieces gets its
    // marker only at the first. Pieces with tag 0 get none.
    int lastTag = -1;
    // The layout works in page coordinates; top is subtracted only where something is drawn, so
    // scrolling does not change the layout.
    item.Height = LayoutTextBox(canvas, item.Payload, item.Left, item.Top, item.Width, item.Spacing,
                                [&](const TTextPiece& piece) {
                                  // The split marker where each sentence starts.
                                  if (editing && piece.TagIndex != lastTag && piece.TagIndex > 0) {
                                    if (splitMarker_.isNull())
                                      p.fillRect(piece.X - 2, piece.Y - top, 3, piece.Height, QColor(255, 140, 0));
                                    else
                                      p.drawImage(piece.X - splitMarker_.width() / 2,
                                                  piece.Y - top + (piece.Height - splitMarker_.height()) / 2,
                                                  splitMarker_);
                                  }
                                  lastTag = piece.TagIndex;
                                  // Set back to black for each piece, or the colour of one
                                  // sentence would carry over to the next piece.
                                  canvas.Font.Color = 0;
                                  // The tag index picks the same colour as the sentence's audio in
                                  // the chart, so text and sound can be matched by eye.
                                  if (current && timing && piece.TagIndex > 0)
                                    canvas.Font.Color = TagColor(piece.TagIndex);
                                  canvas.TextOut(piece.X, piece.Y - top, piece.Text);
                                  return true;
                                });
  }
  // Taken only after the layout, when the text heights are up to date.
  for (const TPageItem& item : m.Items) bottom = std::max(bottom, item.Bottom());
  return bottom;
}

void TFrame_MivoMaker::PaintBox_MakerPaint() {
  TMivoMaker& m = *maker_;
  QPainter& p = PaintBox_Maker->Canvas().Painter();
  const int32_t top = ScrollTop();
  p.fillRect(PaintBox_Maker->rect(), Qt::white);
  const int32_t bottom = DrawItems(p, *canvas_, top, true);
  // The first item gets no red frame, and neither does a CurItem beyond the list. The frame runs
  // one pixel outside the item so that it does not cover its edge.
  if (m.CurItem > 1 && m.CurItem <= static_cast<int>(m.Items.size())) {
    const TPageItem& item = m.Items[static_cast<size_t>(m.CurItem - 1)];
    p.setPen(Qt::red);
    p.setBrush(Qt::NoBrush);
    p.drawRect(item.Left - 1, item.Top - top - 1, item.Width + 1, item.Height + 1);
  }
  // Leaves 500 pixels of free page below the last item to scroll into. With a bottom of 1200 and a
  // box 600 high, (1200 - 600 + 500) / 12 gives 91 positions; a short page still has 500 / 12 =
  // 41.
  const int32_t range = std::max(bottom - PaintBox_Maker->height() + 500, 500) / kScrollStep;
  if (ScrollBar_Maker->Max() != range) ScrollBar_Maker->SetMax(range);
  // A page step is five positions less than the box: at 600 high, 50 - 5 = 45 positions or 540
  // pixels, so 60 pixels stay in view. A very low box still moves by one.
  ScrollBar_Maker->SetLargeChange(std::max(PaintBox_Maker->height() / kScrollStep - 5, 1));
}

QImage MakeCoverPicture(const QImage& page) {
  const TCoverSize source = CoverSourceSize(page.width(), page.height(), 4, 3);
  // The cut starts at the page's top left. Ignoring the aspect ratio gives the exact cover size,
  // even when a short page yields a cut of another shape.
  return page.copy(0, 0, source.Width, source.Height)
      .scaled(kCoverSize.Width, kCoverSize.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage TFrame_MivoMaker::PagePicture() {
  int32_t bottom = 0;
  for (const TPageItem& item : maker_->Items) bottom = std::max(bottom, item.Bottom());
  // Sized from the heights the items hold before this drawing, with 100 pixels to spare below. An
  // empty page gives an image 100 high, not an empty one.
  QImage page(TMivoMaker::kPageWidth, bottom + 100, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  // The frame's own canvas draws on the paint box, so the image needs a separate one over its
  // painter.
  vcl::TCanvas target(&painter);
  TQtPageCanvas canvas([&target]() -> vcl::TCanvas& { return target; });
  DrawItems(painter, canvas, 0, false);
  painter.end();
  return page;
}

// Saves, asks for a title, then publishes the file with a cover made from the page. UpHandTag
// becomes 1 only at the very end, so a cancelled step or a failed publishing leaves it 0.
void TFrame_MivoMaker::UpHandButtonClick() {
  UpHandTag = 0;
  UpHandButton->setEnabled(false);
  // The destructor enables the button again on every way out, the early returns included.
  struct TEnable {
    QToolButton* button;
    ~TEnable() { button->setEnabled(true); }
  } enable{UpHandButton};
  // Cleared first so that Saved tells about this save alone: if the dialog is cancelled, an
  // earlier save must not let the publishing go on.
  maker_->Saved = false;
  SaveButtonClick();
  if (!maker_->Saved) return;
  std::string title = rtl::ExtractFileName(maker_->FileName);
  if (!rtl::Services().InputBox(rtl::Gbk("发布题目"), rtl::Gbk("请在下面填入发布课件的题目"), title)) return;
  if (PublishCourseware(maker_->FileName, title, JpegBytes(MakeCoverPicture(PagePicture())))) UpHandTag = 1;
}

// Puts two points at the same time for each column, its maximum and its minimum, so the wave is
// drawn as upright strokes. Levels are scaled so that 128 becomes 100; a maximum of 64 is drawn at
// 50. The columns are kept for the sentence colours drawn over the wave.
void TFrame_MivoMaker::BuildWaveSeries() {
  TWavChartView& v = PaintBox_WavChart->View;
  std::vector<TChartPoint>& series = v.Series[0];
  series.clear();
  columns_ = maker_->BuildWaveColumns(std::max(v.Plot.Right - v.Plot.Left, 1));
  for (const TMivoMaker::TWaveColumn& c : columns_) {
    if (c.First < 0) break;
    series.push_back({c.First * kSecondsPerPair, c.Max * 100.0 / 128});
    series.push_back({c.First * kSecondsPerPair, c.Min * 100.0 / 128});
  }
}

void TFrame_MivoMaker::PaintWave() {
  TWavChartView& v = PaintBox_WavChart->View;
  BuildWaveSeries();
  v.SeriesActive = {true, false};
  v.BottomMin = maker_->ViewFirst * kSecondsPerPair;
  // At least one pair wide, so that an empty view does not leave the axis with no length to divide
  // by.
  v.BottomMax = std::max(maker_->ViewLast, maker_->ViewFirst + 1) * kSecondsPerPair;
  v.SeriesColor = 11268125;
  PaintBox_WavChart->update();
  PaintBox_WavChart_Top->update();
}

// The grey fill shows wherever no widget paints.
QImage TFrame_MivoMaker::Snapshot() {
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::lightGray);
  render(&image);
  return image;
}

}  // namespace vizu
