// The search box in the title bar.
#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "foundation/VekButton.h"
#include "mainwindow/BookShelf.h"
#include "mainwindow/Form1.h"
#include "mainwindow/WindowChrome.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

void TForm1::InitTitleSearch() {
  // The box covers the user-name box and the head buttons' box, which draw nothing of
  // their own, and ends short of the log-in icon.
  const QRect under = Chrome().PbUserName->geometry().united(Chrome().PaintBox_Head_Buttons->geometry());
  // Round at its ends: the bar's own white shows beside them, not the boxes' grey.
  for (vcl::TPaintBox* box : {Chrome().PbUserName, Chrome().PaintBox_Head_Buttons}) box->Color = vcl::clWhite;
  Edit_Search->setParent(Chrome().Panel_Top);
  Edit_Search->setGeometry(under);
  Edit_Search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #dfe3e8; border-radius: 16px; "
                                            "padding: 0 6px 0 10px; background: #f5f7f9; color: #333; }"
                                            "QLineEdit:focus { border-color: #19b58a; background: #fff; }"));
  Edit_Search->setPlaceholderText(vcl::ToQString(rtl::Gbk("请输入关键词")));
  Edit_Search->show();
  Edit_Search->raise();
  // A magnifier at its end searches, as Enter does; the box is the search button.
  QPixmap glass(16, 16);
  glass.fill(Qt::transparent);
  {
    QPainter p(&glass);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(136, 144, 153), 1.6));
    p.drawEllipse(QRectF(2, 2, 9, 9));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
  }
  QAction* search = Edit_Search->addAction(QIcon(glass), QLineEdit::TrailingPosition);
  search->setObjectName(QStringLiteral("Action_Search"));
  QObject::connect(search, &QAction::triggered, [this] { Shelf().VekButton_SearchClick(); });
  QObject::connect(Edit_Search, &QLineEdit::returnPressed, [this] { Shelf().VekButton_SearchClick(); });
  Shelf().VekButton_Search->hide();
}

}  // namespace vizu
