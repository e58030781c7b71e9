/*
 * Shows the stored chat history with one user in a modal dialog. ShowChatHistory calls Load, which
 * prepares the history file, and opens the dialog only if Load succeeds. TransformHistory turns
 * the XML into HTML with the stylesheet the document itself names; whenever a step of this fails,
 * the raw file is shown as plain text instead.
 */
#include "classui/ChatHistoryView.h"

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "vcl/Dialogs.h"
#include "vcl/QtText.h"

namespace vizu {
namespace {

struct TXmlDocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct TSheetFree {
  void operator()(xsltStylesheet* s) const { xsltFreeStylesheet(s); }
};
struct TSecurityFree {
  void operator()(xsltSecurityPrefs* p) const { xsltFreeSecurityPrefs(p); }
};
using TXmlDoc = std::unique_ptr<xmlDoc, TXmlDocFree>;

QString PlainPage(const std::string& File) {
  std::string bytes;
  rtl::ReadFileBytes(File, bytes);
  // Escaping makes the browser show the file's markup as text, and the pre element keeps its line
  // breaks.
  return QStringLiteral("<pre>") + QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toHtmlEscaped() +
         QStringLiteral("</pre>");
}

}  // namespace

QString TransformHistory(const std::string& File) {
  // No entities from outside and nothing from the network: the file came partly
  // from other users.
  constexpr int kParse = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // The owners are declared in the order document, sheet, preferences, so they are freed in
  // reverse and the document outlives the sheet made from it.
  TXmlDoc doc(xmlReadFile(File.c_str(), nullptr, kParse));
  if (!doc) return PlainPage(File);
  std::unique_ptr<xsltStylesheet, TSheetFree> sheet(xsltLoadStylesheetPI(doc.get()));
  if (!sheet) return PlainPage(File);
  std::unique_ptr<xsltSecurityPrefs, TSecurityFree> prefs(xsltNewSecurityPrefs());
  for (xsltSecurityOption o : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
                               XSLT_SECPREF_WRITE_NETWORK})
    xsltSetSecurityPrefs(prefs.get(), o, xsltSecurityForbid);
  xsltTransformContextPtr context = xsltNewTransformContext(sheet.get(), doc.get());
  if (!context) return PlainPage(File);
  // The prohibitions count only for a context that has them, so they are set before the transform.
  // The context keeps a pointer to prefs and is freed below while prefs still exists.
  xsltSetCtxtSecurityPrefs(prefs.get(), context);
  TXmlDoc page(xsltApplyStylesheetUser(sheet.get(), doc.get(), nullptr, nullptr, nullptr, context));
  xsltFreeTransformContext(context);
  if (!page) return PlainPage(File);
  xmlChar* out = nullptr;
  int length = 0;
  if (xsltSaveResultToString(&out, &length, page.get(), sheet.get()) != 0 || !out) return PlainPage(File);
  // The bytes are read as UTF-8, so the stylesheet has to produce that encoding. The QString holds
  // its own copy, after which the buffer goes back to libxml's allocator.
  const QString html = QString::fromUtf8(reinterpret_cast<const char*>(out), length);
  xmlFree(out);
  return html;
}

TForm_User_Chat_History::TForm_User_Chat_History(QWidget* Owner)
    : QDialog(Owner), WebBrowser1(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("Form_User_Chat_History"));
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  resize(577, 374);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(WebBrowser1);
  // A clicked link must not replace the history in the viewer.
  WebBrowser1->setOpenLinks(false);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

bool TForm_User_Chat_History::Load(const TChatHistory& History, int32_t OwnId, const std::string& OwnName,
                                   int32_t PeerId, const std::string& PeerName) {
  History.Drain();  // the messages on their way to the file are in it first
  const std::string file = History.FileOf(OwnId, OwnName, PeerId, PeerName);
  if (file.empty() || !rtl::FileExists(file)) {
    ChiShowMessage(PeerName + rtl::Gbk("的消息历史记录不存在"));
    return false;
  }
  // Both steps come before the transform: the stylesheet must be in place when the document's
  // reference to it is followed, and the parser rejects a file that is not well formed.
  History.CopyStyleSheetFor(file);
  TChatHistory::RepairForShow(file);
  WebBrowser1->setHtml(TransformHistory(file));
  CaptionText = PeerName + rtl::Gbk("的消息历史记录");
  // The caption is the window's own title here: the title bar belongs to the desktop.
  setWindowTitle(vcl::ToQString(CaptionText));
  return true;
}

void ShowChatHistory(TForm_User_Chat_History& Viewer, const TChatHistory& History, int32_t OwnId,
                     const std::string& OwnName, int32_t PeerId, const std::string& PeerName) {
  if (Viewer.Load(History, OwnId, OwnName, PeerId, PeerName)) vcl::ExecModal(Viewer);
}

}  // namespace vizu
