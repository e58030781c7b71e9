// The phone-app project generator's files. The list comes from the service and its
// title from the designer: names become paths only through BareFileName, and text
// goes into the XML resources escaped.
#include "authoring_tools/PhoneProject.h"

#include <memory>

#include "authoring_tools/Publishing.h"
#include "book/BookListFile.h"
#include "book/ListNames.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// Relative to the project folder and ending in a slash, so file names are appended to it directly.
const char* const kSourceFolder = "src/com/kel/worker/";

// Splits a file after each '\n'. An unreadable file gives ok false and no lines, while an empty
// file gives ok true and also no lines, so callers that write back must look at ok.
std::vector<std::string> ReadLines(const std::string& file, bool& ok) {
  std::string text;
  ok = rtl::ReadFileBytes(file, text);
  std::vector<std::string> lines;
  size_t at = 0;
  while (ok && at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));  // each line keeps its own break
    at = end;
  }
  return lines;
}

// Adds no breaks of its own: lines from ReadLines still carry theirs, so unchanged lines are
// written back byte for byte, with "\r\n" or "\n" as they were.
bool WriteLines(const std::string& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return rtl::ReplaceFileBytes(file, text);
}

}  // namespace

// Pairs a picture's file name with its place in the project folder. The target folders are among
// those WritePhoneTemplateProject creates. The list is built on the first call and lives as long
// as the program, so the reference can be kept.
const std::vector<TPhonePicture>& PhonePictures() {
  static const std::vector<TPhonePicture> pictures = {
      {"icon_36.png", "res/drawable-ldpi/icon.png"},
      {"icon_48.png", "res/drawable-mdpi/icon.png"},
      {"icon_72.png", "res/drawable-hdpi/icon.png"},
      {"loading_back.png", "res/drawable-hdpi/loading_back.png"},
      {"loading_parten.png", "res/drawable-hdpi/loading_parten.png"},
      {"loading_book_icon.png", "res/drawable-hdpi/loading_book_icon.png"},
      {"loading_book_title.png", "res/drawable-hdpi/loading_book_title.png"},
      {"loading_book_back.png", "res/drawable-hdpi/loading_book_back.png"},
      {"loading_book_parten1.png", "res/drawable-hdpi/loading_book_parten1.png"},
      {"loading_book_parten2.png", "res/drawable-hdpi/loading_book_parten2.png"},
      {"loading_book_parten3.png", "res/drawable-hdpi/loading_book_parten3.png"},
  };
  return pictures;
}

// Derives all names of one phone project from the list number. Replaced has to be the start class
// that WritePhoneTemplateProject writes for the same mobile value, since RenamePhoneProject
// searches for that name and swaps in Activity.
TPhoneNames PhoneNames(int32_t listNumber, bool mobile) {
  TPhoneNames n;
  n.Number = Id4(listNumber);
  n.WorkFolder = ProgramState().DataRoot() + "PhoneBook/" + n.Number + "/";
  n.Package = (mobile ? "kel_m" : "kel") + n.Number;
  n.Activity = (mobile ? "Kel_Mivo_M_" : "Kel_Mivo_") + n.Number;
  n.Replaced = mobile ? "Demo" : "Kel_Loading_Activity";
  // Template has no closing slash, so the project folder can be formed by adding to its name. The
  // project thus lies beside its template: KelBook_M with number 0012 gives KelBook_M_0012/.
  n.Template = ProgramState().AppRootPath + "PhoneTemplate/KelBook" + (mobile ? "_M" : "");
  n.Project = n.Template + "_" + n.Number + "/";
  return n;
}

// The app name is the title up to its first "_": "Words_2" gives "Words", and a title without one
// is kept whole. The title is walked as GBK, two bytes at a time after a lead byte.
std::string PhoneAppName(const std::string& title) {
  // A second byte of a Chinese character can be "_": only a "_" of its own ends the name.
  size_t at = 0;
  while (at < title.size() && title[at] != '_') at += rtl::IsGbkLeadByte(static_cast<unsigned char>(title[at])) ? 2 : 1;
  return CutToWholeChars(title, at);
}

// Replaces what stands between key and terminator, on the first line that has both in this order.
// Key and terminator stay, so a second run finds the same place again: with <name> and </name>,
// only KelBook changes in <name>KelBook</name>. The value is inserted as given, so the caller
// escapes it. Returns false when the file cannot be read or no line matches.
bool ReplaceAfterKeyUtf8(const std::string& file, const std::string& key, const std::string& terminator,
                         const std::string& value) {
  bool ok = false;
  std::vector<std::string> lines = ReadLines(file, ok);
  for (std::string& line : lines) {
    const size_t k = line.find(key);
    if (k == std::string::npos) continue;
    const size_t t = line.find(terminator, k + key.size());
    // A key whose terminator is not on the same line is passed over, and the search goes on with
    // the next line.
    if (t == std::string::npos) continue;
    line.replace(k + key.size(), t - k - key.size(), value);
    return WriteLines(file, lines);
  }
  return false;
}

// Replaces each occurrence, line by line, so oldText cannot match across a line break. True means
// the file was read and written, not that oldText was found.
bool ReplaceInFile(const std::string& file, const std::string& oldText, const std::string& newText) {
  bool ok = false;
  std::vector<std::string> lines = ReadLines(file, ok);
  // A failed read gives no lines, and writing those back would replace the file with an empty one.
  if (!ok) return false;
  for (std::string& line : lines) line = rtl::ReplaceAll(line, oldText, newText);
  return WriteLines(file, lines);
}

// Escapes for two readers: the XML parser needs the entities, and Android's string resources need
// the backslashes. Tom's becomes Tom\'s and @home becomes \@home. Line breaks are dropped. Working
// on single bytes is enough, since every byte of a longer UTF-8 character is 0x80 or higher.
std::string AndroidStringText(const std::string& utf8) {
  // A resource text that starts with "@" or "?" would be read as a reference.
  std::string out = !utf8.empty() && (utf8[0] == '@' || utf8[0] == '?') ? "\\" : "";
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': case '\n': break;
      default: out += c;
    }
  }
  return out;
}

// Turns a copy of the template at n.Project into the project of one list. appName has to be UTF-8
// already, while PhoneAppName works on GBK; nothing here converts it. The edits rely on keys that
// stand in the template's text, so a change there needs the same change here.
void RenamePhoneProject(const TPhoneNames& n, const std::string& appName) {
  const std::string& p = n.Project;
  ReplaceAfterKeyUtf8(p + "res/values/strings.xml", "<string name=\"app_name\">", "</string>", AndroidStringText(appName));
  ReplaceAfterKeyUtf8(p + "AndroidManifest.xml", "package=\"com.corvalune.vantorel.", "\"", n.Package);
  ReplaceInFile(p + "AndroidManifest.xml", n.Replaced, n.Activity);
  // Android generates the class R in the manifest's package, so the imports in these sources must
  // name the same n.Package that was just put into the manifest.
  for (const char* source : {"ListView_Service.java", "Kel_Bok_List_Activity.java", "Kel_BookCase_Activity.java",
                             "Kel_BookCase_BackView.java", "Kel_Loading_Activity.java", "Kel_Main_Activity.java",
                             "Kel_Player_Activity.java", "Demo.java", "IAPHandler.java", "Kel_Bok_Content_View.java",
                             "NavActivity.java"})
    ReplaceAfterKeyUtf8(p + kSourceFolder + source, "import com.corvalune.vantorel.", ".R;", n.Package);
  ReplaceAfterKeyUtf8(p + ".project", "<name>", "</name>", n.Activity);
  for (const std::string& source : {n.Replaced + ".java", std::string("IAPHandler.java"), std::string("IAPListener.java"),
                                    std::string("Kel_Bok_List_Activity.java")})
    ReplaceInFile(p + kSourceFolder + source, n.Replaced, n.Activity);
  // Java wants a public class in a file of the same name, so the file follows its class. This
  // comes last because the edits above still open it under its old name.
  rtl::RenameFile(p + kSourceFolder + n.Replaced + ".java", p + kSourceFolder + n.Activity + ".java");
}

// Joins the books of listinfo.mivo into workdata.mivo and writes datainfo.mivo, one line per book
// with id, position and size. A 100-byte book 7 at position 0 gives "7,0,100,;", and a book 9 of
// 50 bytes after it gives "9,100,50,;", with ids "7,9". The first book that cannot be had ends the
// work with false; ids then holds those packed before it. memo may be empty.
bool PackPhoneBooks(const TPhoneNames& n, const std::string& mediaRoot, std::string& ids,
                    const std::function<void(const std::string&)>& memo) {
  ids.clear();
  std::string list;
  if (!rtl::ReadFileBytes(n.WorkFolder + "listinfo.mivo", list) || list.size() < TBookListHeader::kSize) return false;
  const TBookListHeader header = TBookListHeader::Unpack(list);
  auto work = std::make_unique<rtl::TReplacingFile>(n.WorkFolder + "workdata.mivo");
  if (!work->Ok()) return false;
  rtl::TStringList info;
  bool ok = true;
  for (int32_t k = 0; k < header.RecordCount && ok; ++k) {
    // The offsets come from the file, so they are computed in 64 bits and checked against its size
    // before the record is unpacked. A record that does not fit ends the loop without setting ok
    // to false.
    const int64_t at = int64_t{header.RecordsOffset} + int64_t{k} * TBookListRecord::kSize;
    if (at < 0 || at + static_cast<int64_t>(TBookListRecord::kSize) > static_cast<int64_t>(list.size())) break;
    const TBookListRecord r = TBookListRecord::Unpack(std::string_view(list).substr(static_cast<size_t>(at)));
    const std::string name = BareFileName(r.FileName);
    if (memo) memo(rtl::Gbk("下载文件：") + name);
    std::string book;
    // A download error is only logged here. Whether the book counts is decided by the read below,
    // which needs the file in the work folder. A name that BareFileName leaves empty is not
    // fetched and fails there.
    try {
      if (!name.empty()) HttpGetToFile(mediaRoot + "/Mivo_ForProduct/MivoMediaFile/" + name, n.WorkFolder + name);
    } catch (const std::exception& e) {
      rtl::LogError("PackPhoneBooks: " + std::string(e.what()));
    }
    ok = !name.empty() && rtl::ReadFileBytes(n.WorkFolder + name, book);
    if (!ok) break;
    // The position must be taken before the book is written, as Write moves it to the book's end.
    const std::string line = std::to_string(r.BookId) + "," + std::to_string(work->Position()) + "," +
                             std::to_string(book.size()) + ",;";
    work->Write(book);
    info.Add(line);
    if (memo) memo(line);
    ids += (ids.empty() ? "" : ",") + std::to_string(r.BookId);
    rtl::DeleteFile(n.WorkFolder + name);
  }
  // Commit is called only if no book failed.
  ok = ok && work->Commit();
  return rtl::ReplaceFileBytes(n.WorkFolder + "datainfo.mivo", info.Text()) && ok;
}

// Changes the title inside the list file. Only the first kSize bytes are replaced and the records
// behind them keep their bytes, so Pack has to return exactly kSize bytes or RecordsOffset would
// no longer fit. A file shorter than a header is refused.
bool SetBookListTitle(const std::string& listFile, const std::string& title) {
  std::string list;
  if (!rtl::ReadFileBytes(listFile, list) || list.size() < TBookListHeader::kSize) return false;
  TBookListHeader header = TBookListHeader::Unpack(list);
  header.Title = title.substr(0, 150);
  list.replace(0, TBookListHeader::kSize, header.Pack());
  return rtl::ReplaceFileBytes(listFile, list);
}

// Writes a small project that RenamePhoneProject can work on. folder comes without a closing
// slash, and files of the same names are replaced. mobile selects the start class and must agree
// with the value given to PhoneNames.
bool WritePhoneTemplateProject(const std::string& folder, bool mobile) {
  const std::string f = folder + "/";
  const std::string first = mobile ? "Demo" : "Kel_Loading_Activity";
  bool ok = true;
  for (const char* sub : {"res/values", "res/drawable-ldpi", "res/drawable-mdpi", "res/drawable-hdpi", "assets",
                          "src/com/kel/worker"})
    ok = rtl::ForceDirectories(f + sub) && ok;
  // The write stands before "&& ok", so one failed file does not keep the others from being
  // written, yet the result stays false.
  auto put = [&](const std::string& name, const std::string& text) { ok = rtl::ReplaceFileBytes(f + name, text) && ok; };
  // The app_name element must stay on one line, because ReplaceAfterKeyUtf8 looks for the closing
  // tag on the line of the opening one. The same holds for the package attribute and the project
  // name below.
  put("res/values/strings.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n    <string name=\"app_name\">Mivo</string>\n"
      "    <string name=\"loading\">Loading</string>\n</resources>\n");
  put("AndroidManifest.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\"\n"
      "    package=\"com.corvalune.vantorel.kel0000\" android:versionCode=\"1\" android:versionName=\"1.0\">\n"
      "    <application android:icon=\"@drawable/icon\" android:label=\"@string/app_name\">\n"
      "        <activity android:name=\"com.kel.worker." + first + "\" android:label=\"@string/app_name\">\n"
      "            <intent-filter>\n"
      "                <action android:name=\"android.intent.action.MAIN\" />\n"
      "                <category android:name=\"android.intent.category.LAUNCHER\" />\n"
      "            </intent-filter>\n"
      "        </activity>\n"
      "        <activity android:name=\"com.kel.worker.Kel_Bok_List_Activity\" />\n"
      "        <activity android:name=\"com.kel.worker.Kel_Player_Activity\" />\n"
      "    </application>\n"
      "</manifest>\n");
  put(".project",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<projectDescription>\n\t<name>KelBook</name>\n\t<comment></comment>\n"
      "\t<projects>\n\t</projects>\n</projectDescription>\n");
  // Puts the package line and the import of R in front of each body. kel0000 is the part between
  // key and ".R;" that RenamePhoneProject exchanges for the real package.
  auto source = [&](const std::string& name, const std::string& body) {
    put(std::string(kSourceFolder) + name + ".java",
        "package com.kel.worker;\n\nimport com.corvalune.vantorel.kel0000.R;\n\n" + body);
  };
  source(first, "public class " + first + " extends android.app.Activity {\n"
                "    // Shows the loading screens, then the book list.\n"
                "    void next() { new android.content.Intent(this, Kel_Bok_List_Activity.class); }\n}\n");
  // The other variant's first activity is an ordinary class here.
  const std::string other = mobile ? "Kel_Loading_Activity" : "Demo";
  source(other, "public class " + other + " extends android.app.Activity {\n}\n");
  // This class and the next two name the start class, which is why RenamePhoneProject runs
  // ReplaceInFile over their files.
  source("IAPHandler", "public class IAPHandler {\n    // Returns to " + first + " after a purchase.\n"
                       "    Class<?> back = " + first + ".class;\n}\n");
  source("IAPListener", "public class IAPListener {\n    Class<?> back = " + first + ".class;\n}\n");
  source("Kel_Bok_List_Activity", "public class Kel_Bok_List_Activity extends android.app.Activity {\n"
                                  "    Class<?> start = " + first + ".class;\n}\n");
  // These bodies do not mention the start class, so only their import line matters for renaming.
  for (const char* plain : {"ListView_Service", "Kel_BookCase_Activity", "Kel_BookCase_BackView", "Kel_Main_Activity",
                            "Kel_Player_Activity", "Kel_Bok_Content_View", "NavActivity"})
    source(plain, std::string("public class ") + plain + " {\n}\n");
  // Goes through put and not source, since this class has no import of R. The comma-separated ids
  // from PackPhoneBooks have the form of the list between these braces.
  put(std::string(kSourceFolder) + "Kel_Bok_Content.java",
      "package com.kel.worker;\n\npublic class Kel_Bok_Content {\n"
      "    // The books packed in assets/workdata.mivo, in datainfo.mivo's order.\n"
      "    private int[] BookID_Assets={0};\n}\n");
  return ok;
}

}  // namespace vizu
