/*
 * Builds a frameless dialog of 689 by 476 in code, with a picture, a paint strip across the top
 * and four exercise check boxes, and gives it a new book record.
 */
#include "mainwindow/BookSetup.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>

#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/QtText.h"

namespace vizu {

TForm_Book_Setup::TForm_Book_Setup(QWidget* parent) : vcl::TForm(parent) {
  setObjectName(QStringLiteral("Form_Book_Setup"));
  setWindowFlag(Qt::FramelessWindowHint);
  SetClientSize(689, 476);
  // The size must be set first, as rect() supplies half of it. On a screen 1920 wide from 0, 959 -
  // 344 puts the left edge at 615.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, 689, 476);
  Image_LogIn = new vcl::TImage(Panel1);
  Image_LogIn->setGeometry(0, 0, 689, 476);
  PaintBox1 = new vcl::TPaintBox(Panel1);
  PaintBox1->setGeometry(0, 0, 689, 60);
  const char* const captions[] = {"句子跟读", "听写填空", "听辨句子", "拼句练习"};
  QCheckBox** boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4};
  // Captions and boxes pair by index, so both arrays must keep one order; the tops are 100, 150,
  // 200 and 250.
  for (int k = 0; k < 4; ++k) {
    *boxes[k] = new QCheckBox(vcl::ToQString(rtl::Gbk(captions[k])), Panel1);
    (*boxes[k])->setObjectName(QStringLiteral("CheckBox%1").arg(k + 1));
    (*boxes[k])->setGeometry(80, 100 + 50 * k, 200, 24);
  }
  FormCreate();
}

void TForm_Book_Setup::FormCreate() { BookInfo = std::make_unique<TMIVO_Book_Info_Class>(); }

}  // namespace vizu
