#pragma once
// The program's owner-drawn context menu: a borderless window with a shadow listing
// text items and separator lines ("-"); the item under the pointer is highlighted, a
// click reports it through OnItemClick and closes the window, which also closes when
// it loses activation. Items can be hidden without being removed.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "rtl/StringList.h"
#include "vcl/Controls.h"

namespace vizu {

class TFormShadow;

class TFormPopup : public QWidget {
 public:
  explicit TFormPopup(QWidget* parent = nullptr);
  ~TFormPopup() override;

  vcl::TPaintBox* PaintBoxClient;

  void SetItems(const std::vector<std::string>& items);
  void AddItem(const std::string& text);
  int ItemCount() const { return Items.Count(); }
  bool GetItemVisible(int index) const;
  void SetItemVisible(int index, bool visible);
  std::string GetItemText(int index) const;
  void SetItemText(int index, const std::string& text);
  // Lays the window out at a screen point and shows it.
  void PopupAt(QPoint point);
  void LayoutAt(QPoint point);

  // Index in the list (hidden items counted) of the item under the pointer; -1 none.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  void ItemAtY(int x, int y);

  vcl::TNotifyEvent OnItemClick;  // sender: the popup

  // Each entry: the text with every backslash doubled, a hidden one behind one more.
  rtl::TStringList Items;

 protected:
  // The width of an item's text in the list's font.
  virtual int ItemTextWidth(const std::string& text);
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void PaintBoxClientPaint();
  int itemIndex_ = -1;
  std::unique_ptr<TFormShadow> shadow_;
};

}  // namespace vizu
