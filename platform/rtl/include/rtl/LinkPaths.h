#pragma once
// Paths that outside text names (a page's link, a peer's message), judged as the file
// system will use them: a check on one spelling and a use of another is how a link
// walks out of its folder.
#include <string>
#include <string_view>

namespace rtl {

// The path as the file system resolves it: letter case as OsPath finds it, then ".",
// ".." and symbolic links followed (what does not exist is only made normal); "" when it
// cannot be resolved or is not absolute.
std::string RealPath(const std::string& path);
// Whether path lies inside folder (never the folder itself), folder taken as RealPath
// and path both as RealPath (how the program opens it) and resolved as spelled (how a
// browser opens it): a sibling spelled in other letters, or a link out of the folder,
// is outside.
bool IsInsideRealFolder(const std::string& path, const std::string& folder);

// A link's path decoded once, as a browser reads it: "%" and two hexadecimal digits
// give that byte ("%00" too), anything else ("+" as well) stays as it is.
std::string UrlPathDecode(std::string_view s);
// A path a link names below folder, judged as it will be used: decoded once
// (UrlPathDecode; a zero byte makes it none), "\\" a separator as in a "file:" address,
// and the result is its RealPath when that lies inside folder, else "". Hand on
// exactly this path (FileUrlOf).
std::string LinkPathInFolder(const std::string& encoded, const std::string& folder);
// The "file:" address of an absolute path, every byte a URL may read otherwise ("%",
// "?", "#", blanks, "\\", bytes beyond ASCII, ...) percent-encoded: whoever decodes it
// once finds exactly this path.
std::string FileUrlOf(const std::string& path);

}  // namespace rtl
