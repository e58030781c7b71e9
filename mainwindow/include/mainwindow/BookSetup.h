#pragma once
// The borderless dialog for choosing which drill types a book offers. It is made at
// start and kept for the program's life; nothing shows it or reads its choices yet.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "vcl/Forms.h"

class QCheckBox;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

// A text and a table of 1000 records of 16 bytes; nothing fills or reads them yet.
class TMIVO_Book_Info_Class {
 public:
  TMIVO_Book_Info_Class() = default;
  std::string Text;
  std::array<std::array<uint8_t, 16>, 1000> Records{};
};

class TForm_Book_Setup : public vcl::TForm {
 public:
  explicit TForm_Book_Setup(QWidget* parent = nullptr);

  vcl::TImage* Image_LogIn = nullptr;
  QWidget* Panel1 = nullptr;
  vcl::TPaintBox* PaintBox1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;  // "句子跟读"
  QCheckBox* CheckBox2 = nullptr;  // "听写填空"
  QCheckBox* CheckBox3 = nullptr;  // "听辨句子"
  QCheckBox* CheckBox4 = nullptr;  // "拼句练习"
  std::unique_ptr<TMIVO_Book_Info_Class> BookInfo;

  void FormCreate();
};

}  // namespace vizu
