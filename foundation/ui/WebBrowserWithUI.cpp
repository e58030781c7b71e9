/*
 * Browser support for the program: a visited-address list, readers for address parameters, saving
 * a page to one file, and a modal box that shows a web page and returns a text. Pages talk to the
 * program by navigating to addresses with a WorkAction parameter. The box looks at a navigation
 * before it happens and lets it through, refuses it, takes it as the box's result, or opens a
 * second box whose result is run as script in the first. Closing and nesting are put off to the
 * event loop, outside the browser's callback.
 */
#include "foundation/WebBrowserWithUI.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "foundation/FormShadow.h"
#include "foundation/ProductSites.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "vcl/Dialogs.h"
#include "vcl/Graphics.h"
#include "vcl/WindowColor.h"

namespace vizu {

namespace {

constexpr vcl::TColor kBoxColor = 15527148;
constexpr vcl::TColor kTitleColor = 14997973;
constexpr int kTopHeight = 41;
// How long a page may take to load and to save before SaveWebPageAsMht gives up.
constexpr int kSaveWaitMs = 60000;

bool IsHttp(const std::string& url) { return rtl::StartsText("http://", url) || rtl::StartsText("https://", url); }

// Index of the parameter's value, or npos. The name must follow ? or &, so "url" is not found
// inside "myurl=". In "a?x=1&Url=b" the match is at 5, and 5 + 1 + 4 gives 10, the b. The index
// comes from the lower-cased copy but is used on the original, so lower-casing must not change the
// length.
size_t FindParam(const std::string& url, const std::string& name) {
  const std::string lower = rtl::LowerCase(url), key = rtl::LowerCase(name) + "=";
  size_t at = lower.find("?" + key);
  if (at == std::string::npos) at = lower.find("&" + key);
  return at == std::string::npos ? std::string::npos : at + 1 + key.size();
}

// Runs the loop until done holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Short nested loops of 20 ms let browser events arrive, and done is tested between them.
    // Other events of the program run here too, so callers must expect its state to change during
    // the wait.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace

// ---- the browser's own history ----

TWebBrowserWithUI::TWebBrowserWithUI(QWidget* parent) : web::TWebBrowser(parent) {}

// A known address, compared without regard to case, only moves the index to it and keeps the list.
// A new one drops what lay ahead: with A, B, C and the index on B, adding D leaves A, B, D with
// the index on D, while adding A just moves back to A.
void TWebBrowserWithUI::AddHistory(const std::string& url) {
  if (rtl::LowerCase(url) == "about:blank") return;
  const std::string lower = rtl::LowerCase(url);
  for (size_t i = 0; i < history_.size(); ++i)
    if (rtl::LowerCase(history_[i]) == lower) {
      historyIndex_ = static_cast<int>(i);
      return;
    }
  // An index of -1, meaning no current entry, makes this an empty list before the first address is
  // added.
  history_.resize(static_cast<size_t>(historyIndex_ + 1));
  history_.push_back(url);
  historyIndex_ = static_cast<int>(history_.size()) - 1;
}

// Only looks up the address; the index moves in AddHistory. Empty when there is nothing before the
// current entry.
std::string TWebBrowserWithUI::GetBackUrl() const {
  return historyIndex_ >= 1 ? history_[static_cast<size_t>(historyIndex_ - 1)] : "";
}

std::string TWebBrowserWithUI::GetCurrentUrl() const {
  return historyIndex_ >= 0 ? history_[static_cast<size_t>(historyIndex_)] : "";
}

std::string TWebBrowserWithUI::GetForwardUrl() const {
  const size_t next = static_cast<size_t>(historyIndex_ + 1);
  return next < history_.size() ? history_[next] : "";
}

// ---- routines ----

bool WebBrowserIsBusy(const web::TWebBrowser& browser) { return browser.Busy(); }

// The value as it stands in the address, up to the next &, with no percent-decoding. A missing
// parameter and an empty value both give an empty string.
std::string GetUrlParam(const std::string& url, const std::string& name) {
  const size_t at = FindParam(url, name);
  if (at == std::string::npos) return "";
  const size_t end = url.find('&', at);
  return url.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// For a value that is itself an address with parameters. From "?Url=p?a=1&b=2" this returns
// "p?a=1&b=2", where GetUrlParam would stop at "p?a=1". Such a parameter therefore has to come
// last.
std::string GetUrlParamToEnd(const std::string& url, const std::string& name) {
  const size_t at = FindParam(url, name);
  return at == std::string::npos ? "" : url.substr(at);
}

void ExecPageScript(web::TWebBrowser& browser, const std::string& script) {
  if (browser.HasDocument()) browser.RunScript(script);
}

// Blocks the caller while events go on running. Loading and saving each have their own limit, so
// the whole call can take up to two minutes.
bool SaveWebPageAsMht(const std::string& url, const std::string& fileName) {
  if (!IsHttp(url)) {
    rtl::Log("SaveWebPageAsMht: not a web address: " + url);
    return false;
  }
  std::error_code ec;
  // An old file of this name would satisfy the existence and size checks at the end even if
  // nothing new was written.
  std::filesystem::remove(rtl::OsPath(fileName), ec);
  web::TWebBrowser browser;  // never shown
  int loaded = -1;           // -1 waiting, 0 failed, 1 loaded
  browser.OnNavigateError = [&](const std::string&, int) { loaded = 0; };
  browser.OnDocumentComplete = [&](const std::string&) {
    // Only a page still waited for can become loaded, so a completion that follows an error does
    // not turn the failure into success.
    if (loaded < 0) loaded = 1;
  };
  browser.Navigate(url);
  if (!WaitUntil([&] { return loaded >= 0; }, kSaveWaitMs) || loaded == 0) {
    rtl::Log("SaveWebPageAsMht: the page did not load: " + url + " Err");
    return false;
  }
  int saved = -1;
  browser.SaveMht(fileName, [&](bool ok) { saved = ok ? 1 : 0; });
  // The reported success is not enough: the file must also exist and hold at least one byte.
  if (!WaitUntil([&] { return saved >= 0; }, kSaveWaitMs) || saved == 0 || !rtl::FileExists(fileName) ||
      rtl::FileSize(fileName) <= 0) {
    rtl::Log("SaveWebPageAsMht: nothing saved to " + fileName + " Err");
    return false;
  }
  return true;
}

bool AskedByProduct(const web::TWebBrowser& browser) {
  const std::string& origin = browser.AskingOrigin();
  // A local page is never the product's: any page may be saved, or laid, on the disk.
  return origin.empty() || IsProductOrigin(origin);
}

// The parameter's name is matched in any case, but its two values only exactly as written here.
bool IsWebMessageBoxRequest(const std::string& target) {
  const std::string action = GetUrlParam(target, "WorkAction");
  return action == "frame_box" || action == "result";
}

// Sorts a navigation without acting on it. An ordinary address passes whoever asked for it; the
// origin matters only for requests to the program. A nested box also needs an http or https page
// in Url, while the text of a result is passed on as it is.
TBoxRequest WebMessageBoxAction(const std::string& target, bool fromProduct) {
  if (!IsWebMessageBoxRequest(target)) return {TBoxAction::Go, ""};
  const std::string action = GetUrlParam(target, "WorkAction");
  if (!fromProduct) return {TBoxAction::Refused, ""};
  if (action == "result") return {TBoxAction::Result, GetUrlParamToEnd(target, "Url")};
  if (!IsHttp(GetUrlParamToEnd(target, "Url"))) return {TBoxAction::Refused, ""};
  return {TBoxAction::Nested, target};
}

// ---- the web message box ----

TFormWebMessageBox::TFormWebMessageBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FormWebMessageBox"));
  vcl::SetWindowColor(this, kBoxColor);
  PanelTop = new QWidget(this);
  vcl::SetWindowColor(PanelTop, kBoxColor);
  PaintBoxTop = new vcl::TPaintBox(PanelTop);
  PaintBoxTop->Color = kTitleColor;
  PaintBoxTop->OnPaint = [this](QObject*) { PaintBoxTopPaint(); };
  PaintBoxTop->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    // The title drags the box.
    if (button == Qt::LeftButton && !isMaximized())
      if (QWindow* window = windowHandle()) window->startSystemMove();
  };
  VekImageButtonClose = new TVekImageButton(PanelTop);
  VekImageButtonClose->setObjectName(QStringLiteral("VekImageButtonClose"));
  LoadVekImageButtonFaces(*VekImageButtonClose, "dialog_close");
  VekImageButtonClose->OnClick = [this](QObject*) { close(); };
  VekImageButtonMax = new TVekImageButton(PanelTop);
  VekImageButtonMax->hide();
  VekImageButtonMax->OnClick = [this](QObject*) { isMaximized() ? showNormal() : showMaximized(); };
  PanelClient = new QWidget(this);
  WebBrowserWithUI1 = new TWebBrowserWithUI(PanelClient);
  WebBrowserWithUI1->AsksTheProgram = IsWebMessageBoxRequest;
  WebBrowserWithUI1->OnBeforeNavigate = [this](const std::string& url, bool topLevel, bool& cancel) {
    BeforeNavigate(url, topLevel, cancel);
  };
  WebBrowserWithUI1->OnTitleChange = [this](const std::string& title) { WebBrowserWithUI1->CurTitle = title; };
  shadow_ = MakeWindowShadow(this);
}

// The shadow was made for this window, so it is released while the dialog is still whole.
TFormWebMessageBox::~TFormWebMessageBox() { shadow_.reset(); }

void TFormWebMessageBox::SetTitle(const std::string& title) {
  title_ = title;
  PaintBoxTop->update();
}

// Places the parts by hand. The title bar is one pixel shorter than its panel, and the client area
// leaves one pixel free at the left, right and bottom. A 300 by 200 box gets a client area of 298
// by 158, and the browser, two pixels larger on every side, 302 by 162. Very small boxes stop at
// size zero.
void TFormWebMessageBox::Layout() {
  PanelTop->setGeometry(0, 0, width(), kTopHeight);
  PaintBoxTop->setGeometry(0, 0, width(), kTopHeight - 1);
  VekImageButtonClose->move(width() - VekImageButtonClose->width(), 0);
  VekImageButtonMax->move(VekImageButtonClose->x() - VekImageButtonMax->width(), 0);
  PanelClient->setGeometry(1, kTopHeight, std::max(width() - 2, 0), std::max(height() - kTopHeight - 1, 0));
  // The browser's own border stays outside the panel.
  WebBrowserWithUI1->setGeometry(-2, -2, PanelClient->width() + 4, PanelClient->height() + 4);
}

void TFormWebMessageBox::resizeEvent(QResizeEvent*) {
  Layout();
  shadow_->UpdateFormRegion();
}

void TFormWebMessageBox::PaintBoxTopPaint() {
  vcl::TCanvas& c = PaintBoxTop->Canvas();
  c.Brush.Color = kTitleColor;
  c.Brush.Style = vcl::bsSolid;
  c.FillRect(vcl::Rect(0, 0, PaintBoxTop->width(), PaintBoxTop->height()));
  c.Brush.Style = vcl::bsClear;
  c.Font.Name = "Microsoft YaHei UI";
  c.Font.SetSize(9);
  c.Font.Color = vcl::clBlack;
  c.TextOut(10, 10, title_);
}

void TFormWebMessageBox::BeforeNavigate(const std::string& url, bool topLevel, bool& cancel) {
  const TBoxRequest request = WebMessageBoxAction(url, AskedByProduct(*WebBrowserWithUI1));
  switch (request.Action) {
    case TBoxAction::Go:
      // Frames inside the page navigate too, and they must not replace the address of the page
      // itself.
      if (topLevel) WebBrowserWithUI1->CurLink = url;
      return;
    case TBoxAction::Refused:
      rtl::Log("Web message box: refused " + url);
      cancel = true;
      return;
    case TBoxAction::Result:
      cancel = true;
      // Stored before the close is queued, since ShowWebMessageBox reads it as soon as the modal
      // run ends.
      ResultText = request.Text;
      // Not inside the engine's own call.
      QTimer::singleShot(0, this, [this] { close(); });
      return;
    case TBoxAction::Nested:
      cancel = true;
      // The query is copied into the callback because request is gone by the time it runs. With
      // this box as the timer's context, the call is dropped if the box is destroyed first.
      QTimer::singleShot(0, this, [this, query = request.Text] {
        std::string result;
        // Returns only when the inner box has closed. Its result then runs as script in this box's
        // page.
        ShowWebMessageBoxFromQuery(query, result);
        ExecPageScript(*WebBrowserWithUI1, result);
      });
      return;
  }
}

// Runs the box modally and hands back its text. Only a result request from the page fills
// ResultText, so closing with the title button leaves result empty.
void ShowWebMessageBox(const std::string& url, const std::string& title, int width, int height, std::string& result) {
  TFormWebMessageBox box;
  box.resize(width, height);
  box.ResultText.clear();
  box.SetTitle(title);
  box.WebBrowserWithUI1->Navigate(url);
  box.setWindowState(Qt::WindowNoState);
  vcl::ExecModal(box);
  result = box.ResultText;
}

void ShowWebMessageBoxFromQuery(const std::string& query, std::string& result) {
  // Url runs to the end of the query, so the size and title belong before it; placed after it they
  // would still be read, but would also become part of the page's address.
  const std::string url = GetUrlParamToEnd(query, "Url");
  // A missing size or one that is not a number falls back to 300 by 200.
  const int width = rtl::StrToIntDef(GetUrlParam(query, "pagewidth"), 300);
  const int height = rtl::StrToIntDef(GetUrlParam(query, "pageheight"), 200);
  ShowWebMessageBox(url, GetUrlParam(query, "title"), width, height, result);
}

}  // namespace vizu
