/*
 * Implements the Win32 registry calls on top of two hives, one for the user and one for the
 * machine. A call first turns its HKEY into a root and a path, then looks that path up afresh
 * inside a hive's Read or Write callback, so node pointers are not kept between calls.
 * HKEY_CLASSES_ROOT has no hive of its own: reads merge Software\Classes of both hives with the
 * user's entries first, sets and creates go to the machine hive, and deletes reach both. Open
 * handles live in one process-wide set guarded by a mutex, from RegCreateKeyExW or RegOpenKeyExW
 * until RegCloseKey.
 */
#include "Registry/Registry.h"

#include "RegistryHive.h"
#include "RegistryText.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <unistd.h>
#include <unordered_set>

using mc::registry::FoldName;
using mc::registry::RegistryHive;
using mc::registry::RegKeyNode;
using mc::registry::RegValue;
using Path = std::vector<std::wstring>;

namespace {

enum class Root { LocalMachine, CurrentUser, ClassesRoot };

// Limits one component of a path, not the whole path; depth is limited separately by
// RegKeyNode::kMaxDepth.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

// What a non-predefined HKEY points to. It holds a path rather than a node, because the node may
// be deleted while the handle is open; later calls then fail to find the path and can report
// ERROR_KEY_DELETED. The record is not changed after NewHandle builds it.
struct KeyHandle {
  Root root;
  Path path;  // below the root; for HKEY_CLASSES_ROOT below the two classes keys
  // Consulted when a value is set or deleted, where KEY_SET_VALUE must be present.
  REGSAM access;
};

std::mutex& HandlesMutex() {
  static auto* m = new std::mutex();  // usable by threads still running at exit
  return *m;
}
// The handles now open. Hold HandlesMutex for any use of the set; membership is what makes a
// non-predefined HKEY valid.
std::unordered_set<KeyHandle*>& Handles() {
  static auto* handles = new std::unordered_set<KeyHandle*>();
  return *handles;
}

// Leaves root untouched when h is not one of the three supported predefined keys.
bool Predefined(HKEY h, Root& root) {
  if (h == HKEY_LOCAL_MACHINE) root = Root::LocalMachine;
  else if (h == HKEY_CURRENT_USER) root = Root::CurrentUser;
  else if (h == HKEY_CLASSES_ROOT) root = Root::ClassesRoot;
  else return false;
  return true;
}

// Copies the handle's record out, so the caller works on its own copy and needs no lock while it
// visits the hives. Predefined keys are tested first because they are constants, not pointers to a
// KeyHandle, and they carry full access.
bool Resolve(HKEY h, KeyHandle& out) {
  Root root;
  if (Predefined(h, root)) {
    out = KeyHandle{root, {}, KEY_ALL_ACCESS};
    return true;
  }
  std::lock_guard<std::mutex> lock(HandlesMutex());
  auto* key = reinterpret_cast<KeyHandle*>(h);
  // The pointer is only compared here, not followed, so a closed or made-up handle is refused
  // before it is dereferenced. Lookup and copy share one lock, which keeps RegCloseKey on another
  // thread from freeing the record in between.
  if (!Handles().count(key)) return false;
  out = *key;
  return true;
}

// The set owns the new record in effect: it lives until RegCloseKey erases and deletes it.
HKEY NewHandle(Root root, Path path, REGSAM access) {
  auto* key = new KeyHandle{root, std::move(path), access};
  std::lock_guard<std::mutex> lock(HandlesMutex());
  Handles().insert(key);
  return reinterpret_cast<HKEY>(key);
}

// Picks the first usable place: the explicit override, the XDG data folder, then the home folder
// from the environment or the password database. The environment is read again at each call.
std::string RegistryFolder() {
  if (const char* dir = std::getenv("MC_REGISTRY_DIR"); dir && *dir) return dir;
  // A relative XDG_DATA_HOME is passed over, since it would make the folder depend on the current
  // directory.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return std::string(data) + "/Mattecraft/registry";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || !*home) return std::string();  // no place of the user's own: the hives are unavailable
  return std::string(home) + "/.local/share/Mattecraft/registry";
}

struct Source {
  RegistryHive* hive;
  Path prefix;
};

// Any root other than CurrentUser gives the machine hive, ClassesRoot included. Code that needs
// the user's half of the classes must ask for CurrentUser explicitly, as ReadSources does.
RegistryHive& Hive(Root root) {
  return RegistryHive::Get(RegistryFolder(), root == Root::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE");
}

const Path& ClassesPrefix() {
  static const Path prefix{L"Software", L"Classes"};
  return prefix;
}

// Where a key is read from, in order of precedence: the user's classes override the machine's.
std::vector<Source> ReadSources(Root root) {
  if (root == Root::ClassesRoot)
    return {Source{&Hive(Root::CurrentUser), ClassesPrefix()}, Source{&Hive(Root::LocalMachine), ClassesPrefix()}};
  return {Source{&Hive(root), {}}};
}

// Where changes go: classes are registered per machine.
Source WriteTarget(Root root) {
  if (root == Root::ClassesRoot) return Source{&Hive(Root::LocalMachine), ClassesPrefix()};
  return Source{&Hive(root), {}};
}

// Used both to extend a handle's path with a subkey and to put the Software\Classes prefix in
// front: {Software, Classes} and {a, b} give {Software, Classes, a, b}.
Path Join(const Path& a, const Path& b) {
  Path joined(a);
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

// Splits "a\b\c"; empty components (leading, trailing or doubled backslashes) are skipped.
LONG SplitSubKey(LPCWSTR subKey, Path& out) {
  out.clear();
  // A null subkey means the key itself, the same as an empty string.
  if (!subKey) return ERROR_SUCCESS;
  std::wstring part;
  for (const wchar_t* p = subKey;; ++p) {
    // The terminator counts as a separator too, so the last component is stored before the loop
    // ends. For "\a\\b\" the result is {a, b}.
    if (*p == L'\\' || *p == 0) {
      if (!part.empty()) {
        // Components found earlier stay in out on this failure, so callers must not use it unless
        // the status is ERROR_SUCCESS.
        if (part.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
        out.push_back(part);
        part.clear();
      }
      if (*p == 0) break;
    } else {
      part.push_back(*p);
    }
  }
  return ERROR_SUCCESS;
}

using NodeList = std::vector<const RegKeyNode*>;

// Calls fn with the key's node in every read source (null where it is missing), all hives held.
LONG ReadNodes(Root root, const Path& path, const std::function<LONG(const NodeList&)>& fn) {
  const std::vector<Source> sources = ReadSources(root);
  NodeList nodes;
  // Recurses one source at a time, each Read nested in the callback of the one before, so that fn
  // runs inside all of them and sees a consistent merged view. It is a std::function because the
  // lambda calls itself. The nodes passed to fn must not be kept after it returns.
  std::function<LONG(size_t)> step = [&](size_t i) -> LONG {
    if (i == sources.size()) return fn(nodes);
    return sources[i].hive->Read([&](const RegKeyNode& top) {
      const Path full = Join(sources[i].prefix, path);
      // Null is pushed for a missing key too, so nodes keeps one entry per source in order of
      // precedence.
      nodes.push_back(top.FindPath(full, full.size()));
      LONG status = step(i + 1);
      nodes.pop_back();
      return status;
    });
  };
  return step(0);
}

bool AnyNode(const NodeList& nodes) {
  return std::any_of(nodes.begin(), nodes.end(), [](const RegKeyNode* n) { return n != nullptr; });
}

// Status for a key that none of the sources holds: the roots always exist (empty).
LONG MissingKeyStatus(const Path& path) { return path.empty() ? ERROR_SUCCESS : ERROR_KEY_DELETED; }

// True for the merged view when one source is enough to hold the key. An empty path is a root and
// exists even if no hive has a node for it.
LONG KeyExists(Root root, const Path& path) {
  return ReadNodes(root, path, [&](const NodeList& nodes) {
    return AnyNode(nodes) || path.empty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

// Subkeys of the merged view in enumeration order; the first source names them.
std::vector<const RegKeyNode*> MergedChildren(const NodeList& nodes) {
  // The map does two jobs: its folded names give the enumeration order, and emplace ignores a name
  // already present, so the user's node hides the machine's node of the same name.
  std::map<std::wstring, const RegKeyNode*> merged;
  for (const RegKeyNode* node : nodes)
    if (node)
      for (const RegKeyNode* child : node->Children()) merged.emplace(FoldName(child->Name()), child);
  std::vector<const RegKeyNode*> list;
  for (const auto& entry : merged) list.push_back(entry.second);
  return list;
}

// Values keep the order of their source, with the user's first and then those machine values whose
// folded names are new. User values B, A and machine values A, C give B, A, C, with A taken from
// the user. The pointers refer into the nodes and are good only inside the ReadNodes callback.
std::vector<const RegValue*> MergedValues(const NodeList& nodes) {
  std::vector<const RegValue*> list;
  std::set<std::wstring> seen;
  for (const RegKeyNode* node : nodes)
    if (node)
      for (const RegValue& value : node->Values())
        if (seen.insert(FoldName(value.name)).second) list.push_back(&value);
  return list;
}

// The choice is made per value, not per key: a user key that lacks the value does not hide the
// machine's value.
const RegValue* FindMergedValue(const NodeList& nodes, const std::wstring& name) {
  for (const RegKeyNode* node : nodes)
    if (node)
      if (const RegValue* value = node->FindValue(name)) return value;
  return nullptr;
}

// Copies value data the way the query functions do: sizes always, data only when it fits.
LONG CopyData(const RegValue& value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  // Without a size there is no way to tell whether the data fits.
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  if (lpType) *lpType = value.type;
  if (!lpcbData) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(value.data.size());
  if (lpData) {
    // The needed size is reported so the caller can retry: an 8-byte value and a 4-byte buffer
    // give 8 and ERROR_MORE_DATA, with the buffer untouched. The type has already been stored by
    // then.
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(lpData, value.data.data(), size);
  }
  *lpcbData = size;
  return ERROR_SUCCESS;
}

// Copies a name into a character buffer: in, its size with the terminator; out, the length.
LONG CopyName(const std::wstring& name, LPWSTR buffer, LPDWORD cch) {
  // Equality fails as well, because the terminator needs a place: a name of 3 characters needs
  // *cch of at least 4 and leaves 3 there. On failure neither the buffer nor *cch changes.
  if (*cch <= name.size()) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Splits the 64-bit time into halves: 0x0000000200000003 is stored as high 2 and low 3. A null ft
// means the caller does not want the time.
void StoreFileTime(ULONGLONG time, PFILETIME ft) {
  if (!ft) return;
  ft->dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFFu);
  ft->dwHighDateTime = static_cast<DWORD>(time >> 32);
}

// Removes the key at path (with everything below when tree is set) from one source.
LONG DeleteKeyIn(const Source& target, const Path& path, bool tree) {
  return target.hive->Write([&](RegKeyNode& top, bool& changed) -> LONG {
    const Path full = Join(target.prefix, path);
    // Looks up the parent, since a node is removed through the key that holds it. The full path
    // must have at least one component or size() - 1 would wrap around; RegDeleteKeyW refuses an
    // empty path and RegDeleteTreeW comes here only with a subkey.
    RegKeyNode* parent = top.FindPath(full, full.size() - 1);
    RegKeyNode* node = parent ? parent->FindChild(full.back()) : nullptr;
    if (!node) return ERROR_FILE_NOT_FOUND;
    // Checked inside the Write callback, against the same tree that the removal below changes.
    if (!tree && node->ChildCount()) return ERROR_ACCESS_DENIED;
    parent->RemoveChild(full.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Runs an operation on every source a delete reaches: the result is success when any held the item.
LONG DeleteEverywhere(Root root, const std::function<LONG(const Source&)>& op) {
  std::vector<Source> targets = ReadSources(root);
  // If the machine hive fails, the user's entry is still in place. The other order could remove
  // the user's entry and then leave the machine's one showing through in reads.
  if (root == Root::ClassesRoot) std::reverse(targets.begin(), targets.end());  // machine first
  LONG result = ERROR_FILE_NOT_FOUND;
  for (const Source& target : targets) {
    LONG status = op(target);
    // One success is kept even if the next source lacks the item: not found in the machine hive
    // and removed from the user's hive gives ERROR_SUCCESS. A missing key counts like a missing
    // item, while any other failure ends the loop at once.
    if (status == ERROR_SUCCESS) result = ERROR_SUCCESS;
    else if (status != ERROR_FILE_NOT_FOUND && status != ERROR_KEY_DELETED) return status;
  }
  return result;
}

// Replaces %NAME% with the environment variable. Names that are not set stay as written, and
// replaced text is not scanned again.
std::wstring ExpandEnvironment(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size();) {
    size_t end = text[i] == L'%' ? text.find(L'%', i + 1) : std::wstring::npos;
    // Requires at least one character between the signs, so "%%" is copied as it stands.
    if (end != std::wstring::npos && end > i + 1) {
      const std::string name = mc::registry::WideToUtf8(text.substr(i + 1, end - i - 1));
      if (const char* value = std::getenv(name.c_str())) {
        out += mc::registry::Utf8ToWide(value);
        i = end + 1;
        continue;
      }
    }
    // After a failed match only the opening sign is copied, so the closing one may open the next
    // name. With NOPE unset and HOME set to /u, "%NOPE%HOME%" becomes "%NOPE/u".
    out.push_back(text[i++]);
  }
  return out;
}

// Turns a stored type into its RRF filter bit, which RegGetValueW tests against dwFlags.
DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

}  // namespace

extern "C" {

// Opens the key or creates it with any missing parents, then hands out a new handle with the
// access asked for. The handle is null after each failure past the first check.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                        struct _SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  KeyHandle base;
  if (!Resolve(hKey, base)) return ERROR_INVALID_HANDLE;
  Path sub;
  if (LONG status = SplitSubKey(lpSubKey, sub); status != ERROR_SUCCESS) return status;
  const Path path = Join(base.path, sub);
  // The prefix counts towards the depth: with a limit of 512, a path below HKEY_CLASSES_ROOT may
  // have 510 components, as Software\Classes uses two.
  if (WriteTarget(base.root).prefix.size() + path.size() > RegKeyNode::kMaxDepth) return ERROR_INVALID_PARAMETER;

  bool created = false;
  LONG status = ERROR_SUCCESS;
  if (base.root == Root::ClassesRoot) {
    status = KeyExists(base.root, base.path);
    // The key behind the caller's handle is gone, which is a different answer from a subkey that
    // does not exist.
    if (status != ERROR_SUCCESS) return status == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : status;
    // Asks the merged view, so a class that exists only in the user's hive is opened and not
    // created again in the machine's.
    status = KeyExists(base.root, path);
    if (status == ERROR_FILE_NOT_FOUND) {
      const Source target = WriteTarget(base.root);
      status = target.hive->Write([&](RegKeyNode& top, bool& changed) -> LONG {
        top.CreatePath(Join(target.prefix, path), created);
        // Opening an existing key leaves the hive marked as unchanged. If another thread created
        // the key after the check above, created stays false and the disposition reports an
        // existing key.
        changed = created;
        return ERROR_SUCCESS;
      });
    }
  } else {
    const Source target = WriteTarget(base.root);
    status = target.hive->Write([&](RegKeyNode& top, bool& changed) -> LONG {
      // The base key must still exist; otherwise CreatePath from the top would bring a deleted key
      // back.
      RegKeyNode* node = top.FindPath(base.path, base.path.size());
      if (!node) return ERROR_KEY_DELETED;
      node->CreatePath(sub, created);
      changed = created;
      return ERROR_SUCCESS;
    });
  }
  if (status != ERROR_SUCCESS) return status;
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *phkResult = NewHandle(base.root, path, samDesired);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, phkResult,
                         nullptr);
}

// Checks that the key exists now and stores its path. The access comes from samDesired, not from
// the parent handle, and an empty subkey gives a second, independent handle to the same key.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  KeyHandle base;
  if (!Resolve(hKey, base)) return ERROR_INVALID_HANDLE;
  Path sub;
  if (LONG status = SplitSubKey(lpSubKey, sub); status != ERROR_SUCCESS) return status;
  Path path = Join(base.path, sub);
  LONG status = KeyExists(base.root, path);
  if (status != ERROR_SUCCESS) return status;
  *phkResult = NewHandle(base.root, std::move(path), samDesired);
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return RegOpenKeyExW(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LSTATUS RegCloseKey(HKEY hKey) {
  Root root;
  // Predefined keys were not allocated and are not in the set, so closing them does nothing.
  if (Predefined(hKey, root)) return ERROR_SUCCESS;
  auto* key = reinterpret_cast<KeyHandle*>(hKey);
  {
    std::lock_guard<std::mutex> lock(HandlesMutex());
    // Only one of several closing calls can erase the entry, so the record is deleted once. After
    // this no Resolve can find it, which allows the delete to happen outside the lock.
    if (!Handles().erase(key)) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

// A null or empty name asks for the key's unnamed value. With a null lpData only the type and size
// are reported.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  KeyHandle key;
  if (!Resolve(hKey, key)) return ERROR_INVALID_HANDLE;
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  const std::wstring name = lpValueName ? lpValueName : L"";
  return ReadNodes(key.root, key.path, [&](const NodeList& nodes) -> LONG {
    if (!AnyNode(nodes)) {
      LONG status = MissingKeyStatus(key.path);
      // A root without a node counts as an empty key, so the value is what is missing, not the
      // key.
      return status == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : status;
    }
    const RegValue* value = FindMergedValue(nodes, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    return CopyData(*value, lpType, lpData, lpcbData);
  });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  KeyHandle key;
  if (!Resolve(hKey, key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  const std::wstring name = lpValueName ? lpValueName : L"";
  if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> data(lpData, lpData + cbData);

  if (key.root == Root::ClassesRoot) {
    // Must be checked before writing, because the Write below recreates a missing class key and
    // would otherwise revive one that was deleted from both hives.
    LONG status = KeyExists(key.root, key.path);
    if (status != ERROR_SUCCESS) return status == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : status;
  }
  const Source target = WriteTarget(key.root);
  return target.hive->Write([&](RegKeyNode& top, bool& changed) -> LONG {
    const Path full = Join(target.prefix, key.path);
    RegKeyNode* node = top.FindPath(full, full.size());
    // The class exists only in the user's hive, so its path is made in the machine hive to receive
    // the value.
    if (!node && key.root == Root::ClassesRoot) {
      bool created = false;
      node = top.CreatePath(full, created);
    }
    if (!node) return ERROR_KEY_DELETED;
    // The data is moved out, so a second run of this callback would store an empty value.
    node->SetValue(name, dwType, std::move(data));
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Reads a value through RegQueryValueExW into a buffer of its own, then expands, filters by type
// and terminates it before anything reaches the caller's buffer.
LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                     LPDWORD pcbData) {
  if (pvData && !pcbData) return ERROR_INVALID_PARAMETER;
  if (!(dwFlags & RRF_RT_ANY)) return ERROR_INVALID_PARAMETER;
  // Saved now because *pcbData is overwritten with the needed size before fail clears the buffer.
  const DWORD bufferSize = pcbData ? *pcbData : 0;
  auto fail = [&](LONG status) {
    if ((dwFlags & RRF_ZEROONFAILURE) && pvData && bufferSize) std::memset(pvData, 0, bufferSize);
    return status;
  };

  HKEY key = hkey;
  bool opened = false;
  // Without a subkey the caller's own handle is used, and opened stays false so that it is not
  // closed here.
  if (lpSubKey && *lpSubKey) {
    LONG status = RegOpenKeyExW(hkey, lpSubKey, 0, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS) return fail(status);
    opened = true;
  }
  DWORD type = 0, size = 0;
  LONG status = RegQueryValueExW(key, lpValue, nullptr, &type, nullptr, &size);
  std::vector<BYTE> data(size);
  // The size query and the data query visit the hive separately, so another thread may store a
  // longer value between them. ERROR_MORE_DATA then brings the new size and the loop tries again.
  while (status == ERROR_SUCCESS) {
    size = static_cast<DWORD>(data.size());
    status = RegQueryValueExW(key, lpValue, nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      data.resize(size);
      status = ERROR_SUCCESS;
      continue;
    }
    // The value may also have become shorter, so the buffer is cut to the size actually read.
    data.resize(size);
    break;
  }
  if (opened) RegCloseKey(key);
  if (status != ERROR_SUCCESS) return fail(status);

  const bool isString = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
  if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    // Passing c_str() cuts the text at its first zero, which drops stored terminators before
    // expansion; the assign below adds one back.
    text = ExpandEnvironment(text.c_str());
    data.assign(reinterpret_cast<const BYTE*>(text.c_str()),
                reinterpret_cast<const BYTE*>(text.c_str() + text.size() + 1));
    type = REG_SZ;
  }
  // Tested after expansion: an expanded REG_EXPAND_SZ is now REG_SZ and needs that filter bit,
  // while with RRF_NOEXPAND it keeps its own type.
  DWORD allowed = TypeFlag(type);
  if (!(dwFlags & allowed)) {
    // Binary data of the right size passes for a DWORD or QWORD request.
    const bool dword = (dwFlags & RRF_RT_DWORD) == RRF_RT_DWORD && type == REG_BINARY && data.size() == 4;
    const bool qword = (dwFlags & RRF_RT_QWORD) == RRF_RT_QWORD && type == REG_BINARY && data.size() == 8;
    if (!dword && !qword) return fail(ERROR_UNSUPPORTED_TYPE);
  }
  if (isString) {
    // Drops a partial character at the end, so 10 bytes with a 4-byte wchar_t become 8. The
    // terminator check below can then look at whole characters, and empty data becomes a single
    // zero.
    data.resize(data.size() - data.size() % sizeof(wchar_t));
    const wchar_t zero = 0;
    const size_t units = data.size() / sizeof(wchar_t);
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data.data());
    if (units == 0 || text[units - 1] != 0)
      data.insert(data.end(), reinterpret_cast<const BYTE*>(&zero), reinterpret_cast<const BYTE*>(&zero + 1));
  }
  if (pdwType) *pdwType = type;
  if (!pcbData) return ERROR_SUCCESS;
  // Measured against the final data, which expansion or an added terminator may have made longer
  // than the stored value. A null pvData skips this and only reports the size.
  if (pvData && bufferSize < data.size()) {
    *pcbData = static_cast<DWORD>(data.size());
    return fail(ERROR_MORE_DATA);
  }
  if (pvData && !data.empty()) std::memcpy(pvData, data.data(), data.size());
  *pcbData = static_cast<DWORD>(data.size());
  return ERROR_SUCCESS;
}

// Creates the subkey if it is missing. The temporary handle asks for just KEY_SET_VALUE, the
// access RegSetValueExW checks, and is closed whether or not the set succeeds.
LSTATUS RegSetKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName, DWORD dwType, LPCVOID lpData,
                        DWORD cbData) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(hKey, lpSubKey ? lpSubKey : L"", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, lpValueName, 0, dwType, static_cast<const BYTE*>(lpData), cbData);
  RegCloseKey(key);
  return status;
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  KeyHandle key;
  if (!Resolve(hKey, key)) return ERROR_INVALID_HANDLE;
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  return ReadNodes(key.root, key.path, [&](const NodeList& nodes) -> LONG {
    if (!AnyNode(nodes) && !key.path.empty()) return ERROR_KEY_DELETED;
    // The list is rebuilt at each call, so an index holds only while the keys stay the same: after
    // deleting item 0, the former item 1 is item 0.
    const auto children = MergedChildren(nodes);
    if (dwIndex >= children.size()) return ERROR_NO_MORE_ITEMS;
    const RegKeyNode* child = children[dwIndex];
    if (LONG status = CopyName(child->Name(), lpName, lpcchName); status != ERROR_SUCCESS) return status;
    if (lpcchClass) {
      // Keys have no class here, so an empty one is reported; the terminator is written only if
      // the buffer has room for it.
      if (lpClass && *lpcchClass) lpClass[0] = 0;
      *lpcchClass = 0;
    }
    StoreFileTime(child->LastWriteTime(), lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
  KeyHandle key;
  if (!Resolve(hKey, key)) return ERROR_INVALID_HANDLE;
  if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  return ReadNodes(key.root, key.path, [&](const NodeList& nodes) -> LONG {
    if (!AnyNode(nodes) && !key.path.empty()) return ERROR_KEY_DELETED;
    const auto values = MergedValues(nodes);
    if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
    const RegValue& value = *values[dwIndex];
    // The name goes out before the data. If the data does not fit, *lpcchValueName already holds
    // the bare length, so a caller must set it back to the buffer size before trying again.
    if (LONG status = CopyName(value.name, lpValueName, lpcchValueName); status != ERROR_SUCCESS) return status;
    return CopyData(value, lpType, lpData, lpcbData);
  });
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
  KeyHandle key;
  if (!Resolve(hKey, key)) return ERROR_INVALID_HANDLE;
  return ReadNodes(key.root, key.path, [&](const NodeList& nodes) -> LONG {
    if (!AnyNode(nodes) && !key.path.empty()) return ERROR_KEY_DELETED;
    const auto children = MergedChildren(nodes);
    const auto values = MergedValues(nodes);
    DWORD maxKey = 0, maxName = 0, maxData = 0;
    ULONGLONG lastWrite = 0;
    // Name lengths are in characters without the terminator, so a buffer for RegEnumKeyExW needs
    // one more. Data lengths are in bytes.
    for (const RegKeyNode* child : children) maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(child->Name().size()));
    for (const RegValue* value : values) {
      maxName = std::max<DWORD>(maxName, static_cast<DWORD>(value->name.size()));
      maxData = std::max<DWORD>(maxData, static_cast<DWORD>(value->data.size()));
    }
    // Takes the later time of the sources that hold the key; a root with no node reports 0.
    for (const RegKeyNode* node : nodes)
      if (node) lastWrite = std::max(lastWrite, node->LastWriteTime());
    if (lpcchClass) {
      if (lpClass && *lpcchClass) lpClass[0] = 0;
      *lpcchClass = 0;
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(children.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxKey;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    StoreFileTime(lastWrite, lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  KeyHandle key;
  if (!Resolve(hKey, key)) return ERROR_INVALID_HANDLE;
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  Path sub;
  if (LONG status = SplitSubKey(lpSubKey, sub); status != ERROR_SUCCESS) return status;
  const Path path = Join(key.path, sub);
  // Also covers a subkey such as "" or "\" on a root handle, and gives DeleteKeyIn the non-empty
  // path it needs.
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a root key
  if (key.root == Root::ClassesRoot) {
    // Refuse before changing anything when either hive still has subkeys there.
    LONG status = ReadNodes(key.root, path, [&](const NodeList& nodes) -> LONG {
      if (!AnyNode(nodes)) return ERROR_FILE_NOT_FOUND;
      // Without this check the key could be removed from one hive before the other refuses because
      // of its subkeys.
      return MergedChildren(nodes).empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    });
    if (status != ERROR_SUCCESS) return status;
  }
  return DeleteEverywhere(key.root, [&](const Source& target) { return DeleteKeyIn(target, path, false); });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  KeyHandle key;
  if (!Resolve(hKey, key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::wstring name = lpValueName ? lpValueName : L"";
  return DeleteEverywhere(key.root, [&](const Source& target) {
    return target.hive->Write([&](RegKeyNode& top, bool& changed) -> LONG {
      const Path full = Join(target.prefix, key.path);
      RegKeyNode* node = top.FindPath(full, full.size());
      if (!node) return ERROR_KEY_DELETED;
      // The value may be in the other source only, so this does not stop DeleteEverywhere.
      if (!node->RemoveValue(name)) return ERROR_FILE_NOT_FOUND;
      changed = true;
      return ERROR_SUCCESS;
    });
  });
}

// With a subkey, removes that key and all below it. Without one, the key itself stays and loses
// its subkeys and values.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  KeyHandle key;
  if (!Resolve(hKey, key)) return ERROR_INVALID_HANDLE;
  Path sub;
  if (LONG status = SplitSubKey(lpSubKey, sub); status != ERROR_SUCCESS) return status;
  const Path path = Join(key.path, sub);
  if (!sub.empty())
    return DeleteEverywhere(key.root, [&](const Source& target) { return DeleteKeyIn(target, path, true); });
  // No subkey: empty the key itself.
  LONG status = DeleteEverywhere(key.root, [&](const Source& target) {
    return target.hive->Write([&](RegKeyNode& top, bool& changed) -> LONG {
      const Path full = Join(target.prefix, path);
      RegKeyNode* node = top.FindPath(full, full.size());
      if (!node) return ERROR_FILE_NOT_FOUND;
      // Must be worked out before the clearing, which would make both tests false.
      changed = node->ChildCount() || !node->Values().empty();
      node->ClearChildren();
      node->ClearValues();
      return ERROR_SUCCESS;
    });
  });
  // A root that no hive has a node for is already empty, so there is nothing left to do. For other
  // paths not found means that the handle's own key is gone.
  if (status == ERROR_FILE_NOT_FOUND && path.empty()) return ERROR_SUCCESS;
  return status == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : status;
}

}  // extern "C"
