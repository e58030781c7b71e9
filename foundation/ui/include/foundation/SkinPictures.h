#pragma once
// The program's pictures: <program folder>/lib/Images, drawn at build time by our own
// picture tool (foundation/tools/MakeSkinPictures). Besides the pictures the program
// loads by name (score/big/<n>.png, score/small/<n>.png, hint<n>.png, flash<n>.png,
// ll.png, mm.png, rr.png) the tool draws the faces the forms give their skinned
// controls, under skin/:
//   TVekButton faces       skin/<name>_up.png, _dn, _on, _off (and _off2 where drawn)
//   TVekImageButton faces  skin/<name>_default.png, _over, _off (and _default1,
//                          _over1, _off1 for the second set, e.g. "play" shows pause)
//   TVekScrollbar parts    skin/<name>_arrowup.png, _arrowdn, _arrowupn, _arrowdnn,
//                          _scroll, _scrollc, _bar
//   TVekImageScrollbar     skin/<name>_track.png, _fill, _thumb
// The sets drawn:
//   icon faces (32 x 32, all six button faces): play (pause as its second set), pause,
//     stop, record, prev, next, replay, volume, bell, speed, noise, settings, zoomin,
//     zoomout, zoomreset, zoomplay, check, cross, close, min, max, restore, home, book,
//     class, help, lesson, room, maker, partner, user, dict, menu, up, down, left, right
//   bigplay, bigrecord, bigstop   56 x 56 round buttons of the study panels
//   button_green, button_white, button_orange   100 x 34 faces for captions, made to
//     fit by CaptionAutoSize
//   nav_<home|book|class|help|lesson|room|maker|partner>, nav_up, nav_down   the
//     navigation bar (glyph over caption), lit when on show
//   dialog_close   the close cross of the dialog box (its image button faces) and of
//     the panels (their skinned buttons' _up, _dn, _on)
//   hscroll, vscroll   scroll bars with a thumb (12 thick)
//   slider   the seek sliders (play progress, volume, speed): no thumb picture, so a
//     click seeks; the fill carries the knob
//   speedbar   the picture slider's track, fill and thumb
//   skin/reading_count.png   the repeat count box of continuous play (24 x 14: its
//     arrows at the ends a press lowers or raises the count by, its middle clear for
//     the count)
// The main window's pictures, loaded into its picture controls:
//   frame/right.png, frame/book_right.png   right borders of the web panels (10 x 480;
//     400 rows at the top and 40 at the bottom kept when stretched)
//   frame/book_bottom.png   their bottom border (64 x 10, stretched whole)
//   frame/operation_r.png, frame/operation_b.png   the operation areas' right border
//     (10 x 320, 250 rows at the top kept) and its bottom corner (10 x 16)
//   frame/pane_top.png, frame/pane_score.png, frame/pane_bottom.png   the e-book
//     pane's mode strip, score strip (260 x 40) and bottom border (260 x 10), 100
//     columns kept at both ends
//   frame/dict_t.png, _l, _r, _b   the floating dictionary's caption (64 x 26) and
//     frame (4 x 80 sides: 30 rows at the top and 20 at the bottom kept)
//   frame/scroll_v.png, frame/scroll_h.png   track templates of the scroll bars whose
//     length follows their table (12 thick, 120 long, 20-pixel ends)
//   title/logo.png, title/logo_tessel.png   the title bar's logos (150 x 44)
//   login.png   the log-in panel (440 x 420; the edits' fields at tops 238 and 293,
//     38 high; the edits 20 high at x 104, 266 wide)
//   splash.png   the first start's splash (520 x 300)
//   hint_icon.png   the hint panel's pointer (44 x 54 on white, the see-through
//     colour; its tip at (5, 50))
//   skin/user_*   the title bar's log-in icon (an icon face like those above)
//   maker/split.png   the courseware maker's split marker and cursor (16 x 16; its
//     top-left pixel's colour is see-through)
#include <string>

#include "vcl/Graphics.h"

namespace vizu {

class TVekButton;
class TVekImageButton;
class TVekScrollbar;
class TVekImageScrollbar;

// The pictures' folder, ending in "/".
std::string ImagesFolder();
// name is relative to the pictures' folder ("skin/play_up.png"); false (picture
// emptied) when it does not load.
bool LoadSkinPicture(vcl::TPicture& picture, const std::string& name);

// Each loads the faces or parts of that name that exist and leaves the others.
void LoadVekButtonFaces(TVekButton& button, const std::string& name);
// The caption faces of that name fitted to width with their ends kept: the button takes
// that width.
void FitCaptionFaces(TVekButton& button, const std::string& name, int width);
// A button showing caption (GBK) on the caption faces of that name, the faces fitted to
// the button's width with their ends kept, the caption in their middle.
void GiveCaptionFaces(TVekButton& button, const std::string& name, const std::string& caption);
void LoadVekImageButtonFaces(TVekImageButton& button, const std::string& name);
// The faces of that name scaled to width x height, the button of that size and keeping
// it: a button paints itself at its face's size.
void FitVekImageButtonFaces(TVekImageButton& button, const std::string& name, int width, int height);
void LoadVekScrollbarParts(TVekScrollbar& bar, const std::string& name);
// The same, the track stretched (its ends kept) so the bar is length long along its kind.
void LoadVekScrollbarParts(TVekScrollbar& bar, const std::string& name, int length);
void LoadVekImageScrollbarParts(TVekImageScrollbar& bar, const std::string& name);

}  // namespace vizu
