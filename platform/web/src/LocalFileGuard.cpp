/*
 * Blocks requests for local files, other than top-level loads, unless the page is itself a local
 * file and the target lies below that page's folder.
 */
#include "LocalFileGuard.h"

#include <QFileInfo>

#include "rtl/Log.h"

namespace web {

namespace {

// The file's real place, links followed; "" when it does not exist.
QString RealPath(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

void TLocalFileGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QUrl target = info.requestUrl();
  if (!target.isLocalFile() || info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
  const QUrl page = info.firstPartyUrl();
  if (page.isLocalFile()) {
    const QString folder = RealPath(QFileInfo(page.toLocalFile()).absolutePath());
    const QString file = RealPath(target.toLocalFile());
    // The added slash keeps out siblings: with folder /a/b, /a/b/c passes and /a/bc does not.
    if (!folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + "/")) return;
  }
  rtl::Log("Web: a page's request for a file outside its folder refused: " + target.toString().toStdString());
  info.block(true);
}

}  // namespace web
