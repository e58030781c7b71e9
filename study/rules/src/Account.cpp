/*
 * Builds the addresses of the log-in requests, for the program and for the book pane, and reads
 * the replies. CurrentLoginRequestInputs gathers the machine and product values, an address
 * builder escapes them into a query, and ParseLoginReply turns the answer's tagged lines into
 * account fields and server names. Further helpers decode notice replies and choose the home page.
 * Results depend on shared state read at the call: the open book list, the client settings, and
 * the program's rules and service address.
 */
#include "study/Account.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "foundation/MachineIdentity.h"
#include "foundation/Md5Text.h"
#include "foundation/SiteCookies.h"
#include "rtl/Strings.h"
#include "rtl/Log.h"
#include "rtl/Strings.h"

namespace vizu {

TAccountState& TAccountState::Default() {
  static TAccountState state;
  return state;
}

// True for empty text too, since all_of accepts an empty range. Letters and digits count only
// below 128, so the result does not hang on the locale. The zero byte is excluded by hand because
// strchr would find it as the terminator of kSigns. A space, slash, backslash or apostrophe is
// refused.
bool IsLoginText(const std::string& text) {
  static const char* const kSigns = "_`@\"~!#$%^&*()-+=|{}[]:;<>?,.";
  return std::all_of(text.begin(), text.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u < 128 && std::isalnum(u)) || (c != 0 && std::strchr(kSigns, c) != nullptr);
  });
}

// Two steps: P1 is the digest of the password alone, PassCode the digest of P1 joined with the
// server time and the lowered name. LoginRequestUrl also lowers the name and sends the time as
// CodeSign, so both must be given the same name and serverTime.
TPassCode MakePassCode(const std::string& password, const std::string& serverTime, const std::string& userName) {
  TPassCode code;
  code.P1 = HashMD5Mid16(password);
  code.PassCode = HashMD5Mid16(code.P1 + "_" + serverTime + "_Pabu_Tormez_" + rtl::LowerCase(userName));
  return code;
}

// ListId is that of the list open at the time of the call, so inputs kept over a change of list
// still carry the earlier id.
TLoginRequestInputs CurrentLoginRequestInputs() {
  TLoginRequestInputs in;
  in.CpuId = GetCpuId();
  in.DiskSerial = GetDiskSerial();
  in.ListId = BookListState().OpenBookList.Header.ListId;
  in.DefaultProductId = AccountState().DefaultProductId;
  in.AssociationId = AccountState().AssociationId;
  return in;
}

namespace {

// The product's part of every log-in request; every text that came from outside is
// escaped, so no value can add parameters of its own.
std::string ProductParams(const TLoginRequestInputs& in, const char* version = kLoginClientVersion) {
  // Starts with "&", so whatever it is appended to must already hold its "?" and a first
  // parameter.
  return "&CurProductID=" + std::to_string(in.ListId) + "&DefaultProductID=" + std::to_string(in.DefaultProductId) +
         "&VersionID=1&CurVersion=" + rtl::PercentEncode(version) +
         "&associationID=" + rtl::PercentEncode(in.AssociationId);
}

// The text of line from 1-based character `from`, at most `count` characters.
std::string Slice(const std::string& line, size_t from, size_t count) {
  // A start past the end gives an empty text, where substr alone could throw. Slice("ID=1234", 4,
  // 20) gives "1234".
  return from - 1 < line.size() ? line.substr(from - 1, count) : std::string();
}

// Only the line is raised to upper case, so key must be written in capitals to match.
bool KeyIs(const std::string& line, const char* key) {
  const size_t n = std::strlen(key);
  return line.size() >= n && rtl::UpperCase(line.substr(0, n)) == key;
}

}  // namespace

std::string LoginRequestUrl(const std::string& host, const std::string& userName, const std::string& passCode,
                            const std::string& serverTime, const TLoginRequestInputs& in, bool savePassword) {
  return host + "/check_login/?MemberName=" + rtl::PercentEncode(rtl::LowerCase(userName)) +
         "&PassCode=" + rtl::PercentEncode(passCode) + "&CodeSign=" + rtl::PercentEncode(serverTime) +
         "&CPUID=" + rtl::PercentEncode(in.CpuId) + "&HardDisk=" + rtl::PercentEncode(in.DiskSerial) + ProductParams(in) +
         (savePassword ? "&SaveIN=1" : "&SaveIN=0");
}

std::string MachineLoginUrl(const std::string& host, const TLoginRequestInputs& in) {
  return host + "/mivo_ForProduct/mivo_Check_LogIn.asp?CPUID=" + rtl::PercentEncode(in.CpuId) +
         "&HardDisk=" + rtl::PercentEncode(in.DiskSerial) + ProductParams(in) + "&HeadSize=30";
}

// Unlike LoginRequestUrl, this sends the name in the case given and leaves out the disk serial.
std::string PaneLoginUrl(const std::string& host, const std::string& userName, const std::string& password,
                         const TLoginRequestInputs& in, bool savePassword) {
  return host + kPaneLoginPage + "?MemberName=" + rtl::PercentEncode(userName) +
         "&MemberPass=" + rtl::PercentEncode(password) + "&CPUID=" + rtl::PercentEncode(in.CpuId) +
         ProductParams(in, kPaneClientVersion) + (savePassword ? "&SaveIN=1" : "&SaveIN=0");
}

std::string PaneMachineLoginUrl(const std::string& host, const TLoginRequestInputs& in) {
  return host + kPaneLoginPage + "?CPUID=" + rtl::PercentEncode(in.CpuId) + ProductParams(in, kPaneClientVersion);
}

std::string PartnerConnectionUrl(const std::string& link, const TLoginRequestInputs& in) {
  // The link goes out as given, unescaped, and needs a query of its own for the parameters to
  // follow.
  return link + ProductParams(in);
}

void ParseLoginReply(const rtl::TStringList& reply, TLoginAccountRecord& account, std::vector<std::string>& hostNames) {
  const bool pane = ProgramState().Rules == TContentRules::BookPane;
  for (int i = 1; i < reply.Count(); ++i) {
    const std::string& line = reply[i];
    // Under the pane's rules the name is cut to 25 bytes instead of 55, and the next branch skips
    // every tag but ID, CODE and PASS, so ALLOW_CODE and the server lines count only for the
    // program. These two tests must stay ahead of the shared ones.
    if (pane && KeyIs(line, "NAME="))
      account.UserName = Slice(line, 6, 40).substr(0, 25);
    else if (pane && !KeyIs(line, "ID=") && !KeyIs(line, "CODE=") && !KeyIs(line, "PASS="))
      continue;
    else if (KeyIs(line, "ID="))
      account.UserID = rtl::StrToIntDef(Slice(line, 4, 20), 0);
    else if (KeyIs(line, "CODE="))
      account.Code = Slice(line, 6, 16).substr(0, 29);
    else if (KeyIs(line, "NAME="))
      account.UserName = Slice(line, 6, 55).substr(0, 99);
    else if (KeyIs(line, "PASS="))
      account.Password = Slice(line, 6, 40).substr(0, 39);
    else if (KeyIs(line, "ALLOW_CODE="))
      account.AllowCode = rtl::StrToIntDef(Slice(line, 12, 20), 0);
    else if (KeyIs(line, "<SERVERHOSTNAME>"))
      hostNames.push_back(line.substr(16));
    else if (KeyIs(line, "<SERVERHOST>"))
      AddRoomServer(line.substr(12));
  }
}

TNotifyReply ParseNotifyReply(const rtl::TStringList& reply) {
  TNotifyReply notify;
  for (int i = 0; i < reply.Count(); ++i) {
    std::string value;
    switch (ParseBookListTag(value, reply[i])) {
      case 31: notify.Act = value; break;
      case 32: notify.Message = value; break;
      case 33: notify.Interval = value; break;
      case 34: notify.Url = value; break;
      default: break;
    }
  }
  return notify;
}

int NotifyInterval(int currentMs, const std::string& interval) {
  const int32_t seconds = rtl::StrToIntDef(interval, -1);
  // Seconds become milliseconds with a floor of two seconds: "1" gives 2000 and "30" gives 30000.
  // Zero, a negative number or text that is no number keeps the current interval.
  return seconds > 0 ? std::max(seconds, 2) * 1000 : currentMs;
}

std::string DecodeNotifyMessage(const std::string& message) {
  std::string text = message;
  // Must come before the unescaping: a plus sent as "%2B" is then still escaped and survives as a
  // plus, while a bare one becomes a space.
  std::replace(text.begin(), text.end(), '+', ' ');
  return UrlUnescape(text);
}

std::string GetHomePageUrl() {
  const int style = ClientSettings().ClientStyle;
  if (style == 7) return ProgramState().ClientServiceUrl + "home/chinese/";
  if (style == 11) return ClientSettings().SchoolHome;
  return ProgramState().ClientServiceUrl + "Home/";
}

bool IsWebAddress(const std::string& url) {
  return rtl::StartsText("http://", url) || rtl::StartsText("https://", url);
}

namespace {

// Contacts no host: it only logs how many names it was given.
class TLoggedServerProbe : public IServerProbe {
 public:
  void CheckServerHosts(std::vector<std::string> hostNames) override {
    rtl::Log("Server probe not available: " + std::to_string(hostNames.size()) + " host names not checked");
  }
};

}  // namespace

IServerProbe& IServerProbe::Default() {
  static TLoggedServerProbe probe;
  return probe;
}

}  // namespace vizu
