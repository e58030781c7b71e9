#pragma once
// Modal boxes. Every modal dialog of the program runs through ExecModal, so a test can
// answer the next one: it queues an answer, the answer gets the dialog once it is on
// screen and presses a button, types into it or reads what it shows.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

namespace vcl {

// Shows the dialog modally; returns QDialog's result code.
int ExecModal(QDialog& dialog);

using TDialogAnswer = std::function<void(QDialog&)>;
// Queues an answer for the next dialog that ExecModal shows (first in, first out).
void AnswerNextDialog(TDialogAnswer answer);
size_t PendingDialogAnswers();
// Clicks the dialog's button whose caption, "&" marks left out, equals caption.
// False when there is none.
bool PressButton(QDialog& dialog, const QString& caption);

// The Chinese message box: no icon, the message in the SimSun face with the GB2312
// character set; buttons are TMsgButtons bits; the result is a TModalResult
// (mrCancel when it is closed without a button).
int MessageDlg(const std::string& text, const std::string& caption, int buttons);

// A plain one-line input box; true and value replaced when confirmed.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

}  // namespace vcl
