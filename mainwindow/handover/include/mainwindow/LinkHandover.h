#pragma once
// One running vizu per user and program file. A later start does not open a
// window: it turns its command line into one link text, writes the hand-over
// file and sends the link to the running instance over a local socket in the
// user's private runtime folder, then ends. The running instance hands each
// link to its window on the main thread.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "com/ControlView.h"

class QLocalServer;
class QLocalSocket;

namespace vizu {

// Link kinds.
enum : int32_t {
  kLinkNone = 0,    // nothing to hand over: the running window only comes to the front
  kLinkWeb = 1,     // a web link, or the one parameter as it stands
  kLinkFile = 2,    // an existing file named by the only parameter
  kLinkCookie = 3,  // the link a web page left in the cookie "MivoClient_ListLink"
  kLinkParams = 4,  // several parameters, each quoted and followed by a blank
};

// A link text longer than this is refused by the receiver.
constexpr int32_t kMaxHandoverLinkBytes = com::kMaxHandOverLinkBytes;

struct THandoverLink {
  std::string Text;  // GBK text; a file (kind 2) as the file system spells its path
  int32_t Kind = kLinkNone;
};

// A start parameter in the product's own schemes ("lmivo://", "mivo://", any letter
// case) as the web link it stands for, in GBK; "" for any other parameter.
std::string WebLinkOfMivoLink(const std::string& param);

// The link of a start. Params: the command line without the program, as the
// operating system gives it. ListLinkCookie: the value of
// "MivoClient_ListLink", looked at only when there are no parameters.
THandoverLink BuildHandoverLink(const std::vector<std::string>& params, const std::string& listLinkCookie);

// Reads the cookie "MivoClient_ListLink" and consumes it (it becomes "null",
// expired).
std::string TakeListLinkCookie();

// The full path of the running program file.
std::string RunningProgramFile();
// The hand-over file: the program file's path with "mivo" appended, in the root of the
// learner's files when the program folder cannot be written.
std::string HandoverFilePath(const std::string& programFile);
// Writes the link's bytes into the hand-over file (an old one is deleted
// first). Kind 0 writes nothing; a file that cannot be created makes the kind
// 0.
THandoverLink WriteHandoverFile(const std::string& fileName, THandoverLink link);

// The socket of this user's instance of programFile: its own per program file,
// so a test build never hands its start to the developer's running vizu. Always an
// absolute path in a folder of this user's alone (the runtime folder where it is
// one, else the configuration folder); "" when there is none, and then no start
// hands over or listens.
QString HandoverServerName(const std::string& programFile);

// The running instance's end of the hand-over, and the first step of every
// start.
class TLinkHandoverServer {
 public:
  // Called on the main thread with each link a later start sent.
  using TOnLink = std::function<void(int32_t kind, const std::string& text)>;

  TLinkHandoverServer(QString serverName, std::string handoverFile);
  ~TLinkHandoverServer();
  TLinkHandoverServer(const TLinkHandoverServer&) = delete;
  TLinkHandoverServer& operator=(const TLinkHandoverServer&) = delete;

  // At start, before any window. True: an instance already runs and took this
  // start's link (the caller ends with exit code 0). False: this is the first
  // instance and listens for later starts. The cookie is read only when a link
  // is handed over.
  bool Start(const std::vector<std::string>& params,
             const std::function<std::string()>& takeListLinkCookie = TakeListLinkCookie);

  void SetOnLink(TOnLink onLink) { onLink_ = std::move(onLink); }
  bool IsListening() const;
  // At shutdown: from here on a start is a first instance.
  void Close();

  const QString& ServerName() const { return serverName_; }

 private:
  bool HandOverIfRunning(const std::vector<std::string>& params,
                         const std::function<std::string()>& takeListLinkCookie);
  void Accept();
  void Received(QLocalSocket* socket);

  QString serverName_;
  std::string handoverFile_;
  std::unique_ptr<QLocalServer> server_;
  TOnLink onLink_;
};

}  // namespace vizu
