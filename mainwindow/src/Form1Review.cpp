// The review list's hidden trigger: a Ctrl double click on the small picture of the
// title bar hands over to the review dialog, which says by its button's Tag whether
// a file was taken in.
#include <QGuiApplication>

#include "book/SelectReviewBok.h"
#include "foundation/VekButton.h"
#include "mainwindow/Form1.h"
#include "vcl/Controls.h"

namespace vizu {

void TForm1::InitReview() {
  PBCheat->OnDblClick = [this](QObject*) { PBCheatMouseDown(true, QGuiApplication::keyboardModifiers()); };
}

void TForm1::PBCheatMouseDown(bool doubleClick, Qt::KeyboardModifiers shift) {
  if (!doubleClick || !(shift & Qt::ControlModifier) || !SelectReviewBok) return;
  TVekButton* add = SelectReviewBok->VekAdd;
  add->Tag = 1;
  add->Click();
  if (add->Tag != 1) ShowBookList();
}

}  // namespace vizu
