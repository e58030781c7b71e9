// The frames of the pane's other sheets and the buttons the sheets share: the
// book-list sheet (Panel_Main) has a picture strip down each side, each web sheet
// (book, class, home) one along every edge with its browser between them; the
// homework and operation sheets carry full-screen buttons of their own, the lesson
// and operation sheets a list button that leaves the lesson; and the dimmed picture
// of the pane that the choosers wait over.
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "Book.h"
#include "PaneChrome.h"
#include "PaneControls.h"
#include "foundation/BlendBitmaps.h"
#include "foundation/VekButton.h"
#include "vcl/Controls.h"

namespace bookpane {

using vizu::TVekButton;

namespace {

// The sheets framed on every side; their strips are PaintBox_<sheet>_Left and so on.
constexpr const char* kWebSheets[] = {"Book", "Class", "Home"};
constexpr const char* kSides[] = {"Left", "Right", "Top", "Bottom"};

QString StripName(const QString& sheet, const char* side) {
  return QStringLiteral("PaintBox_%1_%2").arg(sheet, QString::fromLatin1(side));
}

vcl::TPaintBox* Strip(QWidget& sheet, const QString& name) {
  return sheet.findChild<vcl::TPaintBox*>(name, Qt::FindDirectChildrenOnly);
}

int Thickness(const QWidget* strip, bool vertical) {
  if (!strip) return 0;
  return vertical ? strip->width() : strip->height();
}

// The sheet's strips start one pixel thick: the first paint gives each its picture's
// thickness, the next draws.
vcl::TPaintBox* MakeStrip(QWidget* sheet, const QString& name) {
  auto* box = new vcl::TPaintBox(sheet);
  box->setObjectName(name);
  box->resize(1, 1);
  return box;
}

TVekButton* IconButton(QWidget* parent, const char* name, const char* face) {
  auto* b = new TVekButton(parent, vizu::TVekGeneration::Pane);
  b->setObjectName(QString::fromLatin1(name));
  b->resize(32, 32);
  vizu::LoadVekButtonFaces(*b, face);
  return b;
}

}  // namespace

void TPaneChrome::BuildFrames() {
  QWidget* work = panelWork_;
  HeldPicture(work, "Image_Main_Left", "frame/main_left.png");
  HeldPicture(work, "Image_Main_Right", "frame/main_right.png");
  HeldPicture(work, "Image_Book_Left", "frame/book_left.png");
  HeldPicture(work, "Image_Book_Right", "frame/book_right.png");
  HeldPicture(work, "Image_Book_Top", "frame/book_top.png");
  HeldPicture(work, "Image_Book_Bottom", "frame/book_bottom.png");

  if (QWidget* main = Find<QWidget>("Panel_Main")) {
    for (const bool left : {true, false}) {
      vcl::TPaintBox* box = MakeStrip(main, StripName(QStringLiteral("Main"), left ? "Left" : "Right"));
      box->OnPaint = [this, box, left](QObject*) {
        book_.Enter([&] { left ? PaintBox_Main_LeftPaint(*box) : PaintBox_Main_RightPaint(*box); });
      };
    }
    main->setProperty("framedSheet", true);
    main->installEventFilter(this);
    AlignFrame(*main);
  }
  using THandler = void (TPaneChrome::*)(vcl::TPaintBox&);
  const THandler handlers[] = {&TPaneChrome::PaintBox_Book_LeftPaint, &TPaneChrome::PaintBox_Book_RightPaint,
                               &TPaneChrome::PaintBox_Book_TopPaint, &TPaneChrome::PaintBox_Book_BottomPaint};
  for (const char* name : kWebSheets) {
    const QString sheetName = QString::fromLatin1(name);
    QWidget* sheet = Find<QWidget>(("Panel_" + std::string(name)).c_str());
    if (!sheet) continue;
    for (size_t k = 0; k < 4; ++k) {
      vcl::TPaintBox* box = MakeStrip(sheet, StripName(sheetName, kSides[k]));
      box->OnPaint = [this, box, handler = handlers[k]](QObject*) { book_.Enter([&] { (this->*handler)(*box); }); };
    }
    sheet->setProperty("framedSheet", true);
    sheet->installEventFilter(this);
    AlignFrame(*sheet);
  }

  // Full screen from the homework and operation sheets, the list button beside the
  // operation sheet's and the lesson sheet's.
  QWidget* homework = Find<QWidget>("Panel_HomeWork");
  QWidget* operation = Find<QWidget>("Panel_Main_Op");
  for (QWidget* sheet : {homework, operation}) {
    if (!sheet) continue;
    TVekButton* full =
        IconButton(sheet, sheet == homework ? "VekButton_FullScreen_Homework" : "VekButton_Full_Main_OP", "max");
    full->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_FullScreenClick(); }); };
    sheet->setProperty("sheetButtons", true);
    sheet->installEventFilter(this);
  }
  // The icon of a list of lessons: back to the book list.
  TVekButton* lists[] = {IconButton(Find<QWidget>("Panel_Score_Bottom"), "Vek_List_T_1", "menu"),
                         operation ? IconButton(operation, "Vek_List_T_2", "menu") : nullptr};
  for (TVekButton* b : lists)
    if (b) b->OnClick = [this](QObject*) { book_.Enter([&] { book_.Vek_List_T_2Click(); }); };
  UpdateFullScreenButtons();
}

// The strips line the sheet's edges (the side strips between the top and bottom
// ones); what the sheet shows stands inside them.
void TPaneChrome::AlignFrame(QWidget& sheet) {
  const QString name = sheet.objectName().mid(6);  // after "Panel_"
  vcl::TPaintBox* left = Strip(sheet, StripName(name, "Left"));
  vcl::TPaintBox* right = Strip(sheet, StripName(name, "Right"));
  vcl::TPaintBox* top = Strip(sheet, StripName(name, "Top"));
  vcl::TPaintBox* bottom = Strip(sheet, StripName(name, "Bottom"));
  const int width = sheet.width(), height = sheet.height();
  const int t = Thickness(top, false), b = Thickness(bottom, false);
  const int l = Thickness(left, true), r = Thickness(right, true);
  if (top) top->setGeometry(0, 0, width, t);
  if (bottom) bottom->setGeometry(0, height - b, width, b);
  if (left) left->setGeometry(0, t, l, std::max(height - t - b, 1));
  if (right) right->setGeometry(width - r, t, r, std::max(height - t - b, 1));
  const QRect inside(l, t, std::max(width - l - r, 0), std::max(height - t - b, 0));
  if (name == QLatin1String("Main")) {
    // The book list and the strip above it fill the room between the side strips.
    int listTop = 0;
    if (auto* strip = sheet.findChild<QWidget*>(QStringLiteral("Panel_BookList_Top"), Qt::FindDirectChildrenOnly)) {
      strip->setGeometry(l, 0, inside.width(), strip->height());
      listTop = strip->height();
    }
    if (auto* list = sheet.findChild<QWidget*>(QStringLiteral("Panel_BookList"), Qt::FindDirectChildrenOnly))
      list->setGeometry(l, listTop, inside.width(), std::max(inside.height() - listTop, 0));
  } else if (auto* browser = sheet.findChild<QWidget*>(QStringLiteral("WebBrowser_%1_UI").arg(name),
                                                       Qt::FindDirectChildrenOnly)) {
    browser->setGeometry(inside);
  }
  for (QWidget* strip : {left, right, top, bottom})
    if (strip) strip->raise();
}

void TPaneChrome::PlaceSheetButtons() {
  // The lesson sheet's list button stands left of its full-screen button.
  if (auto* list = Find<QWidget>("Vek_List_T_1")) {
    list->move(list->parentWidget()->width() - 2 * list->width() - 20, 3);
    // The lesson's points and its average score read left of the two buttons,
    // whatever the bar's width.
    int right = list->x() - 8;
    for (const char* name : {"LblScore_Record", "LblScore_CurBok", "Label_CurScore"})
      if (auto* label = list->parentWidget()->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly)) {
        label->move(right - label->width(), label->y());
        right = label->x();
      }
  }
  // On the homework and operation sheets they stand at the page's top right, left of
  // its scroll bar, which runs down inside the sheet's right strip from the page's top:
  // a button reaching past the bar's left edge would lie on the bar's upper end.
  struct TSheet {
    const char* Sheet;
    const char* Right;
    const char* Bar;
    const char* Page;
    const char* Buttons[2];
  } const sheets[] = {{"Panel_HomeWork", "PaintBox_Homework_R", "VekScrollbar_HomeWork", "Panel_HomeWork_",
                       {"VekButton_FullScreen_Homework"}},
                      {"Panel_Main_Op", "PaintBox_Main_Op_R", "VekScrollbar_Main_Op", nullptr,
                       {"Vek_List_T_2", "VekButton_Full_Main_OP"}}};
  for (const TSheet& s : sheets) {
    QWidget* sheet = Find<QWidget>(s.Sheet);
    if (!sheet) continue;
    const QWidget* right = sheet->findChild<QWidget*>(QString::fromLatin1(s.Right), Qt::FindDirectChildrenOnly);
    const QWidget* bar = sheet->findChild<QWidget*>(QString::fromLatin1(s.Bar));
    const QWidget* page = s.Page ? sheet->findChild<QWidget*>(QString::fromLatin1(s.Page)) : nullptr;
    int x = sheet->width() - (right ? right->width() : 0) - (bar ? bar->width() : 0) - 4;
    for (const char* name : s.Buttons) {
      if (!name) continue;
      auto* b = sheet->findChild<QWidget*>(QString::fromLatin1(name));
      if (!b) continue;
      x -= b->width();
      b->move(x, (page ? page->y() : 0) + 4);
      b->raise();
      x -= 4;
    }
  }
}

// ---- the strips ----

// A strip given its picture's thickness by the paint lets the sheet's other strips and
// content move over.
void TPaneChrome::PaintFrameStrip(vcl::TPaintBox& box, const char* picture, bool vertical, int head, int tail) {
  const QSize before = box.size();
  if (auto* image = Find<vcl::TImage>(picture)) DrawSkinStrip(box.Canvas(), box, image->Picture(), vertical, head, tail);
  // Only a strip that took its picture's thickness moves what stands inside it; the
  // sheet's resizes line it up otherwise.
  if (QWidget* sheet = box.parentWidget(); sheet && box.size() != before) AlignFrame(*sheet);
}

void TPaneChrome::PaintBox_Main_LeftPaint(vcl::TPaintBox& box) { PaintFrameStrip(box, "Image_Main_Left", true, 400, 40); }
void TPaneChrome::PaintBox_Main_RightPaint(vcl::TPaintBox& box) { PaintFrameStrip(box, "Image_Main_Right", true, 400, 40); }
void TPaneChrome::PaintBox_Book_LeftPaint(vcl::TPaintBox& box) { PaintFrameStrip(box, "Image_Book_Left", true, 400, 40); }
void TPaneChrome::PaintBox_Book_RightPaint(vcl::TPaintBox& box) { PaintFrameStrip(box, "Image_Book_Right", true, 400, 40); }
void TPaneChrome::PaintBox_Book_TopPaint(vcl::TPaintBox& box) { PaintFrameStrip(box, "Image_Book_Top", false, 0, 0); }
void TPaneChrome::PaintBox_Book_BottomPaint(vcl::TPaintBox& box) { PaintFrameStrip(box, "Image_Book_Bottom", false, 0, 0); }

// ---- the choosers' backdrop ----

QImage TPaneChrome::TakeDimmedSnapshot() const {
  QWidget* shown = fullScreenForm_ ? fullScreenForm_.data() : book_.Window();
  if (!shown || shown->width() <= 0 || shown->height() <= 0) return {};
  const QImage image = shown->grab().toImage().convertToFormat(QImage::Format_RGB888);
  QImage black(image.size(), QImage::Format_RGB888);
  black.fill(Qt::black);
  return vizu::BlendBitmaps(black, image, 150);
}

}  // namespace bookpane
