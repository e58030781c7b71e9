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
//     stop, record, prev, next, replay, volume, speed, noise, settings, zoomin, zoomout,
//     zoomreset, zoomplay, check, cross, close, min, max, restore, home, book, class,
//     help, lesson, room, maker, partner, dict, menu, up, down, left, right
//   bigplay, bigrecord, bigstop   56 x 56 round buttons of the study panels
//   button_green, button_white, button_orange   100 x 34 faces for captions, made to
//     fit by CaptionAutoSize
//   nav_<home|book|class|help|lesson|room|maker|partner>, nav_up, nav_down   the
//     navigation bar (glyph over caption), lit when on show
//   dialog_close   the dialog box's close button
//   hscroll, vscroll   scroll bars with a thumb (12 thick)
//   slider   the seek sliders (play progress, volume, speed): no thumb picture, so a
//     click seeks; the fill carries the knob
//   speedbar   the picture slider's track, fill and thumb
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
void LoadVekImageButtonFaces(TVekImageButton& button, const std::string& name);
void LoadVekScrollbarParts(TVekScrollbar& bar, const std::string& name);
void LoadVekImageScrollbarParts(TVekImageScrollbar& bar, const std::string& name);

}  // namespace vizu
