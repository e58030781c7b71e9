#pragma once
// The book area's controls around the lesson the class follows: where the podium
// teacher's tool buttons stand, what the bottom bar shows, the teacher's link that
// puts an office document on the board, and the chat bar's font size. Pure
// decisions: the frame feeds them what it sees and places its controls by the answer.
#include <array>
#include <cstdint>
#include <string>

namespace vizu {

// Who the own user is in the room, for the book area.
struct TBookSeat {
  bool InRoom = false;   // the client has a room
  bool OnPodium1 = false;
  int32_t Level = 0;
  int32_t OwnSlot = 0;   // the podium slot the own user sits on, 0 for none
};
// The own user leads the class: in a room, on podium 1, a teacher.
bool SeatLeadsClass(const TBookSeat& Seat);
// The board pen the own user draws with: 1 the podium teacher, 2 or 3 a student on
// that podium, else 0.
int32_t SeatBoardSlot(const TBookSeat& Seat);

// The teacher's tool bar over the book area.
enum TBookTool : int {
  btPlans, btShareScreen, btBack, btForward, btText, btClear, btScaleIn,
  btTool1, btTool2, btTool3, btTool4, btTool5, btTool6, btTool3A,
  btEditShare, btShare, btShareFile, btWebToBoard, btBoardClear, btBoardUndo, btBoardRedo,
  btCount
};
struct TToolPlace {
  bool Visible = false;
  int32_t Left = 0, Top = 6;
};
using TBookToolPlaces = std::array<TToolPlace, btCount>;
// Widths are the buttons' own (indexed by TBookTool); BarWidth the tool bar's.
// Hidden buttons keep their places too, so a button shown later stands right.
TBookToolPlaces LayoutBookTools(bool PodiumTeacher, int32_t WebVisible, int32_t BarWidth,
                                const std::array<int32_t, btCount>& Widths);

// The bottom bar of the textbook: the language button and its play and stop, the
// lights of the web, exercise and hidden modes.
struct TBookBottomBar {
  int32_t Height = 1;
  bool LangShown = false;  // Play and Stop follow it
  bool LangDown = false;
  int32_t LangHintText = 50;  // the UI text: 51 "英文" when down, 50 "中文"
  bool WebLit = false, ExLit = false, HideLit = false;
};
TBookBottomBar BookBottomBar(bool PodiumTeacher, int32_t WebVisible, int32_t LanguageID);
// Places of the bottom bar's buttons at the right end of a bar Width wide.
struct TBottomPlaces {
  int32_t Lang = 0, Stop = 0, Play = 0;
  static constexpr int32_t Top = 5;
};
TBottomPlaces PlaceBottomButtons(int32_t Width, int32_t LangWidth, int32_t StopWidth, int32_t PlayWidth);

// The splitter between the book area and the transcripts: a book area below 170
// pixels or leaving the chat under 200 is refused.
bool BookSplitterAllows(int32_t NewSize, int32_t ClientHeight);

// The teacher's page links that put document N of the office-document service on the
// board: the product's home address, then N. 0 when Target is no such link.
int32_t BoardDocumentOfLink(const std::string& Target, const std::string& HomePrefix);

// Two class pages are the same when they differ only in letter case, a trailing "/"
// or a missing "http://", or when both are pages of the classroom host's page ClassVcUrl.
bool SameClassUrl(const std::string& A, const std::string& B, const std::string& ClassVcUrl);

// The chat bar's size box: no number or 0 is 10, the rest kept to 5..30.
int32_t ChatFontSize(const std::string& Text);

}  // namespace vizu
