/*
 * Builds the drawing board widget: a paint box, a text box for typing on it, a tool bar with two
 * menus, and a timer. The drawing itself is done by TBlackBoard_Tool, which EnsureTool makes at
 * the first paint or the first incoming text; until then most handlers do nothing. Mouse events
 * and menu choices go to the tool and are mostly followed by a repaint. Commands from elsewhere
 * enter through ReceiveCommands, and the timer hands the tool's own commands to OnCommands.
 */
#include "classui/BlackBoardFrame.h"

#include <QColorDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "rtl/Gbk.h"
#include "vcl/Dialogs.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

constexpr int kButtonWidth = 27, kButtonHeight = 26, kSeparator = 8;
// PopupMenu2Popup pairs these with N_Size by index, so a change here must fit that array as well.
constexpr int kSizes[] = {8, 10, 12, 14, 18, 24, 36};

// The tool bar's pictures, drawn here: what each tool makes, in black on clear.
QIcon ToolIcon(int Tag) {
  QPixmap picture(20, 20);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.5));
  switch (Tag) {
    case 1: {  // select: an arrow
      const QPointF arrow[] = {{5, 3}, {5, 16}, {8, 13}, {11, 18}, {13, 17}, {10, 12}, {14, 12}};
      p.setBrush(Qt::white);
      p.drawPolygon(arrow, 7);
      break;
    }
    case 2: p.drawLine(3, 17, 17, 3); break;
    case 3: p.drawRect(3, 5, 14, 10); break;
    case 4: p.drawEllipse(3, 5, 14, 10); break;
    case 5: p.drawRoundedRect(3, 5, 14, 10, 4, 4); break;
    case 6: {
      QPainterPath path({3, 14});
      path.cubicTo(6, 2, 10, 20, 17, 6);
      p.drawPath(path);
      break;
    }
    case 7: {
      QPainterPath path({3, 16});
      path.quadTo(10, -4, 17, 16);
      p.drawPath(path);
      for (QPointF at : {QPointF(3, 16), QPointF(17, 16)}) p.drawEllipse(at, 1.5, 1.5);
      break;
    }
    case 8: {
      QFont f = p.font();
      f.setPixelSize(15);
      f.setBold(true);
      p.setFont(f);
      p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("A"));
      break;
    }
    case 9:  // fill colour: a filled box
      p.setBrush(QColor(255, 0, 0));
      p.drawRect(3, 5, 14, 10);
      break;
    case 10:  // line colour: a thick line
      p.setPen(QPen(QColor(255, 0, 0), 3));
      p.drawLine(3, 15, 17, 5);
      break;
    case 12:  // clear: a cross
      p.drawLine(4, 4, 16, 16);
      p.drawLine(16, 4, 4, 16);
      break;
    case 13: {  // text style
      QFont f = p.font();
      f.setPixelSize(13);
      f.setItalic(true);
      p.setFont(f);
      p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("Aa"));
      break;
    }
    // A tag without a picture gives a clear icon, as for ToolButton14, which passes 0.
    default: break;
  }
  return QIcon(picture);
}

// The colour chooser, preset; false when it is cancelled.
bool PickColour(QWidget* Parent, vcl::TColor Preset, vcl::TColor& Chosen) {
  QColorDialog dialog(vcl::ToQColor(Preset), Parent);
  dialog.setObjectName(QStringLiteral("ColorDialog1"));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  // On cancel Chosen is left untouched, so callers may pass an unset colour as long as they read
  // it only after true.
  if (vcl::ExecModal(dialog) != QDialog::Accepted) return false;
  Chosen = vcl::FromQColor(dialog.currentColor());
  return true;
}

QString Text(const char* Utf8) { return vcl::ToQString(rtl::Gbk(Utf8)); }

// Enter released in the text box starts a new line.
class TEnterUp : public QObject {
 public:
  TEnterUp(QObject* Parent, std::function<void()> Handler) : QObject(Parent), handler_(std::move(Handler)) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::KeyRelease) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) handler_();
    }
    // The key is not taken: the edit still gets its own handling of the event after the new line
    // is started.
    return false;
  }

 private:
  std::function<void()> handler_;
};

}  // namespace

TFrame_BlackBoard::TFrame_BlackBoard(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Frame_BlackBoard"));
  setAutoFillBackground(true);
  PaintBox1 = new vcl::TPaintBox(this);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  PaintBox1->Color = vcl::clWhite;
  PaintBox1->OnPaint = [this](QObject*) { PaintBox1Paint(); };
  PaintBox1->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { PaintBox1MouseDown(x, y); };
  PaintBox1->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) { PaintBox1MouseMove(x, y); };
  PaintBox1->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { PaintBox1MouseUp(x, y); };

  // A child of the paint box, so its position is in the same coordinates as the mouse and the
  // drawing.
  Edit1 = new QLineEdit(PaintBox1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setFrame(false);
  Edit1->hide();
  // The filter belongs to Edit1 and is deleted with it. Tool is tested when the key comes, since
  // it does not exist yet here.
  Edit1->installEventFilter(new TEnterUp(Edit1, [this] {
    if (Tool) Tool->NewLine();
  }));

  ToolBar1 = new QWidget(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  int left = 0;
  // Sets each button to the right of the one before and moves left on by one width, so the order
  // of the calls is the order on the bar.
  auto button = [&](const char* Name, int Icon) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(QString::fromLatin1(Name));
    b->setIcon(ToolIcon(Icon));
    b->setAutoRaise(true);
    b->setGeometry(left, 1, kButtonWidth, kButtonHeight);
    left += kButtonWidth;
    return b;
  };
  // The names do not follow the tags: tag 8 belongs to ToolButton11. The tag property is what
  // ToolButton_Click reads to choose the tool.
  const char* toolNames[] = {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4",
                             "ToolButton5", "ToolButton6", "ToolButton7", "ToolButton11"};
  for (int tag = 1; tag <= 8; ++tag) {
    QToolButton* b = button(toolNames[tag - 1], tag);
    b->setCheckable(true);
    b->setProperty("tag", tag);
    // The clicked signal comes from the user and not from setChecked, so raising the other buttons
    // in ToolButton_Click does not call it again.
    QObject::connect(b, &QToolButton::clicked, this, [this, b] { ToolButton_Click(b); });
    ToolButtons[tag - 1] = b;
  }
  left += kSeparator;

  PopupMenu1 = new QMenu(this);
  N1 = PopupMenu1->addAction(Text("编辑颜色"), this, [this] { ToolButton8Click(); });
  N2 = PopupMenu1->addAction(Text("透明"), this, [this] { N2Click(); });
  ToolButton8 = button("ToolButton8", 9);
  ToolButton8->setMenu(PopupMenu1);
  ToolButton8->setPopupMode(QToolButton::MenuButtonPopup);
  // Room for the menu arrow. The 12 must be added to left as well, or the next button would
  // overlap this one: this starts at 8 * 27 + 8 = 224 and the next at 224 + 27 + 12 = 263.
  ToolButton8->setFixedWidth(kButtonWidth + 12);
  left += 12;
  QObject::connect(ToolButton8, &QToolButton::clicked, this, [this] { ToolButton8Click(); });
  ToolButton10 = button("ToolButton10", 10);
  QObject::connect(ToolButton10, &QToolButton::clicked, this, [this] { ToolButton10Click(); });
  ToolButton12 = button("ToolButton12", 12);
  QObject::connect(ToolButton12, &QToolButton::clicked, this, [this] { ToolButton12Click(); });

  PopupMenu2 = new QMenu(this);
  N3 = PopupMenu2->addMenu(Text("字形"));
  // The tag adds up from 1 for bold and 2 for italic, so 3 is both. The menu shows them in another
  // order, but N_Style is filled by tag, which lets PopupMenu2Popup find an item from the tool's
  // FontStyle.
  const struct {
    const char* Name;
    const char* Caption;
    int Tag;
  } styles[] = {{"N_Style_0", "常规", 0}, {"N_Style_2", "倾斜", 2}, {"N_Style_1", "加粗", 1}, {"N_Style_3", "加粗 倾斜", 3}};
  for (const auto& s : styles) {
    // The tag is captured by value because the loop's variable is gone when the item is chosen.
    QAction* item = N3->addAction(Text(s.Caption), this, [this, tag = s.Tag] {
      if (Tool) Tool->SetFontStyle(tag);
    });
    item->setObjectName(QString::fromLatin1(s.Name));
    item->setCheckable(true);
    N_Style[s.Tag] = item;
  }
  N4 = PopupMenu2->addMenu(Text("大小"));
  for (size_t k = 0; k < std::size(kSizes); ++k) {
    QAction* item = N4->addAction(QString::number(kSizes[k]), this, [this, size = kSizes[k]] {
      if (Tool) Tool->SetFontSize(size);
    });
    item->setObjectName(QStringLiteral("N_Size_%1").arg(kSizes[k]));
    item->setCheckable(true);
    N_Size[k] = item;
  }
  N5 = PopupMenu2->addAction(Text("颜色"), this, [this] { N5Click(); });
  QObject::connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { PopupMenu2Popup(); });
  ToolButton13 = button("ToolButton13", 13);
  ToolButton13->setMenu(PopupMenu2);
  ToolButton13->setPopupMode(QToolButton::MenuButtonPopup);
  ToolButton13->setFixedWidth(kButtonWidth + 12);
  left += 12;
  QObject::connect(ToolButton13, &QToolButton::clicked, this, [this] { ToolButton13Click(); });
  ToolButton14 = button("ToolButton14", 0);  // no action

  Timer1.SetInterval(50);
  Timer1.SetOnTimer([this](rtl::TTimer*) { Timer1Timer(); });
  Layout();
}

TFrame_BlackBoard::~TFrame_BlackBoard() {
  // The timer stops first, as its tick uses Tool. Tool goes next, while the edit and the paint box
  // it points to still exist; Qt deletes those child widgets later.
  Timer1.SetEnabled(false);
  Tool.reset();
}

void TFrame_BlackBoard::resizeEvent(QResizeEvent*) { Layout(); }

void TFrame_BlackBoard::Layout() {
  // Without editing the bar has no height and the paint box takes the whole widget.
  const int bar = Editable ? kToolBarHeight : 0;
  ToolBar1->setGeometry(0, height() - bar, width(), bar);
  PaintBox1->setGeometry(0, 0, width(), height() - bar);
}

void TFrame_BlackBoard::EnsureTool() {
  // May be called at any time: a tool that exists keeps its drawing and settings, and the values
  // below are just the start. The colour 255 is red, since the low byte of a TColor is red.
  if (Tool) return;
  Tool = std::make_unique<TBlackBoard_Tool>(kToolNone);
  Tool->SetFillColor(255);
  Tool->SetLineColor(255);
  Tool->Edit = Edit1;
  Tool->PaintBox = PaintBox1;
  Tool->SetTransparent(true);
  Tool->SetFontSize(12);
  Tool->SetFontStyle(0);
  Tool->SetTextColor(0);
}

void TFrame_BlackBoard::PaintBox1Paint() {
  vcl::TCanvas& canvas = PaintBox1->Canvas();
  // The background is filled before the brush is made clear, as a clear brush would paint nothing.
  canvas.FillRect(vcl::Rect(0, 0, PaintBox1->width(), PaintBox1->height()));
  canvas.Pen.Color = vcl::clRed;
  canvas.Brush.Style = vcl::bsClear;
  EnsureTool();
  Tool->Draw(canvas);
}

void TFrame_BlackBoard::ReceiveCommands(const std::string& Text) {
  if (Text.empty()) return;
  // Text that comes before the first paint is kept, not dropped.
  EnsureTool();
  Tool->ProcessIncoming(Text);
  Repaint();
}

void TFrame_BlackBoard::SetEditable(bool Flag) {
  Editable = Flag;
  // Qt disables the child widgets too, so the paint box gets no mouse input. The timer is not
  // touched, and commands that arrive are still drawn.
  setEnabled(Flag);
  ToolBar1->setVisible(Flag);
  Layout();
}

void TFrame_BlackBoard::ToolButton_Click(QToolButton* Button) {
  // One group in which every button may be up.
  for (QToolButton* b : ToolButtons)
    if (b != Button) b->setChecked(false);
  // A click on the button that was already down lets it up, which gives tool 0 and leaves no tool
  // chosen.
  CurrentTool = Button->isChecked() ? Button->property("tag").toInt() : 0;
  if (Tool) Tool->SetTool(CurrentTool);
  Repaint();
}

void TFrame_BlackBoard::PaintBox1MouseDown(int X, int Y) {
  if (!Tool) return;
  Tool->MouseDown(X, Y);
  Repaint();
  // Checked after the tool has handled the press, because Edit1 can take the focus only once it is
  // visible.
  if (Editable && isEnabled() && Edit1->isVisible()) Edit1->setFocus();
}

void TFrame_BlackBoard::PaintBox1MouseMove(int X, int Y) {
  if (!Tool) return;
  Tool->MouseMove(X, Y);
  Repaint();
}

void TFrame_BlackBoard::PaintBox1MouseUp(int X, int Y) {
  if (!Tool) return;
  Tool->MouseUp(X, Y);
  Repaint();
}

void TFrame_BlackBoard::Timer1Timer() {
  if (!Tool) return;
  // Tag runs from 0 to 10 and round again, so the tool's commands are collected on one tick in 11,
  // about every 550 ms at an interval of 50.
  Timer1.Tag = Timer1.Tag >= 10 ? 0 : Timer1.Tag + 1;
  if (Timer1.Tag == 0) {
    const std::string text = Tool->TakeOutText();
    if (!text.empty() && OnCommands) OnCommands(text);
  }
  // Called on every tick with no new text. The board is painted again only when the tool answers
  // true, which spares a repaint 20 times a second.
  if (Tool->ProcessIncoming("")) Repaint();
}

void TFrame_BlackBoard::ToolButton8Click() {
  vcl::TColor colour;
  if (Tool && PickColour(this, Tool->FillColor, colour)) Tool->SetFillColor(colour);
}

void TFrame_BlackBoard::ToolButton10Click() {
  vcl::TColor colour;
  if (Tool && PickColour(this, Tool->LineColor, colour)) Tool->SetLineColor(colour);
}

void TFrame_BlackBoard::ToolButton12Click() {
  if (!Tool) return;
  Tool->ClearAll();
  Repaint();
}

// The wide part of the button opens the same menu as its arrow.
void TFrame_BlackBoard::ToolButton13Click() { ToolButton13->showMenu(); }

void TFrame_BlackBoard::N2Click() {
  if (Tool) Tool->SetTransparent(true);
}

void TFrame_BlackBoard::N5Click() {
  vcl::TColor colour;
  if (Tool && PickColour(this, Tool->TextColor, colour)) Tool->SetTextColor(colour);
}

void TFrame_BlackBoard::PopupMenu2Popup() {
  // With no tool yet the regular style is ticked and no size is, since 0 is not among kSizes.
  const int style = Tool ? Tool->FontStyle : 0, size = Tool ? Tool->FontSize : 0;
  for (int k = 0; k < 4; ++k) N_Style[k]->setChecked(k == style);
  for (size_t k = 0; k < N_Size.size(); ++k) N_Size[k]->setChecked(kSizes[k] == size);
}

}  // namespace vizu
