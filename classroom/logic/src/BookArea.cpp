/*
 * Works out the state of the book area from plain values: who leads the class, where tools and
 * buttons stand, which of them are lit, and what a link or a typed size means. The functions keep
 * no state and touch no controls, so the caller passes in current widths and applies the result.
 */
#include "classlogic/BookArea.h"

#include <algorithm>
#include <cctype>

#include "rtl/Strings.h"

namespace vizu {

bool SeatLeadsClass(const TBookSeat& Seat) { return Seat.InRoom && Seat.OnPodium1 && Seat.Level > 7; }

// The class leader gets slot 1 whatever OwnSlot says; anyone else in the room keeps only slot 2 or
// 3, and 0 means no slot.
int32_t SeatBoardSlot(const TBookSeat& Seat) {
  if (!Seat.InRoom) return 0;
  if (SeatLeadsClass(Seat)) return 1;
  return Seat.OwnSlot == 2 || Seat.OwnSlot == 3 ? Seat.OwnSlot : 0;
}

TBookToolPlaces LayoutBookTools(bool PodiumTeacher, int32_t WebVisible, int32_t BarWidth,
                                const std::array<int32_t, btCount>& Widths) {
  TBookToolPlaces p;
  // Fixed places of the share and board controls, shown by their own owners.
  p[btEditShare].Left = 25;
  p[btShare].Left = 25 + Widths[btEditShare] + 5;
  p[btBoardClear].Left = 45;
  p[btBoardUndo].Left = p[btBoardClear].Left + Widths[btBoardClear] + 15;
  p[btBoardRedo].Left = p[btBoardUndo].Left + Widths[btBoardUndo] + 15;
  p[btShareFile].Left = 25;
  if (!PodiumTeacher) return p;

  int32_t x = 10;
  for (TBookTool t : {btPlans, btShareScreen}) {
    p[t] = {true, x, 6};
    x += 30;
  }
  x += 5;
  const bool board = WebVisible == 2;
  for (TBookTool t : {btBack, btForward, btText, btClear}) {
    p[t].Visible = board;
    // Hidden board tools take no room. When shown they stand at 75, 105, 135 and 165.
    if (!board) continue;
    p[t].Left = x;
    x += 30;
  }

  // The right group stands from the bar's right end leftwards.
  int32_t left = BarWidth;
  // With a bar of 800 and widths of 50, btTool2 lands at 725 and btTool3 at 650, so the place
  // right of btTool3 is 705.
  for (TBookTool t : {btTool2, btTool3, btTool4, btTool6}) {
    left = left - Widths[t] - 25;
    p[t].Left = left;
  }
  p[btTool3].Visible = true;
  const int32_t rightOfTool3 = p[btTool3].Left + Widths[btTool3] + 5;
  p[btTool3A] = {false, rightOfTool3, 13};
  p[btWebToBoard] = {WebVisible == 1, rightOfTool3, 6};
  return p;
}

TBookBottomBar BookBottomBar(bool PodiumTeacher, int32_t WebVisible, int32_t LanguageID) {
  TBookBottomBar b;
  b.LangShown = PodiumTeacher && WebVisible == 0;
  b.Height = b.LangShown ? 40 : 1;
  b.LangDown = LanguageID == 1 && WebVisible != 1;
  b.LangHintText = b.LangDown ? 51 : 50;
  b.HideLit = LanguageID >= 4 && WebVisible != 1;
  b.ExLit = LanguageID == 3 && WebVisible != 1;
  b.WebLit = WebVisible == 1;
  return b;
}

TBottomPlaces PlaceBottomButtons(int32_t Width, int32_t LangWidth, int32_t StopWidth, int32_t PlayWidth) {
  TBottomPlaces p;
  p.Lang = Width - LangWidth - 15;
  p.Stop = p.Lang - StopWidth - 30;
  p.Play = p.Stop - PlayWidth - 10;
  return p;
}

bool BookSplitterAllows(int32_t NewSize, int32_t ClientHeight) {
  // A client height below 370 leaves no size that is allowed.
  return NewSize >= 170 && NewSize <= ClientHeight - 200;
}

int32_t BoardDocumentOfLink(const std::string& Target, const std::string& HomePrefix) {
  if (HomePrefix.empty()) return 0;
  const size_t at = Target.find(HomePrefix);
  if (at == std::string::npos) return 0;
  // The prefix is cut out wherever it stands, and what remains on both sides must be digits. At
  // most nine of them keeps the number within an int32.
  const std::string rest = Target.substr(0, at) + Target.substr(at + HomePrefix.size());
  // Only digits: a page of the site whose name begins with one is no document.
  if (rest.empty() || rest.size() > 9 || !std::all_of(rest.begin(), rest.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      }))
    return 0;
  return std::max(0, rtl::StrToIntDef(rest, 0));
}

// Case, a closing slash and a left-out HTTP scheme make no difference, but HTTP and HTTPS stay
// distinct. Two different addresses still match when both contain ClassVcUrl.
bool SameClassUrl(const std::string& A, const std::string& B, const std::string& ClassVcUrl) {
  auto norm = [](std::string s) {
    s = rtl::UpperCase(s);
    if (s.empty() || s.back() != '/') s += '/';
    if (!s.starts_with("HTTP://") && !s.starts_with("HTTPS://")) s = "HTTP://" + s;
    return s;
  };
  const std::string a = norm(A), b = norm(B);
  if (a == b) return true;
  // An empty text is found in every string, so without this test any two addresses would match.
  if (ClassVcUrl.empty()) return false;
  const std::string vc = rtl::UpperCase(ClassVcUrl);
  return a.find(vc) != std::string::npos && b.find(vc) != std::string::npos;
}

// Text that is no number and 0 both give 10; -3 gives 5 and 99 gives 30.
int32_t ChatFontSize(const std::string& Text) {
  int32_t n = rtl::StrToIntDef(Text, 10);
  if (n == 0) n = 10;
  return std::clamp(n, 5, 30);
}

}  // namespace vizu
