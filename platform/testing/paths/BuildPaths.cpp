#include "testing/BuildPaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace standin {

namespace {

// "NAME=path" a line, written by the build (vizu_build_paths in cmake/VizuHelpers.cmake).
std::map<std::string, std::string> ReadBuildPaths() {
  const std::string file = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "build-paths").string();
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "The build's paths %s cannot be read\n", file.c_str());
    std::abort();
  }
  std::map<std::string, std::string> paths;
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) paths.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return paths;
}

}  // namespace

const std::string& BuildPath(const std::string& name) {
  static const std::map<std::string, std::string> paths = ReadBuildPaths();
  const auto found = paths.find(name);
  if (found == paths.end()) {
    std::fprintf(stderr, "The build recorded no path %s (build-paths beside the program)\n", name.c_str());
    std::abort();
  }
  return found->second;
}

}  // namespace standin
