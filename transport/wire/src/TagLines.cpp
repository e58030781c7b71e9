/*
 * Turns a line made of a tag in angle brackets and a value into a numeric code and that value. The
 * code comes from a fixed table, searched from the top without regard to letter case; 0 stands for
 * a line without a known tag.
 */
#include "transport/TagLines.h"

#include <utility>

namespace vizu {

namespace {

// In the servers' order: the first equal name wins, and two pairs share a code.
constexpr std::pair<std::string_view, uint8_t> kTags[] = {
    {"UserErr", 1},           {"EnterGroupErr", 2},      {"EnterGroupOK", 3},     {"SelfUserID", 4},
    {"CurGroupID", 5},        {"GroupsCount", 6},        {"GroupID", 7},          {"GroupOwnerID", 8},
    {"ParentGroupID", 9},     {"GroupType", 10},         {"GroupName", 11},       {"GroupUserCount", 12},
    {"GroupSpeakingUserID", 13}, {"GroupPassword", 14},  {"GroupCreateTime", 15}, {"UsersCount", 16},
    {"User_ID", 17},          {"UserID", 18},            {"UserName", 19},        {"UserNickName", 20},
    {"UserTrueName", 21},     {"UserIconID", 22},        {"UserIconNo", 23},      {"UserCityName", 24},
    {"UserInIP", 25},         {"UserInPort", 26},        {"UserOutIP", 27},       {"UserOutPort", 28},
    {"UserOutPortHole", 29},  {"UserGroupID", 30},       {"UserLogInTime", 31},   {"FriendCount", 32},
    {"TeacherCount", 33},     {"GroupDescription", 34},  {"UserServerID", 35},    {"UserMsgListHandle", 36},
    {"GroupPort_V", 37},      {"GroupIP_V", 38},         {"GroupPort_A", 39},     {"GroupIP_A", 40},
    {"GroupPort", 41},        {"LSserverPort", 41},      {"GroupIP", 42},         {"LSserverIP", 42},
    {"GroupQuickInfo", 43},   {"RightLevel", 44},        {"IsStudent", 45},       {"UserState", 46},
    {"GroupUserAllCount", 47}, {"IsVIP", 48},            {"GroupUserListName", 49}, {"IsRecord", 50},
    {"RecordRightLevel", 51}, {"RecordID", 52},          {"GroupHost", 53},       {"GroupFLV1", 54},
    {"GroupFLV2", 55},        {"GroupFLV3", 56},         {"ServerTime", 57},      {"GroupHostList", 58},
    {"CustomHost", 59},       {"UserAgent", 60},         {"LessonId", 61},        {"UserStar", 62},
};

// Folds ASCII letters alone, whatever the locale, so the bytes of multi-byte text stay as they
// are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

}  // namespace

// Example: with the tag groupname at the start and Room A behind it, open is 0 and close is 10,
// the nine characters between match GroupName, and the result is 11 with Room A in value. Text
// before the tag is skipped. A known tag may have an empty value, so callers must test the code.
// line must not point into value, which is cleared first.
uint8_t ParseTagLine(std::string_view line, std::string& value) {
  value.clear();
  if (line.size() < 2) return 0;
  // A "<" that ends the line opens no tag.
  const size_t open = line.substr(0, line.size() - 1).find('<');
  if (open == std::string_view::npos) return 0;
  // The first closing bracket ends the name, so the value may hold brackets of its own.
  const size_t close = line.find('>', open + 1);
  if (close == std::string_view::npos) return 0;
  const std::string_view tag = line.substr(open + 1, close - open - 1);
  for (const auto& [name, code] : kTags) {
    if (SameIgnoringCase(tag, name)) {
      value.assign(line.substr(close + 1));
      return code;
    }
  }
  return 0;
}

}  // namespace vizu
