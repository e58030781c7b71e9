#pragma once
// The program's own message box: a white borderless box with rounded corners and a
// shadow, a grey title bar with a close button, centred text lines (the fields of the
// text split at ";") and a centred row of rounded coloured buttons.
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

class QWidget;

namespace vizu {

class TFormShadow;
class TVekImageButton;

// Kind 0 or 2: the button Enter and Space choose; 3 or 4: the button any other way
// of closing chooses; 1: neither. The last button of a kind wins.
struct TDialogButtonInfo {
  vcl::TColor BackColor = vcl::clWhite;
  vcl::TColor FontColor = vcl::clBlack;
  uint8_t Kind = 1;
  std::string Caption;  // GBK
};

TDialogButtonInfo MakeDialogButton(const std::string& caption, vcl::TColor backColor, vcl::TColor fontColor,
                                   uint8_t kind);

// Shows the box modally; the index of the chosen button, or -1 when the way it was
// closed has no button of the needed kind.
int ShowDialogBox(const std::string& title, const std::string& text, const std::vector<TDialogButtonInfo>& buttons);

class TFormDialogBox : public QDialog {
 public:
  explicit TFormDialogBox(QWidget* parent = nullptr);
  ~TFormDialogBox() override;

  QWidget* Panel_Top;
  vcl::TPaintBox* PaintBox_Top;
  TVekImageButton* VekImageButtonClose;
  vcl::TPaintBox* PaintBox_Client;
  QWidget* Panel_Bottom;

  void SetTextAndSize(const std::string& title, const std::string& text, int count);
  void ShowButtons(const std::vector<TDialogButtonInfo>& buttons);
  void SetButtonFace(int index, const TDialogButtonInfo& info);

  int Result = -1;
  int CancelIndex = -1;
  int DefaultIndex = -1;
  const std::vector<TVekImageButton*>& Buttons() const { return buttons_; }
  TFormShadow* Shadow() const { return shadow_.get(); }

  void reject() override;  // every way of closing ends here

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Layout();
  void PaintBox_TopPaint();
  void PaintBox_ClientPaint();
  void TitleMouseDown();
  void ButtonClick(QObject* sender);
  std::vector<std::string> Lines() const;

  std::string title_, text_;
  std::vector<TVekImageButton*> buttons_;
  std::unique_ptr<TFormShadow> shadow_;
};

// The one dialog box of the program, made on first use.
TFormDialogBox& FormDialogBox();

}  // namespace vizu
