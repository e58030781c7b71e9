#pragma once
// Where the learner's files live. A program folder the learner may write keeps them
// (User, MyBook, Download, temp, the lists of lib/ the learner chooses), as it always
// has; a program folder installed for every user, which the learner cannot write,
// sends them to the learner's own data folder, laid out the same way. The program's
// own files (lib/, its pictures, the default book) are read from the program folder
// either way.
#include <string>

namespace vizu {

// True when this process may make files in folder (or, where it is not there yet,
// in the folder it would be made in), as the user it runs as: an install owned by
// root is not the learner's to write, a read-only mount nobody's.
bool FolderWritable(const std::string& folder);
// The root of the learner's files for a program folder (both with a trailing "/"):
// the program folder while it can be written, else the user's data folder, else (no
// home folder to put one in) the program folder. Writes nothing.
std::string LearnerFilesRoot(const std::string& programFolder);
// What the window says, once, at the start that made the learner's data folder.
std::string DataFolderNotice(const std::string& folder);

}  // namespace vizu
