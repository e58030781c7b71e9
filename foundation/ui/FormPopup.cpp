/*
 * Shows a frameless popup list at a screen point and reports the pressed item through OnItemClick.
 * Each string in Items holds both an item's text and its visibility: backslashes of the text are
 * doubled, and one more in front marks the item hidden. PopupAt sizes the window from the visible
 * items before showing it; painting and mouse tracking then walk the same list with the same row
 * heights. They meet in itemIndex_, which the mouse sets and the paint reads for the highlight.
 */
#include "foundation/FormPopup.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "foundation/FormShadow.h"
#include "rtl/Strings.h"
#include "vcl/WindowColor.h"

namespace vizu {

namespace {

constexpr vcl::TColor kBackColor = 16250871;
constexpr vcl::TColor kTextColor = 3355443;
constexpr vcl::TColor kHotColor = 8628743;
constexpr vcl::TColor kLineColor = 10197915;
constexpr int kItemHeight = 30;
constexpr int kSeparatorHeight = 12;

vcl::TFont ListFont() {
  vcl::TFont f;
  f.Name = "Microsoft YaHei UI";
  f.SetSize(9);
  f.Color = kTextColor;
  f.Charset = vcl::GB2312_CHARSET;
  return f;
}

// Doubling keeps the text's own backslashes apart from the hidden mark: the text \x is stored as
// \\x, and as \\\x once hidden.
std::string DoubleBackslashes(const std::string& text) { return rtl::ReplaceAll(text, "\\", "\\\\"); }

// The stored text without its hidden mark, when it has one.
bool HasHiddenMark(const std::string& stored) {
  // Every doubled backslash is part of the text; a single one in front is the mark.
  return rtl::ReplaceAll(stored, "\\\\", "").rfind('\\', 0) == 0;
}

}  // namespace

TFormPopup::TFormPopup(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormPopup"));
  vcl::SetWindowColor(this, kBackColor);
  PaintBoxClient = new vcl::TPaintBox(this);
  PaintBoxClient->setObjectName(QStringLiteral("PaintBoxClient"));
  PaintBoxClient->Color = kBackColor;
  PaintBoxClient->Font = ListFont();
  PaintBoxClient->OnPaint = [this](QObject*) { PaintBoxClientPaint(); };
  PaintBoxClient->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) { ItemAtY(x, y); };
  // A press can arrive without a move before it, so the item is looked up again. The handler runs
  // while the popup is still open and must not delete it, because close() follows.
  PaintBoxClient->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    ItemAtY(x, y);
    if (itemIndex_ < 0) return;
    if (OnItemClick) OnItemClick(this);
    close();
  };
  shadow_ = MakeWindowShadow(this);
}

// The shadow's destructor takes its event filter off this widget, so it goes while the widget is
// still whole.
TFormPopup::~TFormPopup() { shadow_.reset(); }

void TFormPopup::SetItems(const std::vector<std::string>& items) {
  Items.Clear();
  for (const std::string& item : items) AddItem(item);
}

void TFormPopup::AddItem(const std::string& text) { Items.Add(DoubleBackslashes(text)); }

bool TFormPopup::GetItemVisible(int index) const {
  if (index < 0 || index >= Items.Count()) return false;
  return !HasHiddenMark(Items[index]);
}

void TFormPopup::SetItemVisible(int index, bool visible) {
  // An unchanged state must stop here: a second mark on the hidden \a would give \\a, which reads
  // as a visible item with the text \a.
  if (index < 0 || index >= Items.Count() || GetItemVisible(index) == visible) return;
  std::string& stored = Items[index];
  stored = visible ? stored.substr(1) : "\\" + stored;
}

std::string TFormPopup::GetItemText(int index) const {
  if (index < 0 || index >= Items.Count()) return "";
  std::string stored = Items[index];
  // The mark goes before the pairs are undone, or they would be matched one place off: \\\x must
  // become \\x and then \x.
  if (HasHiddenMark(stored)) stored = stored.substr(1);
  return rtl::ReplaceAll(stored, "\\\\", "\\");
}

void TFormPopup::SetItemText(int index, const std::string& text) {
  if (index < 0 || index >= Items.Count()) return;
  // Read before the overwrite, since the old string is the only record of the item's visibility.
  bool hidden = !GetItemVisible(index);
  Items[index] = (hidden ? "\\" : "") + DoubleBackslashes(text);
}

int TFormPopup::ItemTextWidth(const std::string& text) {
  vcl::TCanvas measure(PaintBoxClient);
  measure.Font = PaintBoxClient->Font;
  return measure.TextWidth(text);
}

void TFormPopup::LayoutAt(QPoint point) {
  PaintBoxClient->Font = ListFont();
  int maxWidth = 0, height = 0;
  for (int i = 0; i < Items.Count(); ++i) {
    if (!GetItemVisible(i)) continue;
    std::string text = GetItemText(i);
    if (text == "-") {
      height += kSeparatorHeight;
    } else {
      maxWidth = std::max(maxWidth, ItemTextWidth(text));
      height += kItemHeight;
    }
  }
  QRect area(0, 0, 1 << 20, 1 << 20);
  if (QScreen* screen = QGuiApplication::screenAt(point) ? QGuiApplication::screenAt(point)
                                                          : QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  int x = point.x(), y = point.y();
  // Shifts the list left until it fits: with an area 1920 wide, x = 1900 and text 100 wide, 130
  // pixels are needed and x becomes 1790.
  if (area.width() < x + maxWidth + 30) x = area.width() - (maxWidth + 30);
  // No room below: the list opens above the point.
  if (area.height() < y + height) y = point.y() - height - 1;
  // The extra 30 pixels are the 20 to the left of the text, where the paint starts it, and 10 to
  // its right.
  setGeometry(x, y, maxWidth + 30, height);
  PaintBoxClient->setGeometry(0, 0, maxWidth + 30, height);
}

void TFormPopup::PopupAt(QPoint point) {
  LayoutAt(point);
  show();
}

// The rows must advance as in LayoutAt and ItemAtY, skipping hidden items; otherwise the highlight
// would part from the mouse.
void TFormPopup::PaintBoxClientPaint() {
  vcl::TCanvas& c = PaintBoxClient->Canvas();
  c.Brush.Color = kBackColor;
  c.Brush.Style = vcl::bsSolid;
  c.FillRect(vcl::Rect(0, 0, PaintBoxClient->width(), PaintBoxClient->height()));
  if (Items.Empty()) return;
  c.Brush.Style = vcl::bsClear;
  int y = 0;
  for (int i = 0; i < Items.Count(); ++i) {
    if (!GetItemVisible(i)) continue;
    std::string text = GetItemText(i);
    if (text == "-") {
      c.Pen.Color = kLineColor;
      c.Pen.Width = 1;
      c.MoveTo(20, y + 5);
      c.LineTo(width() - 20, y + 5);
      y += kSeparatorHeight;
    } else {
      c.Font.Color = i == itemIndex_ ? kHotColor : kTextColor;
      c.TextOut(20, y + 4, text);
      y += kItemHeight;
    }
  }
}

// Finds the first visible item whose lower edge lies below y. For a text, a separator and a text
// the edges are 30, 42 and 72, so y = 35 gives index 1 and y = 72 gives -1.
void TFormPopup::ItemAtY(int, int y) {
  if (Items.Empty()) {
    SetItemIndex(-1);
    return;
  }
  int sum = 0;
  for (int i = 0; i < Items.Count(); ++i) {
    if (!GetItemVisible(i)) continue;
    sum += GetItemText(i) == "-" ? kSeparatorHeight : kItemHeight;
    if (y < sum) {
      SetItemIndex(i);
      return;
    }
  }
  SetItemIndex(-1);
}

void TFormPopup::SetItemIndex(int index) {
  // Mouse moves within one row end here and cause no repaint.
  if (index == itemIndex_) return;
  itemIndex_ = index;
  PaintBoxClient->update();
}

bool TFormPopup::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate && isVisible()) close();
  return QWidget::event(e);
}

// The shadow's event filter sees the Show event before this handler does, while the shadow is
// still off; turning it on here is what renders and shows it.
void TFormPopup::showEvent(QShowEvent*) { shadow_->SetShadowVisible(true); }

void TFormPopup::hideEvent(QHideEvent*) { shadow_->SetShadowVisible(false); }

void TFormPopup::resizeEvent(QResizeEvent*) { shadow_->UpdateFormRegion(); }

void TFormPopup::leaveEvent(QEvent*) { SetItemIndex(-1); }

}  // namespace vizu
