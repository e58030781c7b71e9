/*
 * Asks the user for one line of text in a modal dialog with an OK and a Cancel button. The dialog
 * is built anew for each call and laid out from the top down: the wrapped prompt sets where the
 * edit box goes, that sets the button row, and that the form's height. Sizes scale with the form's
 * font, so the font has to be set before anything is measured.
 */
#include "foundation/ChiInputQuery.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "foundation/GbCharSet.h"
#include "vcl/Dialogs.h"
#include "vcl/Graphics.h"
#include "vcl/QtText.h"

namespace vizu {
namespace {

// Rounds to the nearest whole number, where integer division would cut off: 50 units at a letter
// width of 7 give 87.5, so 88.
int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>(std::lround(double(value) * numerator / denominator));
}

}  // namespace

bool ChiInputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  QDialog form(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  vcl::TFont font;
  font.Name = "SimSun";
  font.Charset = vcl::GB2312_CHARSET;
  form.setFont(font.ToQFont());

  // Dialog units of the form's face: a horizontal unit is a quarter of the average
  // letter width, a vertical one an eighth of the character height.
  QFontMetrics metrics(form.font());
  int w = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
  int h = metrics.height();
  auto X = [w](int units) { return MulDiv(units, w, 4); };
  auto Y = [h](int units) { return MulDiv(units, h, 8); };

  std::u16string wide = GbToUnicode(caption);
  QString title(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
  // The title is set only if the caption survives the trip to Unicode and back unchanged;
  // otherwise the form gets no title from here.
  if (vcl::FromQString(title) == caption) form.setWindowTitle(title);

  auto* label = new QLabel(vcl::ToQString(prompt), &form);
  label->setObjectName(QStringLiteral("Prompt"));
  label->setWordWrap(true);
  // The height of 100000 only leaves room for wrapping; the returned rectangle has the size the
  // text really takes.
  QRect textBox = metrics.boundingRect(QRect(0, 0, X(164), 100000), Qt::TextWordWrap, label->text());
  label->setGeometry(X(8), Y(8), textBox.width(), textBox.height());

  auto* edit = new QLineEdit(&form);
  edit->setObjectName(QStringLiteral("Edit"));
  edit->setMaxLength(255);
  edit->setText(vcl::ToQString(value));
  edit->selectAll();
  // QRect's bottom() is the last row inside, hence the + 1 before the gap of 5.
  edit->setGeometry(label->x(), label->geometry().bottom() + 1 + 5, X(164), edit->sizeHint().height());

  int buttonTop = edit->geometry().bottom() + 1 + 15;
  auto* ok = new QPushButton(QStringLiteral("OK"), &form);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  ok->setGeometry(X(38), buttonTop, X(50), Y(14));
  QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &form);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  // Without this, Enter would press Cancel while it has the focus, instead of OK.
  cancel->setAutoDefault(false);
  cancel->setGeometry(X(92), buttonTop, X(50), Y(14));
  QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);  // Escape rejects too

  form.setFixedSize(X(180), buttonTop + Y(14) + 13);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
  }
  edit->setFocus();

  if (vcl::ExecModal(form) != QDialog::Accepted) return false;
  // Reached only on OK, so a cancelled dialog leaves the caller's value as it was.
  value = vcl::FromQString(edit->text());
  return true;
}

}  // namespace vizu
