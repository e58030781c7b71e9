/*
 * Turns percent-encoded links into real paths held to one folder, and paths into file URLs.
 * LinkPathInFolder decodes the link, joins it to the folder and resolves letter case, dots and
 * symbolic links, then returns the path only if it still lies below the folder's own resolved
 * path.
 */
#include "rtl/LinkPaths.h"

#include <filesystem>

#include "rtl/Paths.h"

namespace rtl {

namespace {

// The path with ".", ".." and symbolic links resolved as far as it exists; "" for a
// path that is not absolute or cannot be resolved.
std::string Resolved(const std::string& path) {
  // System calls stop at a NUL, so a path holding one would be resolved as a shorter path than the
  // string says.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return "";
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
  return error ? std::string() : real.generic_string();
}

bool Below(const std::string& path, std::string base) {
  if (path.empty() || base.empty()) return false;
  // The closing slash keeps siblings out: "/a/bc" is not below "/a/b". The base itself is not
  // below either.
  if (base.back() != '/') base += '/';
  return path.size() > base.size() && path.compare(0, base.size(), base) == 0;
}

}  // namespace

std::string RealPath(const std::string& path) {
  return path.find('\0') == std::string::npos ? Resolved(OsPath(path)) : std::string();
}

bool IsInsideRealFolder(const std::string& path, const std::string& folder) {
  const std::string base = RealPath(folder);
  // Both as the program opens it (any letter case) and as spelled (a browser's way).
  return Below(RealPath(path), base) && Below(Resolved(NormalizeSlashes(path)), base);
}

std::string UrlPathDecode(std::string_view s) {
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Without two hex digits after it the percent sign stays as it is; "%41" gives 4 * 16 + 1 =
    // 65, "A".
    const int hi = s[i] == '%' && i + 2 < s.size() ? hex(s[i + 1]) : -1;
    const int lo = hi >= 0 ? hex(s[i + 2]) : -1;
    if (lo < 0) {
      r.push_back(s[i]);
      continue;
    }
    r.push_back(static_cast<char>(hi * 16 + lo));
    // Decoded output is not decoded again: "%2541" becomes "%41".
    i += 2;
  }
  return r;
}

std::string LinkPathInFolder(const std::string& encoded, const std::string& folder) {
  if (folder.empty()) return "";
  const std::string path = RealPath(folder + "/" + UrlPathDecode(encoded));
  return IsInsideRealFolder(path, folder) ? path : "";
}

std::string FileUrlOf(const std::string& path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("/-._~!$&'()*+,;=:@").find(ch) != std::string_view::npos) {
      url.push_back(ch);
    } else {
      url.push_back('%');
      url.push_back(kDigits[c >> 4]);
      url.push_back(kDigits[c & 15]);
    }
  }
  return url;
}

}  // namespace rtl
