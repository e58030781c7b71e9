/*
 * Draws a phonetic keyboard as one picture, turns mouse positions on it into key texts, and puts
 * such texts into a rich text editor. One table of rectangles serves both the drawing and the hit
 * test, so a key is found where it was painted. Hovering stores the key's text and lays a paint
 * box over the key; a click hands that text to OnSelect. InsertPhonetic works apart from the
 * frame: it looks at the characters around the caret and either joins a bracketed group or starts
 * one.
 */
#include "classui/Phonice.h"

#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "rtl/ThreadCheck.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

constexpr int kWidth = 340;
constexpr int kHeight = 220;
constexpr int kKeyWidth = 26;
constexpr int kKeyHeight = 14;

// The highlight's light blue, RGB 218, 235, 243.
const QColor kHighlight(218, 235, 243);

struct TKeyGroup {
  int First, Last, Left, Top;
};
// Key numbers count from 1 and both ends belong to the group. The ranges must cover 1 to 50
// without a gap, since a key left out would keep an empty rectangle that the hit test can't match.
constexpr TKeyGroup kGroups[] = {{1, 12, 16, 46}, {13, 20, 16, 121}, {21, 48, 182, 37}, {49, 50, 182, 160}};

QFont PhoneticFont(int Pixels) {
  QFont font(QString::fromLatin1(kPhoneticFontName));
  font.setPixelSize(Pixels);
  return font;
}

}  // namespace

const std::array<std::string, 50>& PhoneticKeyTexts() {
  // A text's index is its key number less one, as in PhoneticKeyRects; reordering only one of the
  // two puts texts on the wrong keys.
  static const std::array<std::string, 50> texts = {
      "i:", "i",  "e",  "A",  "a:", "Q",  "C:", "C",  "u:", "u",  "E:", "E",  "ei", "ai", "Ci", "Eu", "au",
      "iE", "ZE", "uE", "p",  "b",  "t",  "d",  "k",  "g",  "f",  "v",  "s",  "z",  "W",  "T",  "F",  "V",
      "tF", "dV", "tr", "dr", "ts", "dz", "m",  "n",  "N",  "h",  "l",  "r",  "w",  "j",  "5",  "7"};
  return texts;
}

const std::array<QRect, 50>& PhoneticKeyRects() {
  static const std::array<QRect, 50> rects = [] {
    std::array<QRect, 50> r;
    for (const TKeyGroup& g : kGroups)
      for (int key = g.First; key <= g.Last; ++key) {
        const int k = key - g.First;
        // Four keys to a row, 36 pixels apart across and 16 down. Key 18 has k = 5, so column 1,
        // row 1: left 16 + 36 = 52, top 121 + 16 = 137.
        r[static_cast<size_t>(key - 1)] = QRect(g.Left + 36 * (k % 4), g.Top + 16 * (k / 4), kKeyWidth, kKeyHeight);
      }
    return r;
  }();
  return rects;
}

QImage PhoneticKeyboardPicture() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(QColor(246, 248, 250));
  QPainter p(&image);
  p.setPen(QColor(214, 220, 225));
  p.drawRect(0, 0, kWidth - 1, kHeight - 1);
  // The caption and the groups' titles in the program's own font.
  QFont caption;
  caption.setPixelSize(12);
  caption.setBold(true);
  p.setFont(caption);
  p.setPen(QColor(51, 51, 51));
  p.drawText(QRect(12, 6, 200, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("音标键盘"));
  QFont title;
  title.setPixelSize(11);
  p.setFont(title);
  p.setPen(QColor(4, 138, 106));
  p.drawText(QRect(16, 28, 150, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("元音"));
  p.drawText(QRect(16, 103, 150, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("双元音"));
  p.drawText(QRect(182, 22, 150, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("辅音"));
  // The stress marks' title sits beside them: the consonants end just above.
  p.drawText(QRect(256, 160, 80, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("重音"));
  // Keys: white faces the highlight lights up, framed so its fill stays inside.
  p.setFont(PhoneticFont(11));
  for (size_t i = 0; i < 50; ++i) {
    const QRect r = PhoneticKeyRects()[i];
    p.setPen(QColor(196, 204, 212));
    // The face must be pure white: PaintBox_ActivePaint recolours only pixels of exactly that
    // value.
    p.setBrush(Qt::white);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the shrunk
    // one fills exactly 26 by 14.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(QColor(40, 44, 52));
    p.drawText(r, Qt::AlignCenter, QString::fromStdString(PhoneticKeyTexts()[i]));
  }
  return image;
}

TFrame_Phonice::TFrame_Phonice(QWidget* Parent)
    : QWidget(Parent),
      Image_Phonice(new vcl::TImage(this)),
      PaintBox_Active(new vcl::TPaintBox(this)),
      VekButton_Exit(new TVekButton(this)) {
  resize(kWidth, kHeight);
  vcl::TPicture picture;
  picture.Assign(PhoneticKeyboardPicture());
  Image_Phonice->SetPicture(picture);
  Image_Phonice->SetAutoSize(true);
  Image_Phonice->move(0, 0);
  Image_Phonice->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int X, int Y) { Image_PhoniceMouseMove(X, Y); };
  Image_Phonice->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    Image_PhoniceMouseDown();
  };
  PaintBox_Active->setGeometry(0, 0, kKeyWidth, kKeyHeight);
  PaintBox_Active->setCursor(Qt::PointingHandCursor);
  PaintBox_Active->OnPaint = [this](QObject*) { PaintBox_ActivePaint(); };
  PaintBox_Active->OnClick = [this](QObject*) { PaintBox_ActiveClick(); };
  PaintBox_Active->hide();
  VekButton_Exit->SetBounds(316, 8, 16, 15);
  LoadVekButtonFaces(*VekButton_Exit, "dialog_close");
  VekButton_Exit->SetBounds(316, 8, 16, 15);
  VekButton_Exit->setCursor(Qt::PointingHandCursor);
  VekButton_Exit->OnClick = [this](QObject*) { VekButton_ExitClick(); };
  VekButton_Exit->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    VekButton_ExitMouseDown();
  };
  VekButton_Exit->raise();
  hide();
}

void TFrame_Phonice::Image_PhoniceMouseMove(int X, int Y) {
  for (size_t i = 0; i < 50; ++i) {
    const QRect& r = PhoneticKeyRects()[i];
    // Left and top inside, right and bottom outside.
    if (X >= r.left() && X < r.left() + r.width() && Y >= r.top() && Y < r.top() + r.height()) {
      HoverText = PhoneticKeyTexts()[i];
      PaintBox_Active->setGeometry(r);
      PaintBox_Active->show();
      PaintBox_Active->raise();
      PaintBox_Active->update();
      return;
    }
  }
  HoverText.clear();
  PaintBox_Active->hide();
}

void TFrame_Phonice::PaintBox_ActivePaint() {
  // The key as the picture shows it, its white face turned light blue: the symbol's
  // strokes stay.
  const QRect at = PaintBox_Active->geometry();
  // The box's geometry serves as picture coordinates because the picture sits at 0, 0 of the same
  // parent. The copy keeps the recolouring out of the stored picture.
  QImage key = Image_Phonice->Picture().Image().copy(at).convertToFormat(QImage::Format_RGB32);
  const QRgb white = qRgb(255, 255, 255);
  for (int y = 0; y < key.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(key.scanLine(y));
    for (int x = 0; x < key.width(); ++x)
      if ((line[x] | 0xFF000000) == white) line[x] = kHighlight.rgb();
  }
  PaintBox_Active->Canvas().Painter().drawImage(0, 0, key);
}

void TFrame_Phonice::PaintBox_ActiveClick() {
  if (!HoverText.empty()) Select(HoverText);
}

void TFrame_Phonice::VekButton_ExitClick() { Select("close"); }

void TFrame_Phonice::VekButton_ExitMouseDown() { Select("close"); }

void TFrame_Phonice::Select(const std::string& Text) {
  if (OnSelect) OnSelect(Text);
}

// ---- inserting ----

namespace {

enum TNeighbour { kOrdinary = 0, kPhonetic = 1, kOpen = 2, kClose = 3 };

bool InFont(const QTextCharFormat& Format, const QString& Family) {
  const QStringList families = Format.fontFamilies().toStringList();
  return !families.isEmpty() ? families.first() == Family : Format.font().family() == Family;
}

// What the character at Position is: none and ordinary ones count alike.
TNeighbour Classify(QTextEdit& Edit, int Position) {
  QTextDocument* doc = Edit.document();
  // The document's last character is its closing paragraph mark.
  if (Position < 0 || Position >= doc->characterCount() - 1) return kOrdinary;
  QTextCursor c(doc);
  c.setPosition(Position);
  c.setPosition(Position + 1, QTextCursor::KeepAnchor);
  // charFormat describes the character before the cursor, which is why the cursor ends at Position
  // + 1. The font is tested first, so a bracket in the phonetic font counts as phonetic text, not
  // as a group's edge.
  if (InFont(c.charFormat(), QString::fromLatin1(kPhoneticFontName))) return kPhonetic;
  const QChar ch = doc->characterAt(Position);
  if (ch == QLatin1Char('[')) return kOpen;
  if (ch == QLatin1Char(']')) return kClose;
  return kOrdinary;
}

int TextLength(const std::string& Text) { return static_cast<int>(QString::fromStdString(Text).size()); }

}  // namespace

int InsertWithFont(const std::string& Text, QTextEdit& Edit, const std::string& FontName, int Position) {
  QTextCursor c(Edit.document());
  c.setPosition(Position);
  // Starting from the format at the insertion point carries size and colour over; only the font
  // family changes.
  QTextCharFormat format = c.charFormat();
  format.setFontFamilies(QStringList{QString::fromStdString(FontName)});
  c.insertText(QString::fromStdString(Text), format);
  const int after = Position + TextLength(Text);
  c.setPosition(after);
  Edit.setTextCursor(c);
  return after;
}

void InsertPhonetic(const std::string& Text, QTextEdit& Edit) {
  ONLY_MAIN_THREAD();
  const std::string phonetic = kPhoneticFontName;
  const std::string normal = Edit.document()->defaultFont().family().toStdString();
  QTextCursor caret = Edit.textCursor();
  // The selection goes first, so the neighbours examined below are the ones that will surround the
  // new text.
  caret.removeSelectedText();
  const int a = caret.position();
  // Each call returns where the next piece starts: with "e" at 5, "[" goes to 5, "e" to 6, "]" to
  // 7, and the caret ends at 8. A following insertion there finds the "]" and joins this group.
  auto newGroup = [&] {
    int at = InsertWithFont("[", Edit, normal, a);
    at = InsertWithFont(Text, Edit, phonetic, at);
    InsertWithFont("]", Edit, normal, at);
  };
  const TNeighbour before = Classify(Edit, a - 1);
  const TNeighbour at = Classify(Edit, a);
  // Four kinds on each side pack into 0 to 15 without overlap. Between "[" and "]" before is 2 and
  // at is 3, giving 14, which the default case handles.
  const int c = before + 4 * at;
  switch (c) {
    case 0:
    case 2:
    case 12:
      newGroup();
      break;
    case 3:
    case 11:
    case 15: {
      // After a "]": join the group it closes when that holds phonetic text or is empty.
      const TNeighbour inside = a >= 2 ? Classify(Edit, a - 2) : kOrdinary;
      if (inside == kPhonetic || inside == kOpen) {
        // In "[i]" with the caret at 3, "e" goes in at 2 and gives "[ie]". That call leaves the
        // caret at 3, inside the bracket, so it is then moved to 4.
        InsertWithFont(Text, Edit, phonetic, a - 1);
        QTextCursor after(Edit.document());
        after.setPosition(a + TextLength(Text));
        Edit.setTextCursor(after);
      } else {
        newGroup();
      }
      break;
    }
    case 8:
    case 10: {
      // A bracket opens right after the caret: the text becomes the group's first symbol and the
      // caret stays inside, behind it.
      const TNeighbour inside = Classify(Edit, a + 1);
      if (inside == kPhonetic || inside == kClose)
        InsertWithFont(Text, Edit, phonetic, a + 1);
      else
        newGroup();
      break;
    }
    default:
      // Reached when either side is phonetic text or the caret stands inside empty brackets, so no
      // new brackets are needed.
      InsertWithFont(Text, Edit, phonetic, a);
      break;
  }
  Edit.ensureCursorVisible();
}

}  // namespace vizu
