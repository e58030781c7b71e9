#pragma once
// The phone-app generator's picture dialog: the eleven pictures of the app (icons,
// the two loading screens and the second one's background pieces) on five tabs,
// loaded from the program folder each time the dialog opens and replaced one by one
// from PNG files the designer chooses.
#include <QDialog>

#include <array>
#include <string>

#include "vcl/Graphics.h"

namespace vcl {
class TPaintBox;
}

namespace vizu {

class TForm_Phone : public QDialog {
 public:
  explicit TForm_Phone(QWidget* parent = nullptr);

  // Picture k in the order of PhonePictures(); empty when none was loaded.
  std::array<vcl::TBitmap, 11> Pictures;
  std::array<vcl::TPaintBox*, 11> Boxes{};

  // Loads the pictures from the program folder (the dialog's own order); a missing
  // file ends the loading and the pictures after it keep what they held.
  void FormActivate();
  // Lets the designer choose picture k's file.
  void ChoosePicture(size_t k);
  // Writes the pictures that hold something into the project folder.
  bool SavePictures(const std::string& project) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void PaintPicture(size_t k);
};

// Shows the dialog modally; true when it was closed with OK.
bool ShowPhoneForm(TForm_Phone& form);

}  // namespace vizu
