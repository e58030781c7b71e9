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
// The names drawn are listed in the tool's catalogue.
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
