// Draws the courseware maker as an author sees it halfway through timing: a page
// with three tagged sentences and a picture, the audio panel with a selection, and
// saves it as a PNG.
//
//   RenderMaker <output .png>
//
// Everything the maker writes goes to a throw-away program folder.
#include <QApplication>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "audio/WavFile.h"
#include "authoring/SolidJpeg.h"
#include "authoring_ui/MakerFrame.h"
#include "foundation/AppGlobals.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

using namespace vizu;

namespace {

// Three bursts of a gliding tone with pauses between, like three spoken sentences.
std::string Speechlike() {
  std::string out;
  for (int s = 0; s < 3; ++s) {
    for (int k = 0; k < 22050 * (10 + 3 * s) / 10; ++k) {
      double t = k / 22050.0, envelope = std::sin(3.14159 * t / (1.0 + 0.3 * s)) * (0.6 + 0.4 * std::sin(9 * t));
      auto v = static_cast<int16_t>(12000 * envelope * std::sin(2 * 3.14159 * (180 + 60 * s + 40 * t) * t));
      out.append(reinterpret_cast<const char*>(&v), 2);
    }
    out.append(22050 / 2 * 2, '\0');
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: RenderMaker <output .png>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("vizu-maker-" + std::to_string(::getpid()));
  fs::create_directories(root);
  ProgramState().AppRootPath = root.string() + "/";
  int status = 1;
  {
    TSilentMakerPlayer player;
    TFrame_MivoMaker frame(nullptr, &player);
    frame.resize(900, 620);
    frame.NewCourseware();
    frame.ShowMaker();
    TMivoMaker& maker = frame.Maker();
    const std::string wav = root.string() + "/speech.wav";
    audio::WriteWavFile(wav, audio::MakePcmFormat(22050), Speechlike());
    maker.InsertAudio(wav, 0);
    maker.Text() = "<0,44100,0,24,0,1,1>Good%20morning.%0d<55125,106722,0,16,0,0,1>The%20cat%20sat%20on%20the%20mat." 
                   "%0d<0,0,0,16,0,0,1>Thank%20you%20very%20much.";
    const std::string jpeg = MakeSolidJpeg(160, 110, 200);
    const std::string picture = root.string() + "/picture.JPG";
    rtl::WriteFileBytes(picture, jpeg);
    maker.AddPicture(picture, 140);
    maker.CurItem = 1;
    frame.ToolButton_Open_WavChatClick();
    maker.SelStart = 55125 / TMivoMaker::kPairBytes;
    maker.SelEnd = 106722 / TMivoMaker::kPairBytes;
    frame.show();
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    frame.ToolButton_Wav_SepClick();  // nothing plays: the selection times nothing new
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    if (frame.Snapshot().save(QString::fromStdString(argv[1]), "PNG")) status = 0;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
