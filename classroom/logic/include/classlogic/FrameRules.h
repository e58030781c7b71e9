#pragma once
// The classroom frame's rules that need no window: the order of its user lists,
// where its panels and podium tiles go, what a refused entry tells the user, how
// long a transcript grows, the voice meters, and the room orders that the hand-up
// popup and the users panel give.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtl/DateTime.h"

namespace vizu {

// One row of a user list as the frame fills it.
struct TUserListRow {
  int32_t UserId = 0;
  rtl::TDateTime LoginTime = 0;
  std::string Caption;
  std::vector<std::string> SubItems;
  int32_t ImageIndex = -1;  // -1: off line, no avatar
  bool HasImage() const { return ImageIndex != -1; }
};

// The sort column of a list: -1 the list's own order, 0 the caption, k > 0 sub-item
// k - 1. Each order is a strict weak order, and rows that tie keep their places.
enum class TUserRowList { Users, Current, Teachers, Friends };
bool UserRowBefore(TUserRowList Kind, int32_t Column, const TUserListRow& A, const TUserListRow& B);
void SortUserRows(TUserRowList Kind, int32_t Column, std::vector<TUserListRow>& Rows);

// Panel layout by the frame's width.
constexpr int32_t kLobbyBelowWidth = 250;  // narrower: the lobby even in a room
constexpr int32_t kNarrowUpToWidth = 250;  // this wide or less: the room list column only
bool IsLobbyLayout(bool RoomHasUsers, int32_t FrameWidth);
bool IsNarrowFrame(int32_t FrameWidth);

// The three podium tiles, top to bottom: a tile with its picture area where a user
// sits, its bar alone where none does; two seated students share a row at half size.
struct TTileRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TTileRect&) const = default;
};
constexpr int32_t kTileWidth = 288, kTileVideoHeight = 216, kTileBarHeight = 20;
// The row of the frame's menu buttons at its top right, above the tiles.
constexpr int32_t kMenuButtonsRow = 22;
std::array<TTileRect, 3> LayoutTiles(const std::array<bool, 3>& Seated);

// A refused room entry: a message, a password prompt, or nothing.
struct TJoinRefusal {
  bool AskPassword = false;
  std::optional<std::string> Message;
};
TJoinRefusal JoinRefusal(const std::string& Reason);
// The link that enters the room again with the password the user typed.
std::string PasswordEntryLink(const std::string& RoomEntryUrl, const std::string& Password);

// A chat link that is an invitation of the class's own site (Site: its root with a
// trailing "/"): its path ends in "/invite/" and its query starts with "id=". Only
// such a page may load in the frame's hidden browser, whose program links reach the
// host; every other link a classmate writes is the system browser's.
bool IsOwnInviteLink(const std::string& Url, const std::string& Site);

// Lines cut from the top of a transcript before a room line is added.
// The same cut holds for each private conversation's pane.
constexpr int32_t kTranscriptMaxLines = 1000, kTranscriptKeptLines = 500;
int32_t TranscriptLinesToCut(int32_t LineCount);

// The conversation window lists at most this many conversations: every new sender
// adds one, so a peer could otherwise add panes without end. The history on disk keeps
// a closed conversation's lines.
constexpr int32_t kMaxConversations = 100;
// The conversation to close once Count are listed (newest first; Shown: the one
// shown, -1 for none): the oldest, unless it is shown, then the one before it. -1
// while Count is within the bound.
int32_t ConversationToClose(int32_t Count, int32_t Shown);

// A received chat line's body is cut to this many bytes before it reaches the
// transcripts, the panes and the history. The send boxes take 512 characters at most,
// which in rich text with its font and colour tables come to well under 8 KB.
constexpr size_t kMaxChatLineBytes = 32768;

// The answer a private message gets, if any. Answers (Kind 1) are never answered.
struct TPrivateMessage {
  bool HasBody = false;
  int32_t FromId = 0;
  int32_t OwnId = 0;
  int32_t Kind = 0;
};
std::optional<std::string> AutoReplyFor(const TPrivateMessage& Message, bool AutoReplyOn,
                                        const std::string& AutoReplyText, bool AcceptChat);

// Pixel columns of a voice meter for a room voice level.
int32_t VoiceMeterColumns(int32_t Level, int32_t PictureWidth);

// An order to the room: a value ("HandDown" with its UID) or a command with UID and VID.
struct TRoomOrder {
  bool IsValue = false;
  std::string Mac;
  int32_t Uid = 0;
  int32_t Vid = 0;
  bool operator==(const TRoomOrder&) const = default;
};

// The teacher's hand-up popup: a "clear" row, then one row per raised hand, as many
// as fit in half the parent's height.
int32_t HandupPopupRows(int32_t ParentHeight, int32_t RowHeight, int32_t RaisedHands);
// A click at Y in the popup; Hands are the raised hands' user ids in order.
std::vector<TRoomOrder> HandupPopupClick(int32_t Y, int32_t RowHeight, const std::vector<int32_t>& Hands,
                                         int32_t OwnId, int32_t OwnLevel);
// An action of the users panel on user U (its action codes).
std::vector<TRoomOrder> UserListAction(int32_t Code, int32_t UserId, int32_t OwnId);
// Asks the room to put a raised hand on a podium slot.
std::vector<TRoomOrder> CallToPodium(int32_t UserId, int32_t Slot);

// The own tile's step button: steps down from whichever podium the user is on.
TRoomOrder OwnTileStep(int32_t OwnSlot, int32_t TileSlot);

}  // namespace vizu
