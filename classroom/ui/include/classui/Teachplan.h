#pragma once
// The teaching plan panel: the classroom's resources page, docked at the left of the
// book area, from which the teacher picks a page or a book to show. The page speaks
// to the panel by navigating to addresses that carry "WorkAction"; only the
// product's own pages are heard.
#include <cstdint>
#include <string>

#include "classui/SubPanel.h"

namespace vizu {

class TVekImageButton;
class TWebBrowserWithUI;

// What one navigation of the resources page asks of the panel.
struct TTeachplanRequest {
  enum TKind { Go, MessageBox, Result, ResultBook } Kind = Go;
  std::string ResultUrl;
  int32_t ListId = 0, ContentId = 0;
  std::string ListName, ContentName;
};
TTeachplanRequest TeachplanRequest(const std::string& Url);

class TFormTeachplan : public TFormSubPanel {
 public:
  explicit TFormTeachplan(QWidget* AnchorPanel);
  ~TFormTeachplan() override;

  vcl::TPaintBox* PaintBoxRight;
  TVekImageButton* VekImageButtonHide;
  QWidget* PanelClient;
  TWebBrowserWithUI* WebBrowserWithUIClient;

  int32_t RoomId = 0;
  vcl::TNotifyEvent OnResult;  // read ResultUrl, or ListId, ContentId, ListName, ContentName
  std::string ResultUrl;
  int32_t ListId = 0;
  int32_t ContentId = 0;
  std::string ListName, ContentName;

  // Shows the plan of that classroom, or hides it when it shows.
  void ToggleForRoom(int32_t RoomId);
  // The classroom's resources page on the client site.
  std::string ResourcesUrl() const;

  void FormShow();
  void PaintBoxRightPaint();
  void VekImageButtonHideClick();
  void WebBrowserWithUIClientBeforeNavigate2(const std::string& Url, bool& Cancel);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace vizu
