#include "mainwindow/LinkHandover.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <filesystem>

#include "foundation/DataFolder.h"
#include "foundation/SiteCookies.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr int kSendTimeoutMs = 2000;
// A sender that stalls in the middle of its link does not hold the connection.
constexpr int kReceiveTimeoutMs = 5000;
constexpr int kFrameHeaderBytes = 8;  // int32 length, int32 kind, little-endian

QByteArray Frame(const THandoverLink& link) {
  // Only the bytes that follow are counted: a link that could not be written to
  // the file goes as kind 0 without text.
  QByteArray text =
      link.Kind == kLinkNone ? QByteArray() : QByteArray(link.Text.data(), static_cast<qsizetype>(link.Text.size()));
  QByteArray frame(kFrameHeaderBytes, '\0');
  qToLittleEndian<qint32>(static_cast<qint32>(text.size()), frame.data());
  qToLittleEndian<qint32>(link.Kind, frame.data() + 4);
  return frame + text;
}

// The other end of a hand-over connection runs as this user: checked by the listener
// of whoever connects, and by the starting program of the listener before it hands
// its link (and the log-in keys it may carry) to it.
bool PeerIsThisUser(QLocalSocket* socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return false;
  return cred.uid == ::getuid();
}

}  // namespace

std::string WebLinkOfMivoLink(const std::string& param) {
  if (rtl::StartsText("lmivo://", param)) return "http://" + rtl::Utf8ToGbk(param.substr(8));
  if (rtl::StartsText("mivo://", param)) return "http://" + rtl::Utf8ToGbk(param.substr(7));
  return "";
}

THandoverLink BuildHandoverLink(const std::vector<std::string>& params, const std::string& listLinkCookie) {
  THandoverLink link;
  if (params.empty()) {
    // An expired cookie reads as nothing: both mean no link is waiting.
    if (!listLinkCookie.empty() && listLinkCookie != "null") link = {listLinkCookie, kLinkCookie};
    return link;
  }
  std::string joined;
  if (params.size() == 1)
    joined = rtl::Utf8ToGbk(params[0]);
  else
    for (const auto& p : params) joined += "\"" + rtl::Utf8ToGbk(p) + "\" ";

  const std::string& first = params[0];
  if (std::string web = WebLinkOfMivoLink(first); !web.empty())
    link = {web, kLinkWeb};
  else if (rtl::FileExists(first))
    link = {first, kLinkFile};
  else
    link = {joined, kLinkWeb};
  if (params.size() >= 2) link = {joined, kLinkParams};
  if (link.Text.empty()) link.Kind = kLinkNone;
  return link;
}

std::string TakeListLinkCookie() {
  std::string value = GetSiteCookie("MivoClient_ListLink");
  SetSiteCookie("MivoClient_ListLink", "null", -1);
  return value;
}

std::string RunningProgramFile() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string HandoverFilePath(const std::string& programFile) {
  // Beside the program file, or where the learner's files go when its folder cannot be written.
  return LearnerFilesRoot(rtl::ExtractFilePath(programFile)) + rtl::ExtractFileName(programFile) + "mivo";
}

THandoverLink WriteHandoverFile(const std::string& fileName, THandoverLink link) {
  if (link.Kind == kLinkNone) return link;
  rtl::DeleteFile(fileName);
  auto file = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::Create);
  if (!file) {
    rtl::LogError("link hand-over: cannot create " + fileName);
    return {};
  }
  file->Write(link.Text.data(), static_cast<int64_t>(link.Text.size()));
  return link;
}

namespace {

// A folder of this user's alone: an absolute path to a real folder (not a link), the
// user's own, open to nobody else. Anyone may name a runtime folder that is not.
bool IsOwnPrivateFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && path.front() == '/' && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

QString HandoverServerName(const std::string& programFile) {
  // The session's runtime folder where it is the user's own; without one (su, ssh
  // without a session, cron) a private folder of the user's, never a name in a shared
  // folder that another user could take first.
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && IsOwnPrivateFolder(runtime))
    folder = runtime;
  else
    folder = rtl::UserConfigFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return {};
  QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(programFile), QCryptographicHash::Md5);
  return QString::fromStdString(folder) + "/vizu-" + QString::fromLatin1(hash.toHex().left(16));
}

TLinkHandoverServer::TLinkHandoverServer(QString serverName, std::string handoverFile)
    : serverName_(std::move(serverName)), handoverFile_(std::move(handoverFile)) {}

TLinkHandoverServer::~TLinkHandoverServer() { Close(); }

bool TLinkHandoverServer::Start(const std::vector<std::string>& params,
                                const std::function<std::string()>& takeListLinkCookie) {
  if (serverName_.isEmpty()) {
    rtl::LogError("link hand-over: no folder of this user's for the socket; starting without one");
    return false;
  }
  if (HandOverIfRunning(params, takeListLinkCookie)) return true;
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { Accept(); });
  if (server_->listen(serverName_)) return false;
  // The name is taken: by an instance that started a moment ago, or by one that
  // ended without removing its socket.
  if (server_->serverError() == QAbstractSocket::AddressInUseError) {
    if (HandOverIfRunning(params, takeListLinkCookie)) {
      server_.reset();
      return true;
    }
    QLocalServer::removeServer(serverName_);
    if (server_->listen(serverName_)) return false;
  }
  rtl::LogError("link hand-over: cannot listen on " + serverName_.toStdString() + ": " +
                server_->errorString().toStdString());
  server_.reset();
  return false;
}

bool TLinkHandoverServer::HandOverIfRunning(const std::vector<std::string>& params,
                                            const std::function<std::string()>& takeListLinkCookie) {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  if (!PeerIsThisUser(&socket)) {
    rtl::LogError("link hand-over: " + serverName_.toStdString() + " is another user's; starting on its own");
    socket.abort();
    return false;
  }
  THandoverLink link = BuildHandoverLink(params, params.empty() ? takeListLinkCookie() : std::string());
  link = WriteHandoverFile(handoverFile_, link);
  socket.write(Frame(link));
  // The running instance has the link once it is written; whether it acts on it
  // is its own business, as a posted message's result was never looked at.
  if (!socket.waitForBytesWritten(kSendTimeoutMs)) rtl::LogError("link hand-over: the link was not sent");
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kSendTimeoutMs);
  return true;
}

bool TLinkHandoverServer::IsListening() const { return server_ && server_->isListening(); }

void TLinkHandoverServer::Close() {
  if (!server_) return;
  server_->close();
  QLocalServer::removeServer(serverName_);
  server_.reset();
}

void TLinkHandoverServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(socket)) {
      rtl::LogError("link hand-over: refused a connection of another user");
      socket->abort();
      continue;
    }
    QTimer::singleShot(kReceiveTimeoutMs, socket, [socket] { socket->abort(); });
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { Received(socket); });
    if (socket->bytesAvailable() > 0) Received(socket);
  }
}

void TLinkHandoverServer::Received(QLocalSocket* socket) {
  if (socket->bytesAvailable() < kFrameHeaderBytes) return;
  QByteArray header = socket->peek(kFrameHeaderBytes);
  qint32 length = qFromLittleEndian<qint32>(header.constData());
  qint32 kind = qFromLittleEndian<qint32>(header.constData() + 4);
  bool valid = length >= 0 && length <= kMaxHandoverLinkBytes && kind >= kLinkNone && kind <= kLinkParams;
  if (valid && socket->bytesAvailable() < kFrameHeaderBytes + length) return;

  // One link per connection. The socket leaves the server's care first: the
  // window may close the server from the link's handler.
  QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
  socket->setParent(nullptr);
  std::string text;
  if (valid) {
    socket->skip(kFrameHeaderBytes);
    text = socket->read(length).toStdString();
  }
  socket->abort();
  socket->deleteLater();
  // The text came with the message; the file has done its part either way.
  rtl::DeleteFile(handoverFile_);
  if (!valid) {
    rtl::LogError("link hand-over: refused a link of " + std::to_string(length) + " bytes, kind " +
                  std::to_string(kind));
    return;
  }
  // A copy: the handler may replace it or end this server.
  TOnLink onLink = onLink_;
  if (onLink) onLink(kind, text);
}

}  // namespace vizu
