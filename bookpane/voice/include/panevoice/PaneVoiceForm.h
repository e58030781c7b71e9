#pragma once
// The pane's voice form functions that score a take locally: the model's audio
// cut from the book audio and the learner's take, both at the features' 11025 Hz.
#include <cstdint>
#include <string>

#include "voice/AdvancedwavPlayer.h"
#include "voice/AdvancedwavRec.h"

namespace panevoice {

constexpr uint32_t ScoreRate = 11025;

// The book audio from data offset Start to End as 16-bit PCM at ScoreRate, read
// in whole blocks of 10000 bytes: a range under one block gives nothing.
std::string ExtractWavRange(vizu::TAdvancedwavPlayer& Player, int32_t Start, int32_t End);

// What ScoreSegmentLocally returns when it could not score: -1 no model, -2 no
// take, -3 no score (the model has nothing voiced to compare with). None is ever
// a score to show.
constexpr int32_t NoModel = -1;
constexpr int32_t NoTake = -2;
constexpr int32_t NoScore = -3;

// The shown local score (45..100) of take Segment against the book audio Start..End.
int32_t ScoreSegmentLocally(vizu::TAdvancedwavPlayer& Player, vizu::TAdvancedwavRec& Recorder, int32_t Segment,
                            int32_t Start, int32_t End);

}  // namespace panevoice
