#pragma once
// The classroom's side panels: borderless, always-on-top, translucent windows laid
// over one side of a panel of the classroom (their anchor) instead of inside it, so
// they float over the browser and video controls there. Each keeps to its side of
// the anchor and shows only while its owner wants it and the anchor is on screen.
#include <QWidget>
#include <cstdint>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace vizu {

enum TDockSide : uint8_t { dsTop = 1, dsBottom = 2, dsLeft = 3, dsRight = 4, dsFill = 5 };

// The side panels' see-through colour (RGB 175, 175, 175) and their opacity.
constexpr vcl::TColor kSubPanelKeyColour = 11513775;
constexpr int kSubPanelAlpha = 230;
// The hide button on the panel's inner edge.
constexpr int kSubPanelHideWidth = 15, kSubPanelHideHeight = 80;

class TVekImageButton;

class TFormSubPanel : public QWidget {
 public:
  // The anchor owns the panel, which goes with it. Track has no effect; the teaching
  // plan is made with it, the users panel without.
  TFormSubPanel(QWidget* AnchorPanel, bool Track);
  ~TFormSubPanel() override;

  QWidget* AnchorPanel = nullptr;
  QWidget* HostForm = nullptr;  // the anchor's window
  bool Wanted = false;
  int32_t MarginLeft = 0, MarginRight = 0, MarginTop = 0, MarginBottom = 0;
  int32_t DockSize = 0;  // width docked left or right, height docked top or bottom
  uint8_t DockSide = 0;  // TDockSide; any other value a 2-pixel placeholder

  void SetWanted(bool On);
  // Shows the panel exactly while it is wanted and its anchor is on screen; the
  // owner calls it whenever the anchor may have appeared or gone.
  void UpdateVisibility();
  bool IsAnchorShowing() const;
  void SetTopMargin(int32_t Margin);
  void SetDock(uint8_t Side, int32_t Size);
  // Lays the panel on its side of the anchor; the owner calls it after its window
  // moved or changed size.
  void UpdatePosition();

 protected:
  // The hide button's faces: Arrow shows the way the panel goes.
  static void GiveHideFaces(TVekImageButton& Button, const char* Arrow);
  // What the box shows in the see-through colour lets the desktop through, except
  // where the given controls lie over it.
  void KeyOut(vcl::TPaintBox& Box, std::initializer_list<const QWidget*> Kept);
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace vizu
