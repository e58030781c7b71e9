/*
 * Shows a room's resource page in a browser inside a sub panel, with a narrow strip at the right
 * that holds the hide button. The page talks back through its own navigations: an address with a
 * WorkAction parameter is parsed by TeachplanRequest and cancelled as a navigation once it is
 * recognised. It then either opens a message box, whose result is run as script in the page, or
 * fills the result fields, hides the panel and calls OnResult. ToggleForRoom starts the cycle,
 * since showing the panel loads the page.
 */
#include "classui/Teachplan.h"

#include <QShowEvent>
#include <QTimer>

#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "rtl/Log.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {


}  // namespace

// An unknown or absent WorkAction leaves Kind as constructed. Ids that are missing or not numeric
// become 0.
TTeachplanRequest TeachplanRequest(const std::string& Url) {
  TTeachplanRequest request;
  const std::string action = GetUrlParam(Url, "WorkAction");
  if (action == "frame_box") {
    request.Kind = TTeachplanRequest::MessageBox;
  } else if (action == "result") {
    request.Kind = TTeachplanRequest::Result;
    request.ResultUrl = GetUrlParamToEnd(Url, "Url");
  } else if (action == "resultbook") {
    request.Kind = TTeachplanRequest::ResultBook;
    request.ListId = rtl::StrToIntDef(GetUrlParam(Url, "listid"), 0);
    request.ContentId = rtl::StrToIntDef(GetUrlParam(Url, "contentid"), 0);
    request.ListName = GetUrlParam(Url, "listname");
    request.ContentName = GetUrlParam(Url, "contentname");
  }
  return request;
}

TFormTeachplan::TFormTeachplan(QWidget* AnchorPanel) : TFormSubPanel(AnchorPanel, true) {
  setObjectName(QStringLiteral("FormTeachplan"));
  // The panel is still hidden, so Qt holds the resize event back until it is shown; by then the
  // children that resizeEvent moves exist.
  resize(260, 449);
  PanelClient = new QWidget(this);
  WebBrowserWithUIClient = new TWebBrowserWithUI(PanelClient);
  WebBrowserWithUIClient->UISettings = TEnhancedWebBrowserUI{};
  PaintBoxRight = new vcl::TPaintBox(this);
  PaintBoxRight->Color = kSubPanelKeyColour;
  PaintBoxRight->OnPaint = [this](QObject*) { PaintBoxRightPaint(); };
  VekImageButtonHide = new TVekImageButton(this);
  GiveHideFaces(*VekImageButtonHide, "<");
  VekImageButtonHide->OnClick = [this](QObject*) { VekImageButtonHideClick(); };
  // Page requests are offered once the engine says which document asked.
  WebBrowserWithUIClient->AsksTheProgram = [](const std::string& url) { return !GetUrlParam(url, "WorkAction").empty(); };
  WebBrowserWithUIClient->OnBeforeNavigate = [this](const std::string& url, bool, bool& cancel) {
    WebBrowserWithUIClientBeforeNavigate2(url, cancel);
  };
}

TFormTeachplan::~TFormTeachplan() = default;

void TFormTeachplan::ToggleForRoom(int32_t Room) {
  // The room is stored first because showing the panel runs FormShow, which builds the address
  // from RoomId.
  RoomId = Room;
  SetWanted(!Wanted);
}

std::string TFormTeachplan::ResourcesUrl() const {
  std::string host = ProgramState().ClientServiceUrl;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + "/room/resource.jsp?roomid=" + std::to_string(RoomId);
}

void TFormTeachplan::showEvent(QShowEvent* event) {
  TFormSubPanel::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring a minimized
  // window, and must not reload the page.
  if (!event->spontaneous()) FormShow();
}

void TFormTeachplan::resizeEvent(QResizeEvent* event) {
  TFormSubPanel::resizeEvent(event);
  PaintBoxRight->setGeometry(width() - kSubPanelHideWidth, 0, kSubPanelHideWidth, height());
  PanelClient->setGeometry(0, 0, width() - kSubPanelHideWidth, height());
  // Called directly because it also places the button and the browser and renews the window mask,
  // all of which depend on the new size.
  PaintBoxRightPaint();
}

void TFormTeachplan::FormShow() { WebBrowserWithUIClient->Navigate(ResourcesUrl()); }

void TFormTeachplan::PaintBoxRightPaint() {
  vcl::TCanvas& canvas = PaintBoxRight->Canvas();
  canvas.Brush.Color = kSubPanelKeyColour;
  canvas.Brush.Style = vcl::bsSolid;
  canvas.FillRect(vcl::Rect(0, 0, kSubPanelHideWidth, height()));
  VekImageButtonHide->move(PaintBoxRight->x(), (height() - kSubPanelHideHeight) / 2);
  VekImageButtonHide->raise();
  // The browser's own border lies outside the panel.
  WebBrowserWithUIClient->setGeometry(-2, -2, PanelClient->width() + 4, PanelClient->height() + 4);
  KeyOut(*PaintBoxRight, {VekImageButtonHide});
}

void TFormTeachplan::VekImageButtonHideClick() { SetWanted(false); }

void TFormTeachplan::WebBrowserWithUIClientBeforeNavigate2(const std::string& Url, bool& Cancel) {
  const TTeachplanRequest request = TeachplanRequest(Url);
  if (request.Kind == TTeachplanRequest::Go) return;
  // Cancelled before the origin is checked, so a refused request does not navigate either.
  Cancel = true;
  // Another site's page or frame inside the plan does not speak for the product.
  if (!AskedByProduct(*WebBrowserWithUIClient)) {
    rtl::Log("Teachplan: WorkAction refused from " + WebBrowserWithUIClient->AskingOrigin() + ": " + Url);
    return;
  }
  if (request.Kind == TTeachplanRequest::MessageBox) {
    const TBoxRequest box = WebMessageBoxAction(Url, true);
    if (box.Action != TBoxAction::Nested) {
      rtl::Log("Teachplan: message box refused: " + Url);
      return;
    }
    // Not inside the engine's own call.
    QTimer::singleShot(0, this, [this, query = box.Text] {
      std::string result;
      ShowWebMessageBoxFromQuery(query, result);
      if (!result.empty()) ExecPageScript(*WebBrowserWithUIClient, result);
    });
    return;
  }
  ResultUrl = request.ResultUrl;
  if (request.Kind == TTeachplanRequest::Result) {
    // Only ContentId is reset here; ListId and both names keep what an earlier ResultBook request
    // left.
    ContentId = 0;
  } else {
    ListId = request.ListId;
    ContentId = request.ContentId;
    ListName = request.ListName;
    ContentName = request.ContentName;
  }
  // Hidden before the callback, so that OnResult may show the panel again without being undone
  // afterwards.
  SetWanted(false);
  if (OnResult) OnResult(this);
}

}  // namespace vizu
