/*
 * Keeps registry-like keys, with string and 32-bit number values, in one text file. Each key
 * operation locks the mutex, loads the whole file into a Tree and works on that copy; one that
 * changes something writes the whole tree back. No tree is kept between calls. Keys and value
 * names are looked up by their upper-case form, while the spelling goes along for the file.
 */
#include "rtl/RegistryStore.h"

#include <map>
#include <mutex>

#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace rtl {
namespace {

// File form: "[key path]" lines, then "sz:name=value" or "dword:name=number"
// lines; backslash, CR, LF and NUL in string values are escaped.
struct Value {
  bool isDword = false;
  std::string text;
  uint32_t number = 0;
};
struct Key {
  std::string name;  // spelling as first created
  std::map<std::string, std::pair<std::string, Value>> values;  // upper-case name -> (spelling, value)
};
using Tree = std::map<std::string, Key>;  // upper-case key path -> key

// One lock serves all stores, since two may name the same file. Writers hold it from Load to Save;
// otherwise another thread's change made in between would be lost.
std::mutex gFileMutex;

std::string Escape(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '\r': r += "\\r"; break;
      case '\n': r += "\\n"; break;
      case '\0': r += "\\0"; break;
      default: r += c;
    }
  }
  return r;
}

std::string Unescape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      // Takes the escaped character together with its backslash, so a doubled backslash followed
      // by n reads as a backslash and an n, not a line feed. An unknown escape gives the character
      // itself.
      char n = s[++i];
      r += n == 'r' ? '\r' : n == 'n' ? '\n' : n == '0' ? '\0' : n;
    } else {
      r += s[i];
    }
  }
  return r;
}

// The form keys are compared in: "Soft/App/" becomes "SOFT\APP". DeleteKey counts on there being
// no closing backslash.
std::string KeyId(const std::string& key) {
  std::string k = UpperCase(key);
  for (char& c : k)
    if (c == '/') c = '\\';
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return k;
}

Tree Load(const std::string& path) {
  Tree tree;
  TStringList lines;
  if (!lines.LoadFromFile(path)) return tree;
  Key* cur = nullptr;
  for (const auto& l : lines.Lines()) {
    if (l.size() >= 2 && l.front() == '[' && l.back() == ']') {
      std::string name = l.substr(1, l.size() - 2);
      cur = &tree[KeyId(name)];
      // A header repeated in another letter case adds to the same key, and the first spelling
      // stays.
      if (cur->name.empty()) cur->name = name;
      continue;
    }
    if (!cur) continue;
    size_t colon = l.find(':');
    size_t eq = l.find('=');
    // The first "=" after the type ends the name, so a value may hold more of them: "sz:a=b=c" is
    // a with the value "b=c". Lines without this shape are passed over.
    if (colon == std::string::npos || eq == std::string::npos || eq < colon) continue;
    std::string type = l.substr(0, colon);
    std::string name = l.substr(colon + 1, eq - colon - 1);
    Value v;
    if (type == "dword") {
      v.isDword = true;
      // Text that is no number reads as 0.
      v.number = static_cast<uint32_t>(StrToInt64Def(l.substr(eq + 1), 0));
    } else {
      v.text = Unescape(l.substr(eq + 1));
    }
    cur->values[UpperCase(name)] = {name, v};
  }
  return tree;
}

bool Save(const std::string& path, const Tree& tree) {
  std::string out;
  for (const auto& [id, key] : tree) {
    out += "[" + key.name + "]\r\n";
    for (const auto& [vid, nv] : key.values) {
      const auto& [name, v] = nv;
      if (v.isDword)
        out += "dword:" + name + "=" + std::to_string(v.number) + "\r\n";
      else
        out += "sz:" + name + "=" + Escape(v.text) + "\r\n";
    }
  }
  return ReplaceFileBytes(path, out, 0600);
}

}  // namespace

TRegistryStore& TRegistryStore::Machine() {
  // The folder is looked up once, at the first call; later changes to the environment do not move
  // the store.
  static TRegistryStore store([] {
    const std::string folder = UserConfigFolder();
    return folder.empty() ? folder : folder + "machine-settings";
  }());
  return store;
}

TRegistryStore::TRegistryStore(std::string filePath) : path_(std::move(filePath)) {}

bool TRegistryStore::KeyExists(const std::string& key) {
  std::lock_guard<std::mutex> lock(gFileMutex);
  Tree t = Load(path_);
  return t.count(KeyId(key)) > 0;
}

bool TRegistryStore::CreateKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(gFileMutex);
  Tree t = Load(path_);
  Key& k = t[KeyId(key)];
  // A key that already has its name came from the file, so there is nothing to save.
  if (!k.name.empty()) return true;
  k.name = key;
  return Save(path_, t);
}

bool TRegistryStore::ReadString(const std::string& key, const std::string& name, std::string& value) {
  std::lock_guard<std::mutex> lock(gFileMutex);
  Tree t = Load(path_);
  auto k = t.find(KeyId(key));
  if (k == t.end()) return false;
  auto v = k->second.values.find(UpperCase(name));
  // A value of the other type counts as missing, and the caller's variable keeps what it held.
  if (v == k->second.values.end() || v->second.second.isDword) return false;
  value = v->second.second.text;
  return true;
}

bool TRegistryStore::ReadDword(const std::string& key, const std::string& name, uint32_t& value) {
  std::lock_guard<std::mutex> lock(gFileMutex);
  Tree t = Load(path_);
  auto k = t.find(KeyId(key));
  if (k == t.end()) return false;
  auto v = k->second.values.find(UpperCase(name));
  if (v == k->second.values.end() || !v->second.second.isDword) return false;
  value = v->second.second.number;
  return true;
}

bool TRegistryStore::WriteString(const std::string& key, const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(gFileMutex);
  Tree t = Load(path_);
  Key& k = t[KeyId(key)];
  if (k.name.empty()) k.name = key;
  Value v;
  v.text = value;
  // Replaces a value of either type and takes the new spelling of its name, whereas the key keeps
  // its first spelling.
  k.values[UpperCase(name)] = {name, v};
  return Save(path_, t);
}

bool TRegistryStore::WriteDword(const std::string& key, const std::string& name, uint32_t value) {
  std::lock_guard<std::mutex> lock(gFileMutex);
  Tree t = Load(path_);
  Key& k = t[KeyId(key)];
  if (k.name.empty()) k.name = key;
  Value v;
  v.isDword = true;
  v.number = value;
  k.values[UpperCase(name)] = {name, v};
  return Save(path_, t);
}

bool TRegistryStore::DeleteKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(gFileMutex);
  Tree t = Load(path_);
  const std::string id = KeyId(key);
  size_t before = t.size();
  // The added backslash limits this to subkeys: deleting "A\B" takes "A\B\C" along but leaves
  // "A\BC".
  std::erase_if(t, [&](const auto& e) { return e.first == id || e.first.starts_with(id + "\\"); });
  // Deleting a key that is not there succeeds without writing the file.
  return t.size() == before || Save(path_, t);
}

}  // namespace rtl
