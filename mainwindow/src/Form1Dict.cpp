// The dictionary panel: a word looked up in the program's dictionary shows its
// explanation, drawn from the scrambled dictionary text file, or the near words to
// choose from when the word is not there. The panel's frame, caption, close button
// and dragging are the shell's (Form1Frames.cpp).
#include <QLabel>
#include <QListWidget>
#include <algorithm>

#include "book/DictionaryFile.h"
#include "book/PagePanes.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/WebBrowserWithUI.h"
#include "study/DictText.h"
#include "mainwindow/Form1.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// Looks a word up and shows either its explanation or a list of near words. ShowDictionaryWord
// leaves the lookup result in the shared study record, and DisplayExplain picks the view; a click
// on a near word makes it the current entry and goes through DisplayExplain again. Each paint
// reads the entry's text afresh from the file and lays it out from DictScrollY, which the arrows
// change. InitDict must run before all of this, since it makes the widgets and the pane.
constexpr int kDictLineMax = 255;
constexpr int kDictPiece = 128;
const vcl::TColor kDictWordColour = 0x2F2FDF;

QString ToQ(const std::string& gbk) { return QString::fromStdString(rtl::GbkToUtf8(gbk)); }

}  // namespace

// Draws one entry's text from scrollY downwards and reports two things. Opened stays false when
// the file is missing, its header is short or the key base cannot be read. MoreBelow is set when
// the box fills before the text ends.
TDictDrawn DrawDictText(TPageCanvas& canvas, TPagePane& pane, const TDictIndexEntry& entry, int32_t scrollY,
                        const std::string& libPath) {
  TDictDrawn drawn;
  auto file = rtl::TFileStream::TryOpen(libPath, rtl::TFileMode::OpenRead);
  std::string header(kDictTextHeaderSize, '\0');
  uint8_t keyBase = 0;
  if (!file || file->Read(header.data(), kDictTextHeaderSize) != kDictTextHeaderSize ||
      !ReadDictKeyBase(header, keyBase))
    return drawn;
  drawn.Opened = true;

  int32_t x = 0, y = scrollY;
  std::string line;
  // False when the box is full.
  auto endLine = [&] {
    // A line that would start slightly above the box is moved to its top edge: y of -10 becomes 0,
    // while -16 stays as it is. At the bottom, a box 200 high refuses a line starting at 190 or
    // lower.
    if (y > -16 && y < 0) y = 0;
    if (y >= pane.Height() - 10) return false;
    DrawWrappedText(x, y, canvas, true, 0, line, pane);
    y += 2;
    line.clear();
    return true;
  };

  // An entry that points before the texts or has no length has nothing to draw.
  int32_t remaining = entry.Offset >= kDictTextHeaderSize ? std::max<int32_t>(entry.Length, 0) : 0;
  // One key byte, derived from the entry's offset and the header's base, serves for the whole
  // entry, so pieces can be decoded without regard to their position.
  const uint8_t key = DictKeyByte(entry.Offset, keyBase);
  file->SetPosition(entry.Offset);
  bool midChar = false;  // the line ends inside a double-byte character
  char piece[kDictPiece];
  while (remaining > 0) {
    // The read never goes past the entry: 300 bytes come as 128, 128 and 44.
    const auto read = static_cast<int32_t>(file->Read(piece, std::min(remaining, kDictPiece)));
    if (read <= 0) break;
    for (int32_t p = 1; p <= read; ++p) {
      char c = static_cast<char>(static_cast<uint8_t>(piece[p - 1]) ^ key);
      if (c == '\t') c = ' ';
      if (c != '\r' && c != '\n') {
        // A line too long for one goes on in the next, never splitting a character.
        const int room = !midChar && static_cast<uint8_t>(c) >= 0x81 ? 2 : 1;
        // With 254 bytes in the line, a single-byte character still fits, but a lead byte needs
        // room for two, makes 256 and starts a new line. The second byte of a pair is never held
        // back, as its room was counted with the first.
        if (!midChar && static_cast<int>(line.size()) + room > kDictLineMax && !endLine()) {
          drawn.MoreBelow = true;
          return drawn;
        }
        line += c;
        // A byte from 0x81 up opens a pair only when none is open; the byte after it closes the
        // pair whatever its value.
        midChar = !midChar && static_cast<uint8_t>(c) >= 0x81;
      }
      // Only the carriage return breaks a line, and line feeds are dropped, so a CR LF pair gives
      // one break. Since remaining is reduced after the whole piece, p equals it only at the
      // entry's last byte, which flushes the final line.
      if ((c == '\r' || p == remaining) && !endLine()) {
        drawn.MoreBelow = true;
        return drawn;
      }
      if (c == '\r') midChar = false;
    }
    remaining -= read;
  }
  // Text is left over here only when the file ended before the entry's stated length; what was
  // read is still drawn.
  if (!line.empty() && !endLine()) drawn.MoreBelow = true;
  return drawn;
}

void TForm1::InitDict() {
  // Under the caption, inside the frame's edges.
  const int left = 12, top = 30, width = Panel_Dict->width() - 2 * left;
  Panel_Dict->setAutoFillBackground(true);
  QPalette palette = Panel_Dict->palette();
  palette.setColor(QPalette::Window, Qt::white);
  Panel_Dict->setPalette(palette);
  LabelDict = new QLabel(Panel_Dict);
  LabelDict->setObjectName(QStringLiteral("LabelDict"));
  LabelDict->setGeometry(left, top, width, 22);
  PaintBoxDict = new vcl::TPaintBox(Panel_Dict);
  PaintBoxDict->setObjectName(QStringLiteral("PaintBoxDict"));
  PaintBoxDict->setGeometry(left, top + 26, width - 16, Panel_Dict->height() - top - 26 - 12);
  PaintBoxDict->Color = vcl::clWhite;
  ListBoxDict = new QListWidget(Panel_Dict);
  ListBoxDict->setObjectName(QStringLiteral("ListBoxDict"));
  // The list has the paint box's place plus the 16 pixels kept free at its right for the arrows,
  // which are hidden while the list shows.
  ListBoxDict->setGeometry(PaintBoxDict->geometry().adjusted(0, 0, 16, 0));
  ListBoxDict->hide();
  ImageUp = new vcl::TImage(Panel_Dict);
  ImageUp->setObjectName(QStringLiteral("ImageUp"));
  ImageDown = new vcl::TImage(Panel_Dict);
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

void TForm1::ShowDictionaryWord(const std::string& word, int x, int y) {
  if (word.empty()) return;
  // The lookup gets at most 255 bytes of the word. Zero means the word was found and is the
  // current entry; other results lead to the near-word list.
  const int result = LookupDictionary(word.substr(0, std::min<size_t>(word.size(), 255)));
  // The left edge is limited so that the panel stays inside on the right: in a 1000 wide work
  // panel, a 300 wide dictionary goes no further than 700.
  Panel_Dict->move(std::min(x + 8, Work_Panel->width() - Panel_Dict->width()), y + 8);
  // Without an index there is no entry to show, only the empty near-word list.
  DisplayExplain(result != 0);
}

void TForm1::DisplayExplain(bool Near) {
  WebBrowser_Dict_UI->hide();  // a page a link put here gives way to the word
  Panel_Dict->show();
  Panel_Dict->raise();
  if (!Near) {
    ListBoxDict->hide();
    // A new word starts at its top, so the scroll left by the previous one is cleared before
    // painting.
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
  for (int32_t i = 0; i < std::min<int32_t>(record.DictHitCount, 10); ++i)
    ListBoxDict->addItem(ToQ(record.DictHits[static_cast<size_t>(i)].WordText()));
  ListBoxDict->show();
  LabelDict->setStyleSheet(QString());
  LabelDict->setText(QString::fromUtf8("词典中无该词, 相关词汇如下:"));
}

void TForm1::PaintBoxDictPaint() {
  vcl::TCanvas& canvas = PaintBoxDict->Canvas();
  canvas.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  canvas.FillRect(vcl::Rect(0, 0, PaintBoxDict->width(), PaintBoxDict->height()));
  DisplayDict();
}

void TForm1::DisplayDict() {
  TPageCanvas& canvas = dictPane_->Canvas();
  canvas.Font = TPageFont{"SimSun", StudyState().TextFontHeight, 0, kPageBlack, 134};
  canvas.BrushClear = true;
  const TDictIndexEntry& entry = StudyRecordState().DictCurrentEntry;
  LabelDict->setStyleSheet(QStringLiteral("color: %1").arg(vcl::ToQColor(kDictWordColour).name()));
  LabelDict->setText(ToQ(entry.WordText()));
  // DictScrollY is 0 at the top and negative further down, so the up arrow can be decided before
  // drawing. The down arrow has to wait for the drawing to tell whether text is left.
  ImageUp->setVisible(DictScrollY < 0);
  const TDictDrawn drawn = DrawDictText(canvas, *dictPane_, entry, DictScrollY, ProgramState().AppRootPath + "Dict.lib");
  if (!drawn.Opened) {
    Panel_Dict->hide();
    return;
  }
  ImageDown->setVisible(drawn.MoreBelow);
}

void TForm1::ImageDownClick() {
  // A step is the box height less 20, which keeps a strip of the old view in sight: with a height
  // of 200, 0 becomes -180. The way up adds the same step and stops at 0.
  DictScrollY -= PaintBoxDict->height() - 20;
  PaintBoxDictPaint();
}

void TForm1::ImageUpClick() {
  DictScrollY = std::min(DictScrollY + PaintBoxDict->height() - 20, 0);
  PaintBoxDictPaint();
}

void TForm1::ListBoxDictClick() {
  const int i = ListBoxDict->currentRow();
  // The row is -1 when nothing is selected, and the limit of 10 matches the number of hits
  // DisplayExplain lists, so a row leads to the hit it shows.
  if (i < 0 || i >= std::min<int32_t>(StudyRecordState().DictHitCount, 10)) return;
  TDictIndexEntry& entry = StudyRecordState().DictCurrentEntry;
  entry = StudyRecordState().DictHits[static_cast<size_t>(i)];
  // The copied length is capped at 30 before the entry's word is read for the caption.
  entry.WordLength = std::min<uint8_t>(entry.WordLength, 30);
  DisplayExplain(false);
}

}  // namespace vizu
