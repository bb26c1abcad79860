/*
 * Holds one registry key with its values and subkeys, and converts a whole tree to and from the
 * text of a hive file. Subkeys sit in a map under their folded names, which makes lookup
 * case-insensitive while each node keeps its original spelling; values stay in a list in the order
 * they were added. Changes made through the editing methods renew the last-write time of the key
 * concerned, whereas Parse goes around that to keep the stored times. Serialize writes parents
 * before children, and Parse depends on that order.
 */
#include "RegKeyNode.h"

#include "RegistryText.h"

#include <ctime>
#include <sstream>

namespace mc::registry {
namespace {

const char kHeader[] = "MattecraftRegistry 1";

ULONGLONG FileTimeNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Counts 100 ns units from 1601, as FILETIME does; the added seconds lead from 1601 to 1970. A
  // time of 1 s and 500 ns after 1970 gives 116444736010000005.
  return (static_cast<ULONGLONG>(ts.tv_sec) + 11644473600ULL) * 10000000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 100;
}

// Splits at backslashes before unescaping, so a backslash produced by unescaping stays within its
// name. Empty text is the root's path; an empty name, as from a trailing backslash, is refused.
bool SplitPath(const std::string& text, std::vector<std::wstring>& path) {
  path.clear();
  if (text.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\\', start);
    std::wstring name;
    if (!UnescapeName(text.substr(start, end == std::string::npos ? std::string::npos : end - start), name) ||
        name.empty())
      return false;
    path.push_back(std::move(name));
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

RegKeyNode::RegKeyNode(std::wstring name) : name_(std::move(name)), lastWrite_(FileTimeNow()) {}

// Subkeys are freed from a list rather than by recursion: a hive may nest deeper than the stack allows.
RegKeyNode::~RegKeyNode() {
  std::vector<std::unique_ptr<RegKeyNode>> pending;
  for (auto& entry : children_) pending.push_back(std::move(entry.second));
  children_.clear();
  while (!pending.empty()) {
    std::unique_ptr<RegKeyNode> node = std::move(pending.back());
    pending.pop_back();
    // The children move to the list before node is freed at the end of the round, so its own
    // destructor finds nothing left to descend into.
    for (auto& entry : node->children_) pending.push_back(std::move(entry.second));
    node->children_.clear();
  }
}

void RegKeyNode::Touch() { lastWrite_ = FileTimeNow(); }

RegKeyNode* RegKeyNode::FindChild(const std::wstring& name) {
  auto it = children_.find(FoldName(name));
  return it == children_.end() ? nullptr : it->second.get();
}

const RegKeyNode* RegKeyNode::FindChild(const std::wstring& name) const {
  auto it = children_.find(FoldName(name));
  return it == children_.end() ? nullptr : it->second.get();
}

// Follows the first count names, which must not exceed the path's length: count 0 gives this key,
// and one less than the length gives the parent. A missing key gives nullptr.
RegKeyNode* RegKeyNode::FindPath(const std::vector<std::wstring>& path, size_t count) {
  RegKeyNode* node = this;
  for (size_t i = 0; i < count && node; ++i) node = node->FindChild(path[i]);
  return node;
}

const RegKeyNode* RegKeyNode::FindPath(const std::vector<std::wstring>& path, size_t count) const {
  const RegKeyNode* node = this;
  for (size_t i = 0; i < count && node; ++i) node = node->FindChild(path[i]);
  return node;
}

// Creates whatever is missing along the path. A new key has no subkeys, so once one is created all
// later ones are too, and created ends up telling whether the last key is new. An empty path
// returns this key with created false.
RegKeyNode* RegKeyNode::CreatePath(const std::vector<std::wstring>& path, bool& created, bool touch) {
  created = false;
  RegKeyNode* node = this;
  for (const auto& name : path) {
    RegKeyNode* child = node->FindChild(name);
    if (!child) {
      auto fresh = std::make_unique<RegKeyNode>(name);
      child = fresh.get();
      node->children_.emplace(FoldName(name), std::move(fresh));
      // Only the parent is touched; the new key got its time from the constructor.
      if (touch) node->Touch();
      created = true;
    } else {
      created = false;
    }
    node = child;
  }
  return node;
}

// Removes the whole subtree under the name, so pointers to any key in it become invalid.
bool RegKeyNode::RemoveChild(const std::wstring& name) {
  if (children_.erase(FoldName(name)) == 0) return false;
  Touch();
  return true;
}

void RegKeyNode::ClearChildren() {
  if (children_.empty()) return;
  children_.clear();
  Touch();
}

// The pointers still belong to this key and last until the child is removed. The order is that of
// the folded names.
std::vector<const RegKeyNode*> RegKeyNode::Children() const {
  std::vector<const RegKeyNode*> list;
  list.reserve(children_.size());
  for (const auto& entry : children_) list.push_back(entry.second.get());
  return list;
}

const RegValue* RegKeyNode::FindValue(const std::wstring& name) const {
  const std::wstring folded = FoldName(name);
  for (const auto& value : values_)
    if (value.name.size() == name.size() && FoldName(value.name) == folded) return &value;
  return nullptr;
}

// An existing value keeps its place in the list and the spelling of its name; only type and data
// change.
void RegKeyNode::SetValue(const std::wstring& name, DWORD type, std::vector<BYTE> data) {
  Touch();
  if (auto* existing = const_cast<RegValue*>(FindValue(name))) {
    existing->type = type;
    existing->data = std::move(data);
    return;
  }
  values_.push_back(RegValue{name, type, std::move(data)});
}

bool RegKeyNode::RemoveValue(const std::wstring& name) {
  const RegValue* value = FindValue(name);
  if (!value) return false;
  // The distance from the start of the array turns the pointer into an index for erase.
  values_.erase(values_.begin() + (value - values_.data()));
  Touch();
  return true;
}

void RegKeyNode::ClearValues() {
  if (values_.empty()) return;
  values_.clear();
  Touch();
}

std::string RegKeyNode::Serialize() const {
  std::string out = kHeader;
  out.push_back('\n');
  // Depth-first in child order without recursion; path holds the escaped path of the current key.
  struct Level {
    const RegKeyNode* node;
    std::map<std::wstring, std::unique_ptr<RegKeyNode>>::const_iterator next;
    // The length path had before this key's name was added, restored when the key is finished.
    // With A\B, B saves 1 and A saves 0, so leaving B cuts the path back to "A".
    size_t pathSize;
  };
  std::string path;
  std::vector<Level> stack;
  SerializeKey(out, path);
  stack.push_back(Level{this, children_.begin(), 0});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.node->children_.end()) {
      path.resize(level.pathSize);
      stack.pop_back();
      continue;
    }
    // The iterator moves on before the push_back below, which may move the stack's storage and
    // leave level dangling.
    const RegKeyNode& child = *(level.next++)->second;
    const size_t parentSize = path.size();
    if (!path.empty()) path.push_back('\\');
    path += EscapeKeyName(child.name_);
    child.SerializeKey(out, path);
    stack.push_back(Level{&child, child.children_.begin(), parentSize});
  }
  return out;
}

// Writes the key's line and then its values, which belong to the nearest K line above them. The
// root's path is empty, so its line ends with the blank after the time.
void RegKeyNode::SerializeKey(std::string& out, const std::string& path) const {
  out += "K ";
  out += std::to_string(lastWrite_);
  out.push_back(' ');
  out += path;
  out.push_back('\n');
  for (const auto& value : values_) {
    out += "V ";
    out += std::to_string(value.type);
    out.push_back(' ');
    out += HexBytes(value.data);
    out.push_back(' ');
    out += EscapeName(value.name);
    out.push_back('\n');
  }
}

// Rejects the whole text at the first malformed line; the part of the tree built so far is freed
// with root. A header alone gives an empty root.
std::unique_ptr<RegKeyNode> RegKeyNode::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return nullptr;
  auto root = std::make_unique<RegKeyNode>();
  RegKeyNode* current = nullptr;
  std::vector<std::wstring> path;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // "K time path" or "V type hex name": the last field is the rest of the line.
    size_t a = line.find(' ');
    size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    // The first blank must be at position 1, so the tag is exactly one character.
    if (b == std::string::npos || a != 1) return nullptr;
    const std::string field1 = line.substr(a + 1, b - a - 1);
    const std::string rest = line.substr(b + 1);
    char* end = nullptr;
    if (line[0] == 'K') {
      unsigned long long stamp = std::strtoull(field1.c_str(), &end, 10);
      // *end must be the terminator, so a number followed by other characters, such as 12x, is
      // refused.
      if (field1.empty() || *end || !SplitPath(rest, path) || path.size() > kMaxDepth) return nullptr;
      bool created = false;
      // Missing parents are created on the way. If A\B came before A, the later line for A would
      // find it already there and be refused below, so parents must come first.
      current = root->CreatePath(path, created, false);
      // The root is exempt because it exists from the start.
      if (!path.empty() && !created) return nullptr;  // each key appears once
      current->lastWrite_ = stamp;
    } else if (line[0] == 'V') {
      if (!current) return nullptr;
      // The first blank ends the hex data; further blanks belong to the name.
      size_t c = rest.find(' ');
      unsigned long type = std::strtoul(field1.c_str(), &end, 10);
      std::vector<BYTE> data;
      std::wstring name;
      // FindValue ignores case, so two names that differ only in case count as a duplicate.
      if (field1.empty() || *end || c == std::string::npos || !ParseHexBytes(rest.substr(0, c), data) ||
          !UnescapeName(rest.substr(c + 1), name) || current->FindValue(name))
        return nullptr;
      // Added directly because SetValue would replace the stored last-write time with the present
      // one.
      current->values_.push_back(RegValue{std::move(name), static_cast<DWORD>(type), std::move(data)});
    } else {
      return nullptr;
    }
  }
  return root;
}

}  // namespace mc::registry
