#pragma once
// The frame that hosts one vector whiteboard: the drawing surface, the tool bar with
// the eight tools and the style buttons, the hidden box typing goes into, and a 50 ms
// timer that hands the board's commands to the host and applies received ones. The
// host decides where the commands go.
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "classui/BlackBoardTool.h"
#include "rtl/Timer.h"
#include "vcl/Controls.h"

namespace vizu {

class TFrame_BlackBoard : public QWidget {
 public:
  explicit TFrame_BlackBoard(QWidget* Parent = nullptr);
  ~TFrame_BlackBoard() override;

  static constexpr int kToolBarHeight = 29;

  vcl::TPaintBox* PaintBox1;
  QWidget* ToolBar1;
  QLineEdit* Edit1;
  rtl::TTimer Timer1;
  // The eight tools, tags 1 to 8 (ToolButton1..7 and ToolButton11).
  std::array<QToolButton*, 8> ToolButtons{};
  QToolButton *ToolButton8, *ToolButton10, *ToolButton12, *ToolButton13, *ToolButton14;
  QMenu* PopupMenu1;
  QAction *N1, *N2;
  QMenu* PopupMenu2;
  QMenu *N3, *N4;
  QAction* N5;
  std::array<QAction*, 4> N_Style{};  // by tag: 0 regular, 1 bold, 2 italic, 3 bold italic
  std::array<QAction*, 7> N_Size{};   // 8, 10, 12, 14, 18, 24, 36

  std::unique_ptr<TBlackBoard_Tool> Tool;  // made on the first paint
  int32_t CurrentTool = 0;
  bool Editable = true;
  // The command text the board made: 48 hexadecimal digits per command.
  std::function<void(const std::string& Text)> OnCommands;

  void ReceiveCommands(const std::string& Text);
  void SetEditable(bool Flag);

  void PaintBox1Paint();
  void ToolButton_Click(QToolButton* Button);
  void PaintBox1MouseDown(int X, int Y);
  void PaintBox1MouseMove(int X, int Y);
  void PaintBox1MouseUp(int X, int Y);
  void Timer1Timer();
  void ToolButton8Click();
  void ToolButton10Click();
  void ToolButton12Click();
  void ToolButton13Click();
  void N2Click();
  void N5Click();
  void PopupMenu2Popup();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void EnsureTool();
  void Layout();
  void Repaint() { PaintBox1->update(); }
};

}  // namespace vizu
