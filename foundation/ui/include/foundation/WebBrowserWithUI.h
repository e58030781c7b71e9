#pragma once
// What the program's web panels share: the browser with its own history and the
// owner's notes about the page, reading a link's query, running a script in the
// page, saving a page, and the web message box, a modal window whose page chooses
// the result.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "web/WebBrowser.h"

namespace vcl {
class TPaintBox;
}

namespace vizu {

class TFormShadow;
class TVekImageButton;

// Kept with the forms only; nothing applies them.
struct TEnhancedWebBrowserUI {
  bool EnableScrollBars = false;
  bool EnableFlatScrollBars = false;
  bool EnableContextMenu = false;
  bool Enable3DBorder = false;
};

class TWebBrowserWithUI : public web::TWebBrowser {
 public:
  explicit TWebBrowserWithUI(QWidget* parent = nullptr);

  TEnhancedWebBrowserUI UISettings;
  std::string CurTitle;  // set and read by the owner
  std::string CurLink;
  // The owner's notes, never read by the browser itself.
  int Tag = 0;
  int32_t LoadCount = 0;
  std::string LastLocalPage;

  // The owner feeds the history from its navigation events.
  void AddHistory(const std::string& url);
  std::string GetBackUrl() const;
  std::string GetCurrentUrl() const;
  std::string GetForwardUrl() const;
  const std::vector<std::string>& History() const { return history_; }
  int HistoryIndex() const { return historyIndex_; }

 private:
  std::vector<std::string> history_;
  int historyIndex_ = -1;
};

bool WebBrowserIsBusy(const web::TWebBrowser& browser);
// The value of "?name=" or else "&name=" in url (the name's letter case ignored) up
// to the next "&"; "" when neither is there.
std::string GetUrlParam(const std::string& url, const std::string& name);
// The same, but the value runs to the end of url (it may be a link with its own query).
std::string GetUrlParamToEnd(const std::string& url, const std::string& name);
// Runs script in the page shown, when there is one; the page keeps its errors.
void ExecPageScript(web::TWebBrowser& browser, const std::string& script);
// Loads url (http or https) out of sight and saves it as one MHTML file, replacing
// fileName; true only when the file was written whole.
bool SaveWebPageAsMht(const std::string& url, const std::string& fileName);

// While the browser offers a request (web::TWebBrowser::AskingOrigin): it was asked by
// the program itself or by a page of one of the product's web origins; never by a
// local page, nor by a document whose origin cannot be named.
bool AskedByProduct(const web::TWebBrowser& browser);

// What a navigation inside a web message box asks for.
enum class TBoxAction {
  Go,       // an ordinary navigation: it goes ahead
  Nested,   // open a nested box on Target's query; its result runs in this page
  Result,   // the box ends with Text as its result
  Refused,  // an action the box does not take from this page or to that address
};
struct TBoxRequest {
  TBoxAction Action = TBoxAction::Go;
  std::string Text;
};
// The navigations a box's page makes to end its box or open a nested one.
bool IsWebMessageBoxRequest(const std::string& target);
// target is the navigation's address; fromProduct tells whether the document that
// asked is the product's (AskedByProduct). Only the product's pages may end their box
// or open a nested one, and a nested box shows only http(s) pages: a page's result is
// run as script in its opener.
TBoxRequest WebMessageBoxAction(const std::string& target, bool fromProduct);

class TFormWebMessageBox : public QDialog {
 public:
  explicit TFormWebMessageBox(QWidget* parent = nullptr);
  ~TFormWebMessageBox() override;

  std::string ResultText;
  void SetTitle(const std::string& title);

  QWidget* PanelTop = nullptr;
  vcl::TPaintBox* PaintBoxTop = nullptr;
  TVekImageButton* VekImageButtonClose = nullptr;
  TVekImageButton* VekImageButtonMax = nullptr;
  QWidget* PanelClient = nullptr;
  TWebBrowserWithUI* WebBrowserWithUI1 = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BeforeNavigate(const std::string& url, bool topLevel, bool& cancel);
  void PaintBoxTopPaint();
  void Layout();

  std::string title_;
  std::unique_ptr<TFormShadow> shadow_;
};

void ShowWebMessageBox(const std::string& url, const std::string& title, int width, int height, std::string& result);
// The box a page's link describes: "pagewidth" (300), "pageheight" (200), "title"
// and, last, "Url".
void ShowWebMessageBoxFromQuery(const std::string& query, std::string& result);

}  // namespace vizu
