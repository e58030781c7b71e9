#pragma once
// The whole-lesson recordings a learner may listen to and send: role play, whole-text
// reading (a song's singing along) and recitation (a song's karaoke). vizu's upload
// panel and the e-book pane's list the same three rows and judge them alike.
#include <cstdint>
#include <functional>

namespace vizu {

// Rows 1..3 of the upload table; the MP3 composer's kind is the row + 1.
constexpr int kUploadRowCount = 3;

// The open lesson sings along to its music (both flag words positive): it has no role
// play, and its rows read as songs. False when no lesson is open.
bool UploadSongLesson();
// Whether row's recording of the open lesson can be listened to and sent. Role play:
// one role line (a section above 0) with audio holds a take. Whole text: every
// sentence with audio holds a take, or, for editions at 0 or above, some of them do.
// hasTake(segment) says whether a recorder segment holds a take.
bool UploadRowReady(int Row, const std::function<bool(int32_t segment)>& hasTake);

}  // namespace vizu
