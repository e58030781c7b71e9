#pragma once
// Reciting a song lesson over its music records the whole song in one take. Each
// sentence's recitation take is then the part of that take recorded while the
// sentence's part of the music played, and the parts are mixed over the model
// audio. vizu's main window and the e-book pane both finish a song this way.
#include <cstdint>
#include <functional>

#include "book/BokInfos.h"

namespace vizu {

// The dubbing table holds this many sentences; a longer song stops there.
constexpr int32_t kSongTakeSentences = 800;

// Cuts take takeSegment of the voice form's recorder into the recitation slots of
// the first sentenceCount sentences (at most kSongTakeSentences) and mixes them;
// musicAtTake is where the music stood (book-audio bytes) as the take began.
// Nothing without music, lesson audio or the take. Returns the sentences mixed.
int32_t MixSongTakeWithMusic(const TLessonRecord& lesson, int32_t sentenceCount, int32_t takeSegment,
                             int32_t musicAtTake);

// The learner's song from the first sentence's take (sought from sentence 1 up to,
// not including, the last) to the last one's (from the last down to sentence 2);
// take(k, start, end) gives sentence k's take. False when either is missing or the
// last does not end after the first begins.
bool SongTakeSpan(int32_t count, const std::function<bool(int32_t k, int32_t& start, int32_t& end)>& take,
                  int32_t& from, int32_t& to);

}  // namespace vizu
