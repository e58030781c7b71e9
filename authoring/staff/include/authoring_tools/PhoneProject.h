#pragma once
// The phone-app project of a book list: a copy of the template project renamed after
// the list, with the designer's pictures and the list's books packed into its assets.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vizu {

struct TPhonePicture {
  const char* File;         // in the program folder
  const char* ProjectPath;  // in the project
};
// The eleven pictures, in the dialog's table order.
const std::vector<TPhonePicture>& PhonePictures();

struct TPhoneNames {
  std::string Number;       // the list number, four digits
  std::string WorkFolder;   // the program folder's PhoneBook/<number>/
  std::string Package;      // "kel" + number ("kel_m" for the mobile-operator variant)
  std::string Activity;     // "Kel_Mivo_" + number ("Kel_Mivo_M_")
  std::string Replaced;     // the template's activity: "Kel_Loading_Activity" ("Demo")
  std::string Template;     // the template project's folder
  std::string Project;      // the template's folder + "_" + number
};
TPhoneNames PhoneNames(int32_t listNumber, bool mobile);

// The title (GBK) up to its first "_" that is a character of its own, in whole
// characters; the whole title without one.
std::string PhoneAppName(const std::string& title);

// In the first line that holds key and, after it, terminator, the text between
// them becomes value; false (file unchanged) when no line does. The file is UTF-8.
bool ReplaceAfterKeyUtf8(const std::string& file, const std::string& key, const std::string& terminator,
                         const std::string& value);
// Every occurrence of oldText in the file becomes newText.
bool ReplaceInFile(const std::string& file, const std::string& oldText, const std::string& newText);

// Text for an Android string resource: XML escapes, then quotes and apostrophes
// escaped by a backslash as the resource compiler wants them, and a leading "@" or
// "?" too, which would otherwise name another resource.
std::string AndroidStringText(const std::string& utf8);

// The template's edits for the app (appName in UTF-8): its name, package, activity and
// the renamed activity source.
void RenamePhoneProject(const TPhoneNames& names, const std::string& appName);

// Appends each record's book (downloaded from mediaRoot's media folder into the work
// folder, then deleted) to workdata.mivo and its line to datainfo.mivo; ids gets
// "id1,id2,...". Stops (false) at a book that does not arrive. memo gets the
// progress lines.
bool PackPhoneBooks(const TPhoneNames& names, const std::string& mediaRoot, std::string& ids,
                    const std::function<void(const std::string&)>& memo);

// Writes the list title (at most 150 characters) into the list file's header.
bool SetBookListTitle(const std::string& listFile, const std::string& title);

// The template projects of our own (standard, and the mobile-operator variant): the
// text files and folders the generator edits.
bool WritePhoneTemplateProject(const std::string& folder, bool mobile);

}  // namespace vizu
