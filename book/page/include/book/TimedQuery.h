#pragma once
// The timed query of the open lesson (its extras' TMQU chunk): steps that play a
// stretch of the lesson, wait, or record the answer to a recording field of the page
// for a set time, each with its hint.
#include <cstdint>
#include <string>

namespace vizu {

enum TTimedQueryKind : uint8_t { kTimedQueryPlay = 1, kTimedQueryWait = 2, kTimedQueryRecord = 3 };

struct TTimedQueryStep {
  uint8_t Kind = 0;
  int32_t Duration = 0;   // ms, waits and recordings
  int16_t Sentence = 0;   // a record step: the sentence whose page view names the field
  int32_t Start = 0, Length = 0;  // a play step's stretch of the book audio
};

// The open lesson's number of steps.
int32_t TimedQueryCount();
// Step n, from 1; a step of kind 0 outside the query.
TTimedQueryStep TimedQueryStepAt(int32_t n);
// The hint of step n (entry n - 1 of the texts); empty when there is none.
std::string TimedQueryHint(int32_t n);
bool HasTimedQueryHint(int32_t n);
// What the hint shows of a step of `duration` ms after `elapsed` ms at a tick of
// `tick` ms: the whole seconds left, never below 0, and "秒" (GBK).
std::string TimedQuerySecondsLeft(int32_t duration, int64_t elapsed, int32_t tick);
// The recording field sentence t's page view names; 0 when t is no sentence of the
// lesson or the field is no recording field.
int32_t TimedQueryRecordingField(int32_t t);

}  // namespace vizu
