#pragma once
// The phonetic keyboard: a picture of 50 phonetic symbols that pops up above a
// compose box. A chosen key goes into a rich edit in the phonetic font, each run of
// phonetic characters kept between a "[" and a "]" in the edit's own font, so a
// transcription stays readable between its brackets in any font.
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

class QTextEdit;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TVekButton;

// The family the program's font file ViDezara.TTF installs.
inline constexpr const char* kPhoneticFontName = "STE01_01 Phonetic";

// Keys 1..50 at [0..49]: the texts typed in the phonetic font and their rectangles
// in the keyboard picture.
const std::array<std::string, 50>& PhoneticKeyTexts();
const std::array<QRect, 50>& PhoneticKeyRects();
// The 340 x 220 keyboard picture with all 50 keys.
QImage PhoneticKeyboardPicture();

class TFrame_Phonice : public QWidget {
 public:
  explicit TFrame_Phonice(QWidget* Parent = nullptr);

  vcl::TImage* Image_Phonice;
  vcl::TPaintBox* PaintBox_Active;
  TVekButton* VekButton_Exit;

  std::string HoverText;  // the key under the mouse, empty over none
  // A key's text when it is clicked; "close" when the close button is pressed and
  // again when it is clicked (owners hide the keyboard on the first).
  std::function<void(const std::string& Text)> OnSelect;

  void Image_PhoniceMouseMove(int X, int Y);
  void Image_PhoniceMouseDown() {}
  void PaintBox_ActivePaint();
  void PaintBox_ActiveClick();
  void VekButton_ExitClick();
  void VekButton_ExitMouseDown();

 private:
  void Select(const std::string& Text);
};

// Inserts Text at Position in the font FontName; the caret goes after it. Returns
// that position.
int InsertWithFont(const std::string& Text, QTextEdit& Edit, const std::string& FontName, int Position);
// A key's text into the edit at its caret (the selection replaced): inside or next
// to phonetic text it joins it, else it starts a new "[...]" group.
void InsertPhonetic(const std::string& Text, QTextEdit& Edit);

}  // namespace vizu
