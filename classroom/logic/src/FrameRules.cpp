/*
 * Holds the decisions behind a classroom window as free functions that keep no state: each takes
 * plain values and returns an answer, and carrying it out is left to the caller. The sort rules
 * meet in UserRowBefore, which SortUserRows uses as its comparator. The podium functions return
 * room orders as data, in the order they are to be sent. The rest settle tile layout, join
 * refusals, invite links, conversation limits, automatic replies and popup sizes.
 */
#include "classlogic/FrameRules.h"

#include <algorithm>
#include <cmath>

#include "foundation/SiteCookies.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// -1, 0 or 1 as a three-way answer; 0 lets the next key or the row's place decide.
template <class T>
int Sign(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Column 0 is the caption and column k is SubItems[k - 1]. Column must not be negative here;
// UserRowBefore sends negative values to ByDefault.
int ByColumn(int32_t Column, const TUserListRow& A, const TUserListRow& B) {
  if (Column == 0) return rtl::CompareText(A.Caption, B.Caption);
  const auto k = static_cast<size_t>(Column - 1);
  // A row with too few sub-items compares as empty text. The string is named because a and b may
  // refer to it until the comparison is done.
  const std::string none;
  const std::string& a = k < A.SubItems.size() ? A.SubItems[k] : none;
  const std::string& b = k < B.SubItems.size() ? B.SubItems[k] : none;
  return rtl::CompareText(a, b);
}

// The list's own order of each kind.
int ByDefault(TUserRowList Kind, const TUserListRow& A, const TUserListRow& B) {
  switch (Kind) {
    case TUserRowList::Users:
      // Members by log-in time, then guests by decreasing id (a guest's id is
      // negative, so decreasing ids put every member before every guest).
      if (A.UserId < 0 || B.UserId < 0) return Sign(B.UserId, A.UserId);
      // Reached when neither id is negative. With ids 5, -1 and -3 the line above gives 5, then
      // -1, then -3.
      return Sign(A.LoginTime, B.LoginTime);
    case TUserRowList::Current:
      return Sign(B.UserId, A.UserId);
    case TUserRowList::Teachers:
      // The last four digits decide: 120003 counts as 3 and comes before 50012, which counts as
      // 12.
      return Sign(A.UserId % 10000, B.UserId % 10000);
    case TUserRowList::Friends:
      break;
  }
  return 0;
}

// Which rows go first whatever the column: in the users list those without an
// avatar, elsewhere those with one.
int ByImage(TUserRowList Kind, const TUserListRow& A, const TUserListRow& B) {
  // Sign puts false before true, so a row without an avatar gets -1 against one with it and goes
  // first. Swapping the arguments below reverses that.
  if (Kind == TUserRowList::Users) return Sign(A.HasImage(), B.HasImage());
  return Sign(B.HasImage(), A.HasImage());
}

}  // namespace

// A negative Column asks for the list's own order. Equal rows give false both ways round, which
// std::stable_sort needs from its comparator.
bool UserRowBefore(TUserRowList Kind, int32_t Column, const TUserListRow& A, const TUserListRow& B) {
  if (Kind == TUserRowList::Friends) {
    // Higher avatar indexes first; every real avatar ranks alike.
    auto rank = [](const TUserListRow& r) { return r.ImageIndex > 0 ? 1 : r.ImageIndex; };
    // The friends list ignores Column: indexes 9 and 5 both rank 1, ahead of 0, which is ahead of
    // -1.
    return rank(A) > rank(B);
  }
  // The avatar key outranks the column, so clicking a header reorders rows inside the two groups
  // without mixing them.
  if (const int i = ByImage(Kind, A, B)) return i < 0;
  const int c = Column < 0 ? ByDefault(Kind, A, B) : ByColumn(Column, A, B);
  return c < 0;
}

void SortUserRows(TUserRowList Kind, int32_t Column, std::vector<TUserListRow>& Rows) {
  // Rows that tie keep the order they arrived in, so the incoming order acts as the last key.
  std::stable_sort(Rows.begin(), Rows.end(), [&](const TUserListRow& a, const TUserListRow& b) {
    return UserRowBefore(Kind, Column, a, b);
  });
}

bool IsLobbyLayout(bool RoomHasUsers, int32_t FrameWidth) { return !RoomHasUsers || FrameWidth < kLobbyBelowWidth; }

bool IsNarrowFrame(int32_t FrameWidth) { return FrameWidth <= kNarrowUpToWidth; }

// Tile 0 takes the full width on top. The other two share one row at half size when both are
// seated, and otherwise stack at full width, an empty seat shrinking to a bar.
std::array<TTileRect, 3> LayoutTiles(const std::array<bool, 3>& Seated) {
  auto height = [&](int i) { return Seated[i] ? kTileVideoHeight : kTileBarHeight; };
  std::array<TTileRect, 3> t;
  t[0] = {0, 0, kTileWidth, height(0)};
  // The lower tiles start where tile 0 ends, so they move up when it is just a bar.
  const int32_t row2 = t[0].Height;
  if (Seated[1] && Seated[2]) {
    t[1] = {0, row2, kTileWidth / 2, kTileVideoHeight / 2};
    t[2] = {kTileWidth / 2, row2, kTileWidth / 2, kTileVideoHeight / 2};
  } else {
    t[1] = {0, row2, kTileWidth, height(1)};
    t[2] = {0, row2 + t[1].Height, kTileWidth, height(2)};
  }
  return t;
}

TJoinRefusal JoinRefusal(const std::string& Reason) {
  // The one reason that sets the flag, and it carries no text. Reasons are matched with exact
  // case.
  if (Reason == "needpass") return {true, std::nullopt};
  if (Reason == "passerr") return {false, rtl::Gbk("密码错误。")};
  if (Reason == "1") return {false, rtl::Gbk("人数已满。")};
  if (Reason == "2" || Reason == "4") return {false, rtl::Gbk("没有权限。")};
  if (Reason == "3") return {false, rtl::Gbk("教室关闭。")};
  // The text after the four-character prefix is passed on unchanged, so "msg_full" gives "full".
  if (Reason.starts_with("msg_")) return {false, Reason.substr(4)};
  return {};
}

// The password is added as a further parameter, so RoomEntryUrl must already have its '?'.
// Escaping keeps an '&' in the password from ending the value.
std::string PasswordEntryLink(const std::string& RoomEntryUrl, const std::string& Password) {
  return RoomEntryUrl + "&pwd=" + UrlEscape(Password);
}

bool IsOwnInviteLink(const std::string& Url, const std::string& Site) {
  // Site must end in '/': without it, a longer host name that begins with the same text would
  // match the prefix.
  if (Site.empty() || Site.back() != '/' || Url.size() < Site.size()) return false;
  // Scheme and host are the same in any case; the path is not.
  if (!rtl::SameText(Url.substr(0, Site.size()), Site)) return false;
  const size_t query = Url.find('?');
  if (query == std::string::npos || query < Site.size() - 1) return false;
  const std::string_view path(Url.data(), query);
  // The id must be the first parameter: "/invite/?id=5" passes, "/invite/?x=1&id=5" does not.
  return path.ends_with("/invite/") && Url.compare(query, 4, "?id=") == 0;
}

int32_t TranscriptLinesToCut(int32_t LineCount) {
  // Cutting down to the kept count rather than to the maximum leaves room for more lines before
  // the next cut.
  return LineCount > kTranscriptMaxLines ? LineCount - kTranscriptKeptLines : 0;
}

int32_t ConversationToClose(int32_t Count, int32_t Shown) {
  if (Count <= kMaxConversations) return -1;
  // Picks the last conversation, or the one before it when the last is on screen. If 9 is over the
  // limit and index 8 is shown, the answer is 7.
  return Shown == Count - 1 ? Count - 2 : Count - 1;
}

std::optional<std::string> AutoReplyFor(const TPrivateMessage& m, bool AutoReplyOn, const std::string& AutoReplyText,
                                        bool AcceptChat) {
  // No reply goes to a message without a body, without a sender, from the user's own id or of
  // another kind, nor before the user has a positive id.
  if (!m.HasBody || m.FromId == 0 || m.FromId == m.OwnId || m.Kind != 0 || m.OwnId <= 0) return std::nullopt;
  // The user's own reply text wins over the refusal when both would apply.
  if (AutoReplyOn) return AutoReplyText;
  if (!AcceptChat) return rtl::Gbk("暂时不接受私聊。");
  return std::nullopt;
}

int32_t VoiceMeterColumns(int32_t Level, int32_t PictureWidth) {
  if (Level <= 0) return 0;
  // The root flattens loud levels: 4900 gives 70 / 7 = 10 columns, while 48 gives 6 / 7 = 0.
  const auto root = static_cast<int32_t>(std::sqrt(static_cast<double>(Level)));
  return std::min(root / 7, PictureWidth);
}

int32_t HandupPopupRows(int32_t ParentHeight, int32_t RowHeight, int32_t RaisedHands) {
  if (RowHeight <= 0) return 0;
  // Half the parent's height less one row bounds the list: 400 high with rows of 20 gives 200 / 20
  // - 1 = 9 rows for 12 hands, 3 for 3. A very low parent would give -1, hence the 0.
  return std::max(0, std::min(ParentHeight / 2 / RowHeight - 1, RaisedHands));
}

std::vector<TRoomOrder> CallToPodium(int32_t UserId, int32_t Slot) {
  // The hand is lowered before the user is sent up, and callers rely on getting the two orders in
  // this sequence.
  return {{true, "HandDown", UserId, 0}, {false, "Admin_UserUp", UserId, Slot}};
}

std::vector<TRoomOrder> HandupPopupClick(int32_t Y, int32_t RowHeight, const std::vector<int32_t>& Hands,
                                         int32_t OwnId, int32_t OwnLevel) {
  if (Y < 0 || RowHeight <= 0 || OwnLevel <= 7) return {};
  const auto row = static_cast<size_t>(Y / RowHeight);
  // Row 0 clears the hands and row r stands for Hands[r - 1], so a row equal to the size is still
  // valid. Y 45 with rows of 20 is row 2, the second hand.
  if (row > Hands.size()) return {};
  if (row == 0) return {{true, "HandClear", OwnId, 0}};
  const int32_t user = Hands[row - 1];
  if (user <= 0) return {};
  return CallToPodium(user, 2);
}

std::vector<TRoomOrder> UserListAction(int32_t Code, int32_t UserId, int32_t OwnId) {
  switch (Code) {
    case 1:
    case 3:
    case 15:
      return CallToPodium(UserId, 3);
    case 4:
      return {{true, "HandClear", OwnId, 0}};
    default:
      return {};
  }
}

TRoomOrder OwnTileStep(int32_t OwnSlot, int32_t TileSlot) {
  // From slots 1 to 3 the click steps down; from elsewhere it asks for the clicked tile.
  const bool onPodium = OwnSlot >= 1 && OwnSlot <= 3;
  return {false, onPodium ? "UserSelf_Down" : "UserSelf_Up", 0, TileSlot};
}

}  // namespace vizu
