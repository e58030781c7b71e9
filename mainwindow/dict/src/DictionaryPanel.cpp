/*
 * Looks a word up and shows either its explanation or a list of up to ten near words in the same
 * panel. The look-up's outcome passes through the shared study record: drawing reads the current
 * entry there, and a click on a near word copies that hit over it before drawing again.
 * DisplayExplain switches between the two views, and the explanation is painted through
 * PaintBoxDictPaint and then DisplayDict. The scroll offset is 0 at the top and goes negative
 * further down; both arrows change it and repaint.
 */
#include <QLabel>
#include <QListWidget>
#include <algorithm>

#include "book/DictionaryFile.h"
#include "book/PagePanes.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "mainwindow/DictionaryPanel.h"
#include "study/DictText.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

const vcl::TColor kDictWordColour = 0x2F2FDF;

// Dictionary words are held as GBK bytes, while Qt wants Unicode.
QString ToQ(const std::string& gbk) { return QString::fromStdString(rtl::GbkToUtf8(gbk)); }

}  // namespace

// Positions are worked out once from the panel's size, so the panel needs its final size
// beforehand. The controls are its children and are deleted with it.
TDictionaryPanel::TDictionaryPanel(QWidget& panel, const QWidget& workArea) : Panel_Dict(panel), workArea_(workArea) {
  // Under the caption, inside the frame's edges.
  const int left = 12, top = 30, width = Panel_Dict.width() - 2 * left;
  Panel_Dict.setAutoFillBackground(true);
  QPalette palette = Panel_Dict.palette();
  palette.setColor(QPalette::Window, Qt::white);
  Panel_Dict.setPalette(palette);
  LabelDict = new QLabel(&Panel_Dict);
  LabelDict->setObjectName(QStringLiteral("LabelDict"));
  LabelDict->setGeometry(left, top, width, 22);
  PaintBoxDict = new vcl::TPaintBox(&Panel_Dict);
  PaintBoxDict->setObjectName(QStringLiteral("PaintBoxDict"));
  // The box gives up 16 pixels on the right for the arrows, which are 12 wide after a gap of 2. In
  // a panel 324 wide the box spans 12 to 296 and the arrows 298 to 310.
  PaintBoxDict->setGeometry(left, top + 26, width - 16, Panel_Dict.height() - top - 26 - 12);
  PaintBoxDict->Color = vcl::clWhite;
  ListBoxDict = new QListWidget(&Panel_Dict);
  ListBoxDict->setObjectName(QStringLiteral("ListBoxDict"));
  // The list takes the arrow strip back, as the arrows are hidden while it shows.
  ListBoxDict->setGeometry(PaintBoxDict->geometry().adjusted(0, 0, 16, 0));
  ListBoxDict->hide();
  ImageUp = new vcl::TImage(&Panel_Dict);
  ImageUp->setObjectName(QStringLiteral("ImageUp"));
  ImageDown = new vcl::TImage(&Panel_Dict);
  ImageDown->setObjectName(QStringLiteral("ImageDown"));
  for (auto [image, picture, y] : {std::tuple{ImageUp, "skin/vscroll_arrowup.png", PaintBoxDict->y()},
                                   std::tuple{ImageDown, "skin/vscroll_arrowdn.png",
                                              PaintBoxDict->y() + PaintBoxDict->height() - 16}}) {
    image->setGeometry(PaintBoxDict->x() + PaintBoxDict->width() + 2, y, 12, 16);
    vcl::TPicture face;
    if (LoadSkinPicture(face, picture)) image->SetPicture(face);
    image->hide();
  }
  dictPane_ = std::make_shared<TPaintBoxPane>(*PaintBoxDict);

  PaintBoxDict->OnPaint = [this](QObject*) { PaintBoxDictPaint(); };
  ImageUp->OnClick = [this](QObject*) { ImageUpClick(); };
  ImageDown->OnClick = [this](QObject*) { ImageDownClick(); };
  QObject::connect(ListBoxDict, &QListWidget::itemClicked, ListBoxDict, [this] { ListBoxDictClick(); });
}

TDictionaryPanel::~TDictionaryPanel() = default;

void TDictionaryPanel::ShowDictionaryWord(const std::string& word, int x, int y) {
  if (word.empty()) return;
  // At most 255 bytes of the word are looked up; a result of 0 leads to the explanation, anything
  // else to the near words.
  const int result = LookupDictionary(word.substr(0, std::min<size_t>(word.size(), 255)));
  // With a work area 1000 wide and a panel of 300, x = 800 gives 700 rather than 808. The vertical
  // position is not limited.
  Panel_Dict.move(std::min(x + 8, workArea_.width() - Panel_Dict.width()), y + 8);
  // Without an index there is no entry to show, only the empty near-word list.
  DisplayExplain(result != 0);
}

void TDictionaryPanel::DisplayExplain(bool Near) {
  if (LinkedPage) LinkedPage->hide();
  Panel_Dict.show();
  Panel_Dict.raise();
  if (!Near) {
    ListBoxDict->hide();
    // Each newly shown entry starts at its top, whatever the last one was scrolled to.
    DictScrollY = 0;
    PaintBoxDict->show();
    PaintBoxDictPaint();
    return;
  }
  ImageUp->hide();
  ImageDown->hide();
  PaintBoxDict->hide();
  ListBoxDict->clear();
  const TStudyRecordState& record = StudyRecordState();
  // The limit of ten matches the one in ListBoxDictClick, and rows keep the order of DictHits, so
  // a row number is also the hit's index.
  for (int32_t i = 0; i < std::min<int32_t>(record.DictHitCount, 10); ++i)
    ListBoxDict->addItem(ToQ(record.DictHits[static_cast<size_t>(i)].WordText()));
  ListBoxDict->show();
  // Clears the word colour that DisplayDict put on the label, so the title appears in the default
  // one.
  LabelDict->setStyleSheet(QString());
  LabelDict->setText(QString::fromUtf8("词典中无该词, 相关词汇如下:"));
}

// The text is drawn with a clear brush, so the white fill must come first or the previous scroll
// position would show through.
void TDictionaryPanel::PaintBoxDictPaint() {
  vcl::TCanvas& canvas = PaintBoxDict->Canvas();
  canvas.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  canvas.FillRect(vcl::Rect(0, 0, PaintBoxDict->width(), PaintBoxDict->height()));
  DisplayDict();
}

void TDictionaryPanel::DisplayDict() {
  TPageCanvas& canvas = dictPane_->Canvas();
  canvas.Font = TPageFont{"SimSun", StudyState().TextFontHeight, 0, kPageBlack, 134};
  canvas.BrushClear = true;
  const TDictIndexEntry& entry = StudyRecordState().DictCurrentEntry;
  LabelDict->setStyleSheet(QStringLiteral("color: %1").arg(vcl::ToQColor(kDictWordColour).name()));
  LabelDict->setText(ToQ(entry.WordText()));
  ImageUp->setVisible(DictScrollY < 0);
  // Whether text remains below is known only after drawing, so the down arrow is set from the
  // result. If the dictionary file did not open, the whole panel is hidden.
  const TDictDrawn drawn = DrawDictText(canvas, *dictPane_, entry, DictScrollY, ProgramState().AppRootPath + "Dict.lib");
  if (!drawn.Opened) {
    Panel_Dict.hide();
    return;
  }
  ImageDown->setVisible(drawn.MoreBelow);
}

void TDictionaryPanel::ImageDownClick() {
  // A step is the box height less 20, so 20 pixels of the old view stay visible: at height 300 the
  // offset goes 0, -280, -560. The limit at the end is that DisplayDict hides this arrow when
  // nothing lies below.
  DictScrollY -= PaintBoxDict->height() - 20;
  PaintBoxDictPaint();
}

void TDictionaryPanel::ImageUpClick() {
  // Stops at the top: from -100 with a step of 280 the result is 0, not 180.
  DictScrollY = std::min(DictScrollY + PaintBoxDict->height() - 20, 0);
  PaintBoxDictPaint();
}

void TDictionaryPanel::ListBoxDictClick() {
  const int i = ListBoxDict->currentRow();
  if (i < 0 || i >= std::min<int32_t>(StudyRecordState().DictHitCount, 10)) return;
  TDictIndexEntry& entry = StudyRecordState().DictCurrentEntry;
  // This copies the hit into the shared current entry, which DisplayDict draws. The length cap of
  // 30 below changes that copy and not the hit itself.
  entry = StudyRecordState().DictHits[static_cast<size_t>(i)];
  entry.WordLength = std::min<uint8_t>(entry.WordLength, 30);
  DisplayExplain(false);
}

}  // namespace vizu
