// Checks the level map of the libraries from the build's own records: each library
// links only libraries declared before it (the folders are added bottom to top, so
// no link points back up), each include folder of the source tree belongs to one
// library, and every project header a compiled source reaches (through its quoted
// and angle-bracket includes, followed into the headers) belongs to the including
// target or to a target it links. A header of another library may in turn include
// only what that library hands on to its users. A header outside every include
// folder is private to the libraries whose sources lie beside it: no other target
// may reach it, by a relative path or otherwise, nor declare its folder an include
// folder of its own.
//
// check_include_levels <compile_commands.json> <target map> <source root>
// Prints each fault and exits with 1 when there is one.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Target {
  std::string Type;
  std::vector<std::string> Includes;           // its own, private and public
  std::vector<std::string> InterfaceIncludes;  // what users get
  std::vector<std::string> Links;              // what it links itself
  std::vector<std::string> InterfaceLinks;     // what its users link through it
};

std::string Normal(const fs::path& p) { return fs::weakly_canonical(p).lexically_normal().string(); }

bool Under(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// A link entry's target name: "$<LINK_ONLY:x>" is linked but hands on no headers
// (its name only with linkOnly), other generator expressions and CMake's "::@"
// scope marks name no target.
std::string LinkName(const std::string& entry, bool linkOnly = false) {
  static const std::string only = "$<LINK_ONLY:";
  if (linkOnly && entry.rfind(only, 0) == 0 && entry.back() == '>') return entry.substr(only.size(), entry.size() - only.size() - 1);
  if (entry.rfind("::@", 0) == 0 || entry.rfind("$<", 0) == 0) return "";
  return entry;
}

bool IsLibrary(const Target& t) { return t.Type != "EXECUTABLE"; }

class Checker {
 public:
  Checker(std::map<std::string, Target> targets, std::vector<std::string> order, std::string root)
      : targets_(std::move(targets)), order_(std::move(order)), root_(std::move(root)) {}

  // Each library links only project libraries declared before it.
  void CheckOrder() {
    std::set<std::string> declared;
    for (const std::string& name : order_) {
      const Target& t = targets_.at(name);
      if (IsLibrary(t)) {
        for (const auto* list : {&t.Links, &t.InterfaceLinks})
          for (const std::string& entry : *list) {
            const std::string l = LinkName(entry, true);
            if (!l.empty() && l != name && targets_.count(l) && IsLibrary(targets_.at(l)) && !declared.count(l))
              Fault(name + ": links " + l + ", which is declared after it (a link back up the levels)");
          }
      }
      declared.insert(name);
    }
  }

  // Include folders in the source tree and the library that declares each; a folder
  // two libraries declare is a fault.
  void MapFolders() {
    for (const auto& [name, t] : targets_) {
      if (!IsLibrary(t)) continue;
      std::set<std::string> dirs;
      for (const auto* list : {&t.Includes, &t.InterfaceIncludes})
        for (const std::string& d : *list)
          if (d.rfind("$<", 0) != 0 && Under(Normal(d), root_)) dirs.insert(Normal(d));
      for (const std::string& d : dirs) {
        auto [it, fresh] = owner_.emplace(d, name);
        if (!fresh) Fault(d + ": one include folder serves two libraries, " + it->second + " and " + name);
      }
    }
  }

  // Every compiled source is told before any is checked: the folders of a library's
  // sources are where its private headers lie, for it and for whatever else compiles
  // sources of that folder (a test program of the library's own sources). Test
  // programs may share their support headers: they are no level of the map.
  void AddSource(const std::string& file, const std::string& target) {
    if (targets_.count(target)) folderTargets_[fs::path(file).parent_path().string()].insert(target);
  }

  // An include folder of one library that holds the sources of another (the folder
  // itself or one above it) would hand it that library's private headers by name: the
  // folder is refused, and what lies there stays private to the sources' library.
  void CheckIncludeFolders() {
    for (auto it = owner_.begin(); it != owner_.end();) {
      const auto& [dir, owner] = *it;
      bool refused = false;
      for (const auto& [folder, compiled] : folderTargets_) {
        if (folder != dir && !Under(folder, dir)) continue;
        for (const std::string& t : compiled)
          if (t != owner && IsLibrary(targets_.at(t))) {
            Fault(dir + ": an include folder of " + owner + " holds sources of " + t +
                  ", whose private headers it would reach");
            refused = true;
          }
      }
      it = refused ? owner_.erase(it) : std::next(it);
    }
  }

  void CheckSource(const std::string& file, const std::string& target, const std::vector<std::string>& searchPath) {
    if (!targets_.count(target)) return;
    std::set<std::pair<std::string, std::string>> seen;
    Follow(Normal(file), target, target, searchPath, seen);
  }

  int Faults() const { return faults_; }

 private:
  // Targets whose headers `name` may include: itself and what it links (all of its
  // links for the target being compiled, only the handed-on ones for a library whose
  // header is being read), with what those hand on in turn.
  const std::set<std::string>& Reach(const std::string& name, bool compiled) {
    auto key = std::make_pair(name, compiled);
    auto found = reach_.find(key);
    if (found != reach_.end()) return found->second;
    std::set<std::string> reach{name};
    std::vector<std::string> todo;
    const Target& t = targets_.at(name);
    for (const std::string& l : compiled ? t.Links : t.InterfaceLinks) todo.push_back(LinkName(l));
    while (!todo.empty()) {
      std::string n = todo.back();
      todo.pop_back();
      if (n.empty() || !targets_.count(n) || !reach.insert(n).second) continue;
      for (const std::string& l : targets_.at(n).InterfaceLinks) todo.push_back(LinkName(l));
    }
    return reach_[key] = std::move(reach);
  }

  // The library whose include folder holds the file, or "".
  std::string OwnerOf(const std::string& file) const {
    std::string best, owner;
    for (const auto& [dir, name] : owner_)
      if (Under(file, dir) && dir.size() > best.size()) best = dir, owner = name;
    return owner;
  }

  void Follow(const std::string& file, const std::string& compiled, const std::string& context,
              const std::vector<std::string>& searchPath, std::set<std::pair<std::string, std::string>>& seen) {
    if (!seen.emplace(file, context).second) return;
    for (const TInclude& include : Includes(file)) {
      const std::string header = Resolve(file, include, searchPath);
      if (header.empty() || !Under(header, root_)) continue;
      const std::string written = include.Angled ? "<" + include.Name + ">" : "\"" + include.Name + "\"";
      std::string owner = OwnerOf(header);
      if (!owner.empty() && !Reach(context, context == compiled).count(owner))
        Fault(file + ": includes " + written + " of " + owner + ", which " + context + " does not link" +
              (context == compiled ? "" : " for its users (compiled in " + compiled + ")"));
      if (owner.empty()) {
        owner = PrivateOwner(header, compiled, context);
        if (!owner.empty())
          Fault(file + ": includes " + written + ", a private header of " + owner + " (compiled in " + compiled + ")");
      }
      // A header of another library is read with that library's reach.
      const std::string next = owner.empty() || owner == compiled ? context : owner;
      Follow(header, compiled, next, searchPath, seen);
    }
  }

  // The library a header outside the include folders is private to, when neither the
  // compiled target nor the library being read has sources beside it; "" when it may
  // be reached.
  std::string PrivateOwner(const std::string& header, const std::string& compiled, const std::string& context) const {
    auto found = folderTargets_.find(fs::path(header).parent_path().string());
    if (found == folderTargets_.end() || found->second.count(compiled) || found->second.count(context)) return "";
    for (const std::string& t : found->second)
      if (IsLibrary(targets_.at(t))) return t;
    return "";
  }

  struct TInclude {
    std::string Name;
    bool Angled = false;
  };

  // A header is reached from hundreds of sources: it is read once.
  const std::vector<TInclude>& Includes(const std::string& file) {
    auto found = includes_.find(file);
    if (found != includes_.end()) return found->second;
    std::vector<TInclude>& names = includes_[file];
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      // ^\s*#\s*include\s*"name" or <name>
      size_t at = line.find_first_not_of(" \t");
      if (at == std::string::npos || line[at] != '#') continue;
      at = line.find_first_not_of(" \t", at + 1);
      if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
      at = line.find_first_not_of(" \t", at + 7);
      if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) continue;
      const bool angled = line[at] == '<';
      const size_t end = line.find(angled ? '>' : '"', at + 1);
      if (end != std::string::npos && end > at + 1) names.push_back({line.substr(at + 1, end - at - 1), angled});
    }
    return names;
  }

  // A quoted name is looked for beside the including file first, an angled one only
  // on the search path.
  std::string Resolve(const std::string& from, const TInclude& include, const std::vector<std::string>& searchPath) {
    std::string found = include.Angled ? "" : Existing(fs::path(from).parent_path() / include.Name);
    for (size_t i = 0; found.empty() && i < searchPath.size(); ++i)
      found = Existing(fs::path(searchPath[i]) / include.Name);
    return found;
  }

  // The normal form of a path that names a file, or "": each path is looked at once.
  const std::string& Existing(const fs::path& p) {
    auto [it, fresh] = existing_.emplace(p.string(), "");
    if (fresh && fs::is_regular_file(p)) it->second = Normal(p);
    return it->second;
  }

  void Fault(const std::string& text) {
    if (reported_.insert(text).second) {
      std::cout << text << "\n";
      ++faults_;
    }
  }

  std::map<std::string, Target> targets_;
  std::vector<std::string> order_;  // as the folders declared them
  std::string root_;
  std::map<std::string, std::string> owner_;
  std::map<std::pair<std::string, bool>, std::set<std::string>> reach_;
  std::map<std::string, std::vector<TInclude>> includes_;
  std::map<std::string, std::set<std::string>> folderTargets_;  // a source folder -> the targets compiled from it
  std::map<std::string, std::string> existing_;
  std::set<std::string> reported_;
  int faults_ = 0;
};

std::map<std::string, Target> ReadTargets(const std::string& path, std::vector<std::string>& order) {
  std::map<std::string, Target> targets;
  std::ifstream in(path);
  std::string line;
  Target* t = nullptr;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
    if (key == "target") {
      const size_t tab2 = value.find('\t');
      order.push_back(value.substr(0, tab2));
      t = &targets[order.back()];
      t->Type = value.substr(tab2 + 1);
    } else if (t && key == "include") {
      t->Includes.push_back(value);
    } else if (t && key == "interface_include") {
      t->InterfaceIncludes.push_back(value);
    } else if (t && key == "link") {
      t->Links.push_back(value);
    } else if (t && key == "interface_link") {
      t->InterfaceLinks.push_back(value);
    }
  }
  return targets;
}

std::vector<std::string> Arguments(const nlohmann::json& entry) {
  std::vector<std::string> args;
  if (entry.contains("arguments")) return entry["arguments"].get<std::vector<std::string>>();
  std::istringstream words(entry.value("command", ""));
  for (std::string w; words >> w;) args.push_back(w);
  return args;
}

// The search path of a compile command, -I and -isystem folders in order.
std::vector<std::string> SearchPath(const std::vector<std::string>& args, const std::string& directory) {
  std::vector<std::string> dirs;
  auto add = [&](const std::string& d) { dirs.push_back(Normal(fs::path(directory) / d)); };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "-I" || a == "-isystem") && i + 1 < args.size()) {
      add(args[++i]);
    } else if (a.rfind("-I", 0) == 0) {
      add(a.substr(2));
    } else if (a.rfind("-isystem", 0) == 0 && a.size() > 8) {
      add(a.substr(8));
    }
  }
  return dirs;
}

// The target a compile command belongs to: ".../CMakeFiles/<target>.dir/..." in its output.
std::string TargetOf(const nlohmann::json& entry, const std::vector<std::string>& args) {
  std::string output = entry.value("output", "");
  for (size_t i = 0; output.empty() && i + 1 < args.size(); ++i)
    if (args[i] == "-o") output = args[i + 1];
  static const std::regex dir(R"(CMakeFiles/([^/]+)\.dir/)");
  std::smatch m;
  return std::regex_search(output, m, dir) ? m[1].str() : "";
}

// The sources a compile command compiles: a batch the build generated
// (".../Unity/unity_<n>_cxx.cxx") is only the list of the target's sources it
// includes, each judged as the target's own; any other file is itself.
std::vector<std::string> BatchedSources(const std::string& file) {
  if (file.find("/Unity/unity_") == std::string::npos) return {file};
  std::vector<std::string> sources;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const size_t open = line.find("#include \"");
    const size_t close = line.rfind('"');
    if (open == 0 && close > 10) sources.push_back(Normal(line.substr(10, close - 10)));
  }
  return sources;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: check_include_levels <compile_commands.json> <target map> <source root>\n";
    return 2;
  }
  std::ifstream commandsFile(argv[1]);
  if (!commandsFile) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 2;
  }
  const nlohmann::json commands = nlohmann::json::parse(commandsFile);
  std::vector<std::string> order;
  std::map<std::string, Target> targets = ReadTargets(argv[2], order);
  if (targets.empty() || commands.empty()) {
    std::cerr << "nothing to check: no targets or no compile commands\n";
    return 2;
  }
  Checker checker(std::move(targets), std::move(order), Normal(argv[3]));
  checker.CheckOrder();
  checker.MapFolders();
  struct TSource {
    std::string File, Target;
    std::vector<std::string> SearchPath;
  };
  std::vector<TSource> sources;
  for (const nlohmann::json& entry : commands) {
    const std::vector<std::string> args = Arguments(entry);
    const std::string directory = entry.value("directory", "");
    const std::string target = TargetOf(entry, args);
    if (target.empty()) continue;
    const std::string file = Normal(fs::path(directory) / entry.value("file", ""));
    for (const std::string& source : BatchedSources(file)) {
      sources.push_back({source, target, SearchPath(args, directory)});
      checker.AddSource(source, target);
    }
  }
  checker.CheckIncludeFolders();
  for (const TSource& s : sources) checker.CheckSource(s.File, s.Target, s.SearchPath);
  std::cout << sources.size() << " sources checked, " << checker.Faults() << " faults\n";
  return checker.Faults() == 0 ? 0 : 1;
}
