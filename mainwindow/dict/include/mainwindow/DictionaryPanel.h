#pragma once
// The dictionary panel's look-up: a word from a lesson's text shows its explanation,
// drawn from the scrambled dictionary text file, or the near words to choose from
// when the word is not there.
//
// Owns: the controls inside the panel under its caption, the explanation's scroll and
// the handlers of the panel's arrows and near-word list.
// Needs: the panel itself (its frame, caption, close button and dragging are the
// window's) and the work area it is placed in; the program's dictionary and study
// record, which the look-up reads and writes.
#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QListWidget;
class QWidget;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TPaintBoxPane;

class TDictionaryPanel {
 public:
  TDictionaryPanel(QWidget& panel, const QWidget& workArea);
  ~TDictionaryPanel();
  TDictionaryPanel(const TDictionaryPanel&) = delete;
  TDictionaryPanel& operator=(const TDictionaryPanel&) = delete;

  // Inside Panel_Dict, under its caption.
  QLabel* LabelDict = nullptr;             // the word shown, or the near words' title
  vcl::TPaintBox* PaintBoxDict = nullptr;  // the explanation
  QListWidget* ListBoxDict = nullptr;      // the near words of a word not found
  vcl::TImage* ImageUp = nullptr;          // shown while text lies above, or below
  vcl::TImage* ImageDown = nullptr;
  int32_t DictScrollY = 0;                 // 0 or negative
  // The page a link showed in the panel, which gives way to a word; none until the
  // window's web panels are made.
  QWidget* LinkedPage = nullptr;

  // Looks the word up and shows the panel 8 pixels right of and below (x, y) of the
  // work area, pulled left so that it ends at the window's right edge.
  void ShowDictionaryWord(const std::string& word, int x, int y);
  void DisplayExplain(bool Near);
  void DisplayDict();
  void PaintBoxDictPaint();
  void ImageUpClick();
  void ImageDownClick();
  void ListBoxDictClick();

 private:
  QWidget& Panel_Dict;
  const QWidget& workArea_;
  std::shared_ptr<TPaintBoxPane> dictPane_;
};

}  // namespace vizu
