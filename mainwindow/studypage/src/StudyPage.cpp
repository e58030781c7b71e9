/*
 * Turns a mode's state into the set of bar buttons it shows. Fields left alone keep TOpButtons'
 * defaults, so those buttons stay hidden and Usable stays true.
 */
#include "mainwindow/StudyPage.h"

#include "foundation/AppGlobals.h"

namespace vizu {

TOpButtons ContinuousPlay(bool playing, bool english, bool chinese) {
  const auto& u = UserSettings();
  TOpButtons b;
  b.Play = !playing;
  b.Pause = playing;
  b.English = english;
  b.Chinese = chinese;
  b.CircleNo = !u.LoopFlag1;
  b.Circle = u.LoopFlag1;
  b.Leading = !u.ReadingMode1;
  return b;
}

TOpButtons SentenceSteps(bool playing) {
  TOpButtons b;
  b.Play = !playing;
  b.NextSent = playing;
  return b;
}

TOpButtons RunOfSentences(bool playing, bool english, bool chinese, uint8_t readingMode) {
  TOpButtons b;
  b.Play = !playing;
  b.Pause = playing;
  b.English = english;
  b.Chinese = chinese;
  // Holding a value is what shows the button; an empty optional would hide it.
  b.Replay = true;
  b.Leading = !readingMode;
  return b;
}

}  // namespace vizu
