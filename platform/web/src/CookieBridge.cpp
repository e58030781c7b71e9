#include "CookieBridge.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <atomic>
#include <map>

#include "net/Cookies.h"
#include "rtl/Log.h"

namespace web {

namespace {

using TLines = std::map<std::string, std::string>;  // key -> line

TLines ByKey(const std::vector<std::string>& lines) {
  TLines out;
  for (auto& line : lines) {
    std::string key = net::CookieKey(line);
    if (!key.empty()) out[key] = line;
  }
  return out;
}

std::vector<std::string> Values(const TLines& lines) {
  std::vector<std::string> out;
  for (auto& [key, line] : lines) out.push_back(line);
  return out;
}

// What the engine holds is tracked from its own signals; what the file held when the
// two last agreed is Synced. Engine changes reach the file as a difference against
// Synced, so a transfer's cookies written meanwhile are never undone.
class TCookieBridge : public QObject, public net::ICookieFileWatcher {
 public:
  explicit TCookieBridge(QWebEngineProfile& profile) : QObject(&profile), store_(profile.cookieStore()) {
    previous_ = rtl::TInstalled<net::ICookieFileWatcher>::Install(this);
    connect(store_, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& c) {
      std::string line = CookieLine(c);
      if (!line.empty()) engine_[net::CookieKey(line)] = line;
      ScheduleFlush();
    });
    connect(store_, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& c) {
      std::string line = CookieLine(c);
      if (!line.empty()) engine_.erase(net::CookieKey(line));
      ScheduleFlush();
    });
    flush_.setSingleShot(true);
    // An overwrite comes as a removal and an addition; the pair settles first.
    flush_.setInterval(100);
    connect(&flush_, &QTimer::timeout, this, [this] { Flush(); });
    store_->loadAllCookies();
    Reload();
  }
  ~TCookieBridge() override {
    if (rtl::TInstalled<net::ICookieFileWatcher>::Current() == this)
      rtl::TInstalled<net::ICookieFileWatcher>::Install(previous_);
  }

  // Any thread: the file is taken in on the main thread, once per burst of writes.
  void CookieFileChanged() override {
    if (reloadQueued_.exchange(true)) return;
    QPointer<TCookieBridge> self(this);
    QMetaObject::invokeMethod(this, [self] {
      if (!self) return;
      self->reloadQueued_ = false;
      self->Reload();
    }, Qt::QueuedConnection);
  }

 private:
  void ScheduleFlush() {
    if (!flush_.isActive()) flush_.start();
  }

  void Flush() {
    if (engine_ == synced_) return;
    // The pages' changes belong to the file they were synced with; another file is
    // taken in by the reload its change queued, and gets none of them.
    if (net::CookieFilePath() != syncedPath_) return;
    const TLines before = synced_;
    synced_ = engine_;
    net::MergeCookieLines(Values(before), Values(engine_));
  }

  void Reload() {
    // Changes of the pages not yet written go first, so the file is complete.
    if (flush_.isActive()) {
      flush_.stop();
      Flush();
    }
    syncedPath_ = net::CookieFilePath();
    const TLines file = ByKey(net::LoadCookieLines());
    // The engine takes its store's changes in order: the old cookies go before the
    // file's come, so a page that sees the file's has seen the old ones go.
    for (auto& [key, line] : engine_) {
      if (file.count(key)) continue;
      QNetworkCookie cookie;
      std::string origin;
      if (CookieFromLine(line, cookie, origin)) store_->deleteCookie(cookie, QUrl(QString::fromStdString(origin)));
    }
    for (auto& [key, line] : file) {
      auto it = engine_.find(key);
      if (it != engine_.end() && it->second == line) continue;
      QNetworkCookie cookie;
      std::string origin;
      if (CookieFromLine(line, cookie, origin)) store_->setCookie(cookie, QUrl(QString::fromStdString(origin)));
    }
    engine_ = file;
    synced_ = file;
  }

  QWebEngineCookieStore* store_;
  net::ICookieFileWatcher* previous_ = nullptr;
  std::atomic<bool> reloadQueued_{false};
  QTimer flush_;
  TLines engine_, synced_;
  std::string syncedPath_;
};

}  // namespace

std::string CookieLine(const QNetworkCookie& c) {
  const std::string domain = c.domain().toStdString();
  const std::string name = c.name().toStdString(), value = c.value().toStdString();
  std::string path = c.path().toStdString();
  if (path.empty()) path = "/";
  if (domain.empty() || name.empty()) return "";
  for (const std::string* s : std::initializer_list<const std::string*>{&domain, &name, &value, &path})
    if (s->find_first_of("\t\r\n") != std::string::npos) return "";
  const bool tail = domain[0] == '.';
  const int64_t expires = c.isSessionCookie() ? 0 : c.expirationDate().toSecsSinceEpoch();
  return std::string(c.isHttpOnly() ? "#HttpOnly_" : "") + domain + "\t" + (tail ? "TRUE" : "FALSE") + "\t" + path +
         "\t" + (c.isSecure() ? "TRUE" : "FALSE") + "\t" + std::to_string(expires) + "\t" + name + "\t" + value;
}

bool CookieFromLine(const std::string& line, QNetworkCookie& cookie, std::string& origin) {
  net::TCookieFields f;
  if (!net::ReadCookieLine(line, f) || f.Domain.empty() || f.Name.empty()) return false;
  cookie = QNetworkCookie(QByteArray::fromStdString(f.Name), QByteArray::fromStdString(f.Value));
  // A host-only cookie carries no domain: the origin names its one host.
  const bool dotted = f.Domain[0] == '.';
  if (dotted) cookie.setDomain(QString::fromStdString(f.Domain));
  cookie.setPath(QString::fromStdString(f.Path));
  cookie.setSecure(f.Secure);
  cookie.setHttpOnly(f.HttpOnly);
  if (f.Expires != 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(f.Expires));
  origin = std::string(f.Secure ? "https://" : "http://") + (dotted ? f.Domain.substr(1) : f.Domain) + "/";
  return true;
}

void StartCookieBridge(QWebEngineProfile& profile) { new TCookieBridge(profile); }

}  // namespace web
