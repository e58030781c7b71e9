#pragma once
// The review list: a book file or an MP3 recording from anywhere on disk joins the
// lessons the program knows, outside the book library. The form is never shown; the
// main window clicks its button from code with the button's Tag at 1 and reads the
// outcome there: 0 when a file was taken in.
#include <QWidget>
#include <string>

namespace vizu {

class TVekButton;

// Asks the learner for a file to open; the program's default is the desktop's file
// dialog, a test installs its own (rtl::TInstallScope).
class IOpenFileDialog {
 public:
  virtual ~IOpenFileDialog() = default;
  // filter: "description|pattern|description|pattern...". False when the learner cancels.
  virtual bool Execute(const std::string& filter, std::string& fileName) = 0;
  static IOpenFileDialog& Default();
};

class TSelectReviewBok : public QWidget {
 public:
  explicit TSelectReviewBok(QWidget* parent = nullptr);

  TVekButton* VekAdd;

  void Button1Click(TVekButton* Sender);
};

}  // namespace vizu
