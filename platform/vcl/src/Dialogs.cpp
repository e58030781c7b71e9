/*
 * Shows modal dialogs through one function that first takes a queued answer, if there is one, and
 * schedules it to run in the dialog's own loop. The message box and the input box each build a Qt
 * dialog from GBK text, pass it to ExecModal and translate the outcome for the caller. The answer
 * queue is global and guarded by a mutex.
 */
#include "vcl/Dialogs.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <mutex>

#include "rtl/Services.h"
#include "vcl/Graphics.h"
#include "vcl/QtText.h"

namespace vcl {
namespace {

std::mutex gAnswersMutex;
std::deque<TDialogAnswer> gAnswers;

}  // namespace

void AnswerNextDialog(TDialogAnswer answer) {
  std::lock_guard<std::mutex> lock(gAnswersMutex);
  gAnswers.push_back(std::move(answer));
}

size_t PendingDialogAnswers() {
  std::lock_guard<std::mutex> lock(gAnswersMutex);
  return gAnswers.size();
}

int ExecModal(QDialog& dialog) {
  TDialogAnswer answer;
  {
    std::lock_guard<std::mutex> lock(gAnswersMutex);
    // The lock ends before exec, which blocks until the dialog closes; an answer that queues
    // another one would otherwise deadlock.
    if (!gAnswers.empty()) {
      answer = std::move(gAnswers.front());
      gAnswers.pop_front();
    }
  }
  if (answer) {
    // Runs inside the dialog's own loop, once it is shown.
    QPointer<QDialog> target(&dialog);
    // A zero timer fires only once a loop runs, and exec shows the dialog before it starts one.
    QTimer::singleShot(0, &dialog, [target, answer] {
      if (target) answer(*target);
    });
  }
  return dialog.exec();
}

bool PressButton(QDialog& dialog, const QString& caption) {
  for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
    // text() returns a copy, so the button keeps its mnemonic: "&Yes" matches "Yes" and still
    // shows its underline.
    if (b->text().remove(QLatin1Char('&')) == caption) {
      b->click();
      return true;
    }
  }
  return false;
}

int MessageDlg(const std::string& text, const std::string& caption, int buttons) {
  QMessageBox box;
  // Named, as the window's controls are, for the scripts that find them by name.
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(ToQString(caption));
  // Left to detect the format, Qt would render a text that holds tags as rich text.
  box.setTextFormat(Qt::PlainText);
  box.setText(ToQString(text));
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    QFont f = label->font();
    f.setFamily(SubstituteFaceName("SimSun"));
    label->setFont(f);
  }
  // The platform's order of the buttons.
  struct TButton {
    int bit;
    QMessageBox::StandardButton standard;
    const char* name;
  };
  static constexpr TButton kButtons[] = {
      {rtl::mbYes, QMessageBox::Yes, "MessageBox_Yes"},       {rtl::mbNo, QMessageBox::No, "MessageBox_No"},
      {rtl::mbOK, QMessageBox::Ok, "MessageBox_OK"},          {rtl::mbCancel, QMessageBox::Cancel, "MessageBox_Cancel"},
      {rtl::mbAbort, QMessageBox::Abort, "MessageBox_Abort"}, {rtl::mbRetry, QMessageBox::Retry, "MessageBox_Retry"},
      {rtl::mbIgnore, QMessageBox::Ignore, "MessageBox_Ignore"}};
  bool any = false;
  for (const TButton& b : kButtons)
    if (buttons & b.bit) {
      box.addButton(b.standard)->setObjectName(QString::fromLatin1(b.name));
      any = true;
    }
  // A mask with no known bit, such as 0, still gives a box with a named button.
  if (!any) box.addButton(QMessageBox::Ok)->setObjectName(QStringLiteral("MessageBox_OK"));
  ExecModal(box);
  // The result is read from the clicked button, not from ExecModal's return value; Cancel and no
  // clicked button both end in the default.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return rtl::mrYes;
    case QMessageBox::No: return rtl::mrNo;
    case QMessageBox::Ok: return rtl::mrOk;
    case QMessageBox::Abort: return rtl::mrAbort;
    case QMessageBox::Retry: return rtl::mrRetry;
    case QMessageBox::Ignore: return rtl::mrIgnore;
    default: return rtl::mrCancel;
  }
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  QInputDialog dialog;
  dialog.setWindowTitle(ToQString(caption));
  dialog.setLabelText(ToQString(prompt));
  dialog.setTextValue(ToQString(value));
  // Named like the message box's buttons, so whoever drives the program by its map can
  // find the field to click into before typing.
  if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setObjectName(QStringLiteral("InputQuery_Edit"));
  // On cancel value stays as it was; a confirmed empty text returns true and empties it.
  if (ExecModal(dialog) != QDialog::Accepted) return false;
  value = FromQString(dialog.textValue());
  return true;
}

}  // namespace vcl
