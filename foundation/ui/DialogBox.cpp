/*
 * Shows a frameless message box with a title bar, centred lines of text and a row of picture
 * buttons, and returns the index of the button chosen. One box serves all calls, so each call
 * measures the new text, sizes the box, resets the result and sets up the buttons again before
 * running it modally. Clicks and keys store their answer in Result and close the box; closing
 * passes through reject, which fills in the cancel button when no answer was stored. The shadow is
 * shown, hidden and reshaped along with the box.
 */
#include "foundation/DialogBox.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "foundation/AppGlobals.h"
#include "foundation/FormShadow.h"
#include "foundation/RoundedCaptionPng.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "vcl/Dialogs.h"
#include "vcl/QtText.h"
#include "vcl/WindowColor.h"

namespace vizu {

namespace {

constexpr int kTopHeight = 33;
constexpr vcl::TColor kTopColor = 15527148;

// The dialog's own text face; the Chinese faces all stand for the CJK font.
vcl::TFont TextFont(int height) {
  vcl::TFont f;
  f.Name = "Microsoft YaHei";
  f.Height = height;
  f.Color = 3355443;
  f.Charset = vcl::GB2312_CHARSET;
  return f;
}

}  // namespace

TDialogButtonInfo MakeDialogButton(const std::string& caption, vcl::TColor backColor, vcl::TColor fontColor,
                                   uint8_t kind) {
  TDialogButtonInfo info;
  info.BackColor = backColor;
  info.FontColor = fontColor;
  info.Kind = kind;
  info.Caption = caption;
  return info;
}

TFormDialogBox::TFormDialogBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FormDialogBox"));
  vcl::SetWindowColor(this, vcl::clWhite);
  setFocusPolicy(Qt::StrongFocus);
  // Qt holds back the resize event of a widget not yet shown, so resizeEvent does not run before
  // the panels and shadow_ it uses exist.
  resize(499, 244);

  PaintBox_Client = new vcl::TPaintBox(this);
  PaintBox_Client->Color = vcl::clWhite;
  PaintBox_Client->OnPaint = [this](QObject*) { PaintBox_ClientPaint(); };

  Panel_Top = new QWidget(this);
  vcl::SetWindowColor(Panel_Top, kTopColor);
  PaintBox_Top = new vcl::TPaintBox(Panel_Top);
  PaintBox_Top->Color = kTopColor;
  PaintBox_Top->OnPaint = [this](QObject*) { PaintBox_TopPaint(); };
  PaintBox_Top->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { TitleMouseDown(); };
  VekImageButtonClose = new TVekImageButton(Panel_Top);
  VekImageButtonClose->setObjectName(QStringLiteral("VekImageButtonClose"));
  LoadVekImageButtonFaces(*VekImageButtonClose, "dialog_close");
  VekImageButtonClose->OnClick = [this](QObject*) {
    Result = CancelIndex;
    close();
  };

  Panel_Bottom = new QWidget(this);
  vcl::SetWindowColor(Panel_Bottom, vcl::clWhite);
  Panel_Bottom->resize(width(), 52);

  shadow_ = MakeWindowShadow(this);
}

TFormDialogBox::~TFormDialogBox() { shadow_.reset(); }

// Splits the text at semicolons. The first empty field ends the list, so nothing after a doubled
// semicolon is shown.
std::vector<std::string> TFormDialogBox::Lines() const {
  std::vector<std::string> lines;
  for (int i = 0;; ++i) {
    std::string line = GetDelimitedField(text_, i, ";");
    if (line.empty()) break;
    lines.push_back(line);
  }
  return lines;
}

// Makes the box as wide as its widest line or its button row, at 98 per button, plus 40. Two
// buttons and short lines give 196 + 40 = 236. The text is measured in the font that
// PaintBox_ClientPaint draws with; the two have to stay alike.
void TFormDialogBox::SetTextAndSize(const std::string& title, const std::string& text, int count) {
  title_ = title;
  text_ = text;
  PaintBox_Client->Font = TextFont(16);
  vcl::TCanvas measure(PaintBox_Client);
  measure.Font = PaintBox_Client->Font;
  int w = count * 98, h = 40;
  for (const std::string& line : Lines()) {
    vcl::TSize s = measure.TextExtent(line);
    w = std::max(w, s.cx);
    h += s.cy + 8;
  }
  // The bottom panel is taken at its present height: 52 the first time, 46 after.
  resize(w + 40, h + Panel_Bottom->height() + kTopHeight - 8);
  Layout();
}

// Needs the box at its final width, since the row is centred in the bottom panel; SetTextAndSize
// therefore runs first.
void TFormDialogBox::ShowButtons(const std::vector<TDialogButtonInfo>& buttons) {
  // The box is reused, so an answer or a button role from the last call must not carry over.
  Result = -1;
  CancelIndex = -1;
  DefaultIndex = -1;
  Panel_Bottom->resize(width(), 46);
  Layout();
  int n = static_cast<int>(buttons.size());
  // Buttons are kept between calls and made anew only when there are too few; surplus ones are
  // hidden at the end.
  if (static_cast<int>(buttons_.size()) < n) {
    for (TVekImageButton* b : buttons_) delete b;
    buttons_.clear();
    for (int j = 0; j < n; ++j) {
      auto* b = new TVekImageButton(Panel_Bottom);
      b->setObjectName(QStringLiteral("SubImageButton_%1").arg(j));
      b->Tag = j;
      b->OnClick = [this](QObject* sender) { ButtonClick(sender); };
      buttons_.push_back(b);
    }
  }
  for (int j = 0; j < n; ++j) {
    TVekImageButton* b = buttons_[static_cast<size_t>(j)];
    b->show();
    // Centres n buttons 90 wide with gaps of 8. In a panel 236 wide, two buttons start at 118 - 90
    // - 4 = 24 and at 122, which leaves 24 on the right too.
    b->move(Panel_Bottom->width() / 2 + j * 98 - (n * 90) / 2 - (n * 8 - 8) / 2, 8);
    SetButtonFace(j, buttons[static_cast<size_t>(j)]);
  }
  for (size_t j = static_cast<size_t>(n); j < buttons_.size(); ++j) buttons_[j]->hide();
}

void TFormDialogBox::SetButtonFace(int index, const TDialogButtonInfo& info) {
  vcl::TPicture face;
  MakeRoundedCaptionPng(info.Caption, 90, 30, info.BackColor, info.FontColor, 0, 4, face);
  TVekImageButton* b = buttons_[static_cast<size_t>(index)];
  b->SetPictureDefault(face);
  b->SetPictureOver(face);
  // Kinds 3 and 4 mark the button that closing stands for, 0 and 2 the one the Enter and Space
  // keys choose. If several buttons share a role, the last one takes it.
  if (info.Kind == 3 || info.Kind == 4) CancelIndex = index;
  if (info.Kind == 0 || info.Kind == 2) DefaultIndex = index;
}

void TFormDialogBox::Layout() {
  // The title bar on top, the button row at the bottom, the text between them.
  int bottom = Panel_Bottom->height();
  Panel_Top->setGeometry(0, 0, width(), kTopHeight);
  PaintBox_Top->setGeometry(0, 0, width(), kTopHeight);
  Panel_Bottom->setGeometry(0, height() - bottom, width(), bottom);
  PaintBox_Client->setGeometry(0, kTopHeight, width(), std::max(height() - kTopHeight - bottom, 0));
}

void TFormDialogBox::resizeEvent(QResizeEvent*) {
  Layout();
  shadow_->UpdateFormRegion();
}

void TFormDialogBox::PaintBox_TopPaint() {
  vcl::TCanvas& c = PaintBox_Top->Canvas();
  c.Brush.Color = kTopColor;
  c.Brush.Style = vcl::bsSolid;
  c.FillRect(vcl::Rect(0, 0, PaintBox_Top->width(), PaintBox_Top->height()));
  // Placed at each paint, so the close button follows the bar when another text changes the box's
  // width.
  VekImageButtonClose->move(PaintBox_Top->width() - VekImageButtonClose->width() - 5,
                            (PaintBox_Top->height() - VekImageButtonClose->height()) / 2);
  c.Brush.Style = vcl::bsClear;
  c.Font = TextFont(14);
  // The gap that centres the title vertically also serves as its left margin.
  int h = (PaintBox_Top->height() - c.TextHeight(title_)) / 2;
  c.TextOut(h, h, title_);
}

void TFormDialogBox::PaintBox_ClientPaint() {
  vcl::TCanvas& c = PaintBox_Client->Canvas();
  // The box is used again for other texts: start from its white.
  c.Brush.Color = vcl::clWhite;
  c.Brush.Style = vcl::bsSolid;
  c.FillRect(vcl::Rect(0, 0, PaintBox_Client->width(), PaintBox_Client->height()));
  c.Brush.Style = vcl::bsClear;
  c.Font = TextFont(16);
  // Starts at 20 and steps by line height plus 8, the same spacing SetTextAndSize reserved.
  int y = 20;
  for (const std::string& line : Lines()) {
    vcl::TSize s = c.TextExtent(line);
    c.TextOut((PaintBox_Client->width() - s.cx) / 2, y, line);
    y += s.cy + 8;
  }
}

void TFormDialogBox::TitleMouseDown() {
  // The title bar drags the box.
  if (QWindow* window = windowHandle()) window->startSystemMove();
}

void TFormDialogBox::ButtonClick(QObject* sender) {
  // Tag holds the button's place in the row, which is also its index in the caller's list.
  Result = static_cast<int>(static_cast<TVekImageButton*>(sender)->Tag);
  close();
}

void TFormDialogBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // With no default button this stores -1, and reject then turns it into the cancel index.
      Result = DefaultIndex;
      close();
      break;
    case Qt::Key_Escape:
      // Result is still -1 here, so reject supplies the cancel index.
      close();
      break;
    default:
      break;
  }
}

// QDialog's close event calls this too, so each way of closing ends here. An answer already stored
// is kept; without a cancel button the result stays -1.
void TFormDialogBox::reject() {
  if (Result < 0) Result = CancelIndex;
  QDialog::reject();
}

void TFormDialogBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  shadow_->SetShadowVisible(true);
  // The keys are handled by the box itself, so it takes the focus each time it is shown.
  setFocus();
}

void TFormDialogBox::hideEvent(QHideEvent* event) {
  shadow_->SetShadowVisible(false);
  QDialog::hideEvent(event);
}

TFormDialogBox& FormDialogBox() {
  // Lives for the program run, as the forms made at start do.
  static TFormDialogBox* box = new TFormDialogBox;
  return *box;
}

// Returns the chosen button's index in buttons, or -1 when the box was closed and no button has a
// cancel kind.
int ShowDialogBox(const std::string& title, const std::string& text, const std::vector<TDialogButtonInfo>& buttons) {
  TFormDialogBox& box = FormDialogBox();
  box.SetTextAndSize(title, text, static_cast<int>(buttons.size()));
  box.ShowButtons(buttons);
  // In the middle of what the desktop's panels leave free.
  if (QScreen* screen = QGuiApplication::primaryScreen()) box.move(screen->availableGeometry().center() - box.rect().center());
  vcl::ExecModal(box);
  return box.Result;
}

}  // namespace vizu
