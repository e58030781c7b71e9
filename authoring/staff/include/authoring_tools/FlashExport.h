#pragma once
// The Flash export of the open lesson: the script text, the page picture, the
// lesson's sound and the text data go beside and into a movie made from the
// template. The main window draws the picture and encodes the MP3; the rest is here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "authoring_tools/LessonExport.h"
#include "authoring_tools/Swf.h"

namespace vizu {

// A text item of the page layout as the movie gets it.
struct TFlashTextItem {
  std::string Text;  // GBK
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t AudioStart = 0, AudioLength = 0;  // book audio bytes
  int32_t FontSize = 0;
  uint8_t Style = 0, Face = 0, Lead = 0;
};

struct TFlashTexts {
  std::string Script;   // the ".txt" beside the movie (GBK, CRLF lines)
  std::string EngData;  // the entries the movie reads (UTF-8); "a" for none
  std::string ChiData;
};

// The page's smallest left edge below 8, else 8.
int32_t FlashLeftMargin(const std::vector<TFlashTextItem>& eng, const std::vector<TFlashTextItem>& chi);
// pageWidth is raised to 550; positions scale to a 550-pixel page less the margin,
// audio offsets become 22050 Hz bytes from the lesson's first audio byte.
TFlashTexts BuildFlashTexts(const std::vector<TFlashTextItem>& eng, const std::vector<TFlashTextItem>& chi,
                            int32_t pageWidth, int32_t lessonAudioStart, int32_t rateFactor);

struct TFlashExportJob {
  std::string SwfPath;  // the chosen file, ending ".swf"
  TFlashTexts Texts;
  int32_t EngCount = 0, ChiCount = 0;
  std::string Jpeg;  // the page picture
  int32_t PictureHeight = 0;
  TSwfPictureRefit Refit;
  TLessonWaveSource Audio;
  int32_t RateFactor = 1;
  // Closed around the audio export so the book file is free; may be empty.
  std::function<void()> ClosePlayer, OpenPlayer;
  // Encodes the WAVE file into an MP3 file; gives the name it used, empty on failure.
  std::function<std::string(const std::string& wav, const std::string& mp3)> EncodeMp3;
};

// Runs the export and returns the report for the memo: "保存成功", or the failed
// step's "导出图片出错", "导出声音出错" or "导出文字出错".
std::string ExportFlashMovie(const TFlashExportJob& job);

}  // namespace vizu
