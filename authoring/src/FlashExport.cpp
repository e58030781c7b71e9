// The Flash export's flow. Files left beside the movie after a failed step (script,
// picture, MP3) are kept on purpose: the author can still use them.
#include "authoring_tools/FlashExport.h"

#include <algorithm>

#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// Gives one item as comma-separated fields: text, left, top, right, bottom, audio start and
// length, font size, style, face and lead. Positions are scaled to a movie 550 wide.
std::string Entry(const TFlashTextItem& item, int32_t pw, int32_t m, int32_t lessonAudioStart, int32_t rateFactor) {
  auto scale = [pw](int32_t v) { return std::to_string(int64_t{v} * 550 / pw); };
  // With pw 1100 and m 8, a Left of 28 gives 14 - 4 = 10.
  auto x = [&](int32_t v) { return std::to_string(int64_t{v} * 550 / pw - int64_t{m} * 550 / pw); };
  // Dividing before multiplying keeps the result even: with a factor of 4, both 400 and 403 give
  // 200.
  auto to22050 = [rateFactor](int64_t p) { return std::to_string(p / std::max(rateFactor, 1) * 2); };
  // Backslashes are doubled first, or the ones that stand for commas and semicolons would be
  // doubled too. The text a,b;c becomes a\1b\2c, which leaves the plain comma and semicolon free
  // as separators.
  std::string text = rtl::ReplaceAll(item.Text, "\\", "\\\\");
  text = rtl::ReplaceAll(text, ",", "\\1");
  text = rtl::ReplaceAll(text, ";", "\\2");
  return text + "," + x(item.Left) + "," + scale(item.Top) + "," + x(item.Right) + "," + scale(item.Bottom) + "," +
         to22050(int64_t{item.AudioStart} - lessonAudioStart) + "," + to22050(item.AudioLength) + "," +
         scale(item.FontSize) + "," + std::to_string(item.Style) + "," + std::to_string(item.Face) + "," +
         std::to_string(item.Lead);
}

std::string Entries(const std::vector<TFlashTextItem>& items, int32_t pw, int32_t m, int32_t start, int32_t rate) {
  std::string out;
  for (const TFlashTextItem& item : items) {
    if (!out.empty()) out += ";";
    out += Entry(item, pw, m, start, rate);
  }
  return out;
}

// The script's string literal: backslashes, apostrophes and double quotes escaped.
std::string ScriptLiteral(const std::string& entries) {
  // The marks made by Entry are escaped again: \1 is written \\1, which the script reads back as
  // \1. Backslashes go first so that those added for quotes stay single.
  std::string s = rtl::ReplaceAll(entries, "\\", "\\\\");
  s = rtl::ReplaceAll(s, "'", "\\'");
  return rtl::ReplaceAll(s, "\"", "\\\"");
}

}  // namespace

// Never more than 8, even for empty lists. An item further left lowers it, so that after the
// subtraction in Entry no item starts left of 0.
int32_t FlashLeftMargin(const std::vector<TFlashTextItem>& eng, const std::vector<TFlashTextItem>& chi) {
  int32_t m = 8;
  for (const auto* list : {&eng, &chi})
    for (const TFlashTextItem& item : *list) m = std::min(m, item.Left);
  return m;
}

TFlashTexts BuildFlashTexts(const std::vector<TFlashTextItem>& eng, const std::vector<TFlashTextItem>& chi,
                            int32_t pageWidth, int32_t lessonAudioStart, int32_t rateFactor) {
  const int32_t pw = std::max(pageWidth, 550);
  const int32_t m = FlashLeftMargin(eng, chi);
  const std::string engEntries = Entries(eng, pw, m, lessonAudioStart, rateFactor);
  const std::string chiEntries = Entries(chi, pw, m, lessonAudioStart, rateFactor);
  TFlashTexts t;
  rtl::TStringList script;
  script.Add("var EngCnt:Number = " + std::to_string(eng.size()) + ";");
  script.Add("var EngArrStr:String;");
  script.Add("EngArrStr=\"" + ScriptLiteral(engEntries) + "\";");
  script.Add("var ChiCnt:Number = " + std::to_string(chi.size()) + ";");
  script.Add("var ChiArrStr:String;");
  script.Add("ChiArrStr=\"" + ScriptLiteral(chiEntries) + "\";");
  t.Script = script.Text();
  // The movie data skips the literal escaping and is UTF-8, while the script keeps the items' own
  // encoding. An empty list is passed as "a".
  t.EngData = engEntries.empty() ? "a" : rtl::GbkToUtf8(engEntries);
  t.ChiData = chiEntries.empty() ? "a" : rtl::GbkToUtf8(chiEntries);
  return t;
}

// Returns a GBK message for success and failure alike; a step that fails ends the export at once.
std::string ExportFlashMovie(const TFlashExportJob& job) {
  const std::string root = ProgramState().DataRoot();
  rtl::ForceDirectories(root + "temp");
  if (!rtl::ReplaceFileBytes(rtl::ChangeFileExt(job.SwfPath, ".txt"), job.Texts.Script)) return rtl::Gbk("导出文字出错");

  // The player is closed only while the audio is extracted, and it is reopened before any of the
  // returns below.
  if (job.ClosePlayer) job.ClosePlayer();
  const std::string wav = LessonWavePath(0);
  const int64_t exported = ExtractLessonWave(job.Audio, 0, wav);
  if (job.OpenPlayer) job.OpenPlayer();
  // Stays empty when extraction failed or there is no encoder; that is reported only at the sound
  // step, after the picture has been written.
  const std::string mp3 = exported >= 0 && job.EncodeMp3 ? job.EncodeMp3(wav, root + "temp/Sount.mp3") : std::string();

  std::string templatePath;
  GetSwfTemplate(templatePath);
  if (!rtl::ReplaceFileBytes(rtl::ChangeFileExt(job.SwfPath, ".jpg"), job.Jpeg)) return rtl::Gbk("导出图片出错");
  // work1 comes out of the picture step, is handed on through sound and texts, and is what gets
  // renamed at the end.
  const std::string work1 = root + "temp/workertemp1.swf", work2 = root + "temp/workertemp2.swf";
  if (!PutSwfPicture(job.Jpeg, job.PictureHeight, job.Refit, templatePath, work1)) return rtl::Gbk("导出图片出错");

  std::string sound;
  if (mp3.empty() || !rtl::ReadFileBytes(mp3, sound)) return rtl::Gbk("导出声音出错");
  if (!rtl::ReplaceFileWithCopy(rtl::ChangeFileExt(job.SwfPath, ".mp3"), mp3)) return rtl::Gbk("导出声音出错");
  // The movie's sound is the exported audio, which starts at the lesson's first byte:
  // its length, not where the lesson ends in the book, sizes the sound.
  if (!PutSwfSound(sound, job.RateFactor, static_cast<int32_t>(exported), work1, work2))
    return rtl::Gbk("导出声音出错");

  if (!PutSwfTexts(job.Texts.EngData, job.Texts.ChiData, job.EngCount, work1, work2, job.ChiCount))
    return rtl::Gbk("导出文字出错");
  // The finished movie takes the old one's place in one step.
  const bool moved = rtl::RenameFile(work1, job.SwfPath);
  // Runs also when the rename failed; the earlier error returns leave these files where they are.
  for (const std::string& f : {mp3, wav, work1, work2}) rtl::DeleteFile(f);
  return rtl::Gbk(moved ? "保存成功" : "保存失败");
}

}  // namespace vizu
