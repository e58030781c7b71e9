#pragma once
// The learner's account as the main window handles it: the log-in and notify
// requests and their replies as plain rules, the account state the window keeps
// between them, and the two seams to parts that come with other work (the room
// server probe and the embedded browsers).
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "rtl/Installed.h"
#include "rtl/StringList.h"

namespace vizu {

// What the account handling keeps. The program has one (AccountState()); Reset gives
// the values at start.
struct TAccountState {
  static TAccountState& Default();
  void Reset() { *this = TAccountState{}; }

  bool LoginBusy = false;  // a log-in request runs
  // The learner went on without the service: the books on this machine only.
  bool OfflineMode = false;
  // Sent with every log-in; the product and partner they stand for (settings of the
  // edition, none by default).
  int32_t DefaultProductId = 0;
  std::string AssociationId;
  // The passport service's host (a deployment endpoint, no trailing "/").
  std::string PassportServiceUrl = "http://passport.mivo.example";
};

inline TAccountState& AccountState() { return rtl::TInstalled<TAccountState>::Get(); }

// The version the client announces, as the services read it ("0.000000").
inline constexpr const char* kLoginClientVersion = "9.000940";

// The 91 characters a user name or password may hold: letters, digits and
// _ ` @ " ~ ! # $ % ^ & * ( ) - + = | { } [ ] : ; < > ? , .
bool IsLoginText(const std::string& text);

// The first pass code (from the password) and the one sent, which binds it to the
// server time and the lower-cased user name.
struct TPassCode {
  std::string P1, PassCode;
};
TPassCode MakePassCode(const std::string& password, const std::string& serverTime, const std::string& userName);

// What a log-in request carries besides the account.
struct TLoginRequestInputs {
  std::string CpuId, DiskSerial;
  int32_t ListId = 0;  // the current book list's
  int32_t DefaultProductId = 0;
  std::string AssociationId;
};
TLoginRequestInputs CurrentLoginRequestInputs();

// The name-and-password log-in request on the user service (host without "/").
std::string LoginRequestUrl(const std::string& host, const std::string& userName, const std::string& passCode,
                            const std::string& serverTime, const TLoginRequestInputs& in, bool savePassword);
// The machine log-in request, which names the machine instead of the learner.
std::string MachineLoginUrl(const std::string& host, const TLoginRequestInputs& in);
// The e-book pane's log-in: its own page on the user service and its own version.
inline constexpr const char* kPaneLoginPage = "/Mivo_ForProduct/mivo_Check_LogIn_Control.asp";
inline constexpr const char* kPaneClientVersion = "7.000290";
// The typed log-in of a pane. Name and password are sent as typed, every byte that
// is not a letter or a digit encoded, so "&", "=" and "?" stay inside their value.
std::string PaneLoginUrl(const std::string& host, const std::string& userName, const std::string& password,
                         const TLoginRequestInputs& in, bool savePassword);
// A pane's log-in with the machine identity alone.
std::string PaneMachineLoginUrl(const std::string& host, const TLoginRequestInputs& in);

// A partner's connection link with the product's parameters appended.
std::string PartnerConnectionUrl(const std::string& link, const TLoginRequestInputs& in);

// Lines 1.. of a log-in reply into the account; room-server lines go to
// AddRoomServer, the probe's host names into hostNames. Under the pane's rules only
// the account lines count and a name is read to 40 characters and kept to 25.
void ParseLoginReply(const rtl::TStringList& reply, TLoginAccountRecord& account, std::vector<std::string>& hostNames);

// The notify poll's reply: the last line of each tag wins.
struct TNotifyReply {
  std::string Act, Message, Interval, Url;
};
TNotifyReply ParseNotifyReply(const rtl::TStringList& reply);
// The poll's next interval in ms: a positive Interval (seconds, at least 2), else current.
int NotifyInterval(int currentMs, const std::string& interval);
// A notify message as shown: "%XX" escapes and "+" as a blank.
std::string DecodeNotifyMessage(const std::string& message);

// The home panel's page for the edition.
std::string GetHomePageUrl();

// True for an "http://" or "https://" address (letter case ignored).
bool IsWebAddress(const std::string& url);

// The room server probe: the log-in hands it the host names the reply announced.
// The probe thread comes with other work; until it is installed the hand-over is
// logged.
class IServerProbe {
 public:
  virtual ~IServerProbe() = default;
  virtual void CheckServerHosts(std::vector<std::string> hostNames) = 0;
  static IServerProbe& Default();
};

}  // namespace vizu
