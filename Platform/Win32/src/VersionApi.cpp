#include <Win32/VersionApi.h>
#include <Win32/WinError.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "ElfSection.h"
#include "Utf.h"

namespace mc::win32 {

namespace {

// Where mc_add_version_info puts the block.
constexpr char kSectionName[] = ".mc_version_info";
// Blocks nest four deep (root, StringFileInfo, table, string); deeper trees are refused.
constexpr int kMaxDepth = 8;
constexpr DWORD kTrailerMagic = 0x4956434D;  // "MCVI"

// After the block as read from the file (at an 8-byte boundary) come this trailer and the block's
// texts converted once: wide at twice and UTF-8 at one and a half times their offset in the block, so
// that every text has a fixed place that no other text reaches.
struct Trailer {
  DWORD magic;
  DWORD rawSize;
  DWORD wideOffset;
  DWORD narrowOffset;
};

size_t Align(size_t value, size_t to) { return (value + to - 1) / to * to; }

struct Layout {
  size_t trailer, wide, narrow, total;
};

Layout LayoutFor(size_t rawSize) {
  Layout l;
  l.trailer = Align(rawSize, 8);
  l.wide = l.trailer + sizeof(Trailer);
  l.narrow = l.wide + Align(rawSize * 2 + 8, 8);
  l.total = l.narrow + Align(rawSize * 3 / 2 + 8, 8);
  return l;
}

WORD WordAt(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// One entry of the tree: header (length, value length, type), key, value, children.
struct Node {
  size_t start = 0, end = 0;
  WORD type = 0;
  size_t key = 0, keyUnits = 0;
  size_t value = 0, valueBytes = 0;
  size_t children = 0;
};

// The entry at offset, which must lie inside [offset, limit).
bool ParseNode(const BYTE* raw, size_t offset, size_t limit, Node* node) {
  if (offset > limit || limit - offset < 6) return false;
  const WORD length = WordAt(raw + offset);
  if (length < 6 || length > limit - offset) return false;
  node->start = offset;
  node->end = offset + length;
  node->type = WordAt(raw + offset + 4);
  if (node->type > 1) return false;
  node->key = offset + 6;
  size_t p = node->key;
  while (p + 2 <= node->end && WordAt(raw + p) != 0) p += 2;
  if (p + 2 > node->end) return false;  // a key without its terminator
  node->keyUnits = (p - node->key) / 2;
  node->value = Align(p + 2, 4);
  const size_t declared = static_cast<size_t>(WordAt(raw + offset + 2)) * (node->type == 1 ? 2 : 1);
  // Writers disagree on whether text lengths count bytes or characters: keep the value inside its entry.
  node->valueBytes = node->value >= node->end ? 0 : std::min(declared, node->end - node->value);
  node->children = Align(node->value + node->valueBytes, 4);
  return true;
}

// Calls visit(child) for each child; false when one is malformed.
template <typename Visit>
bool ForEachChild(const BYTE* raw, const Node& parent, Visit visit) {
  for (size_t p = parent.children; p < parent.end && parent.end - p >= 6;) {
    Node child;
    if (!ParseNode(raw, p, parent.end, &child)) return false;
    if (!visit(child)) return false;
    p = Align(child.end, 4);
  }
  return true;
}

bool Validate(const BYTE* raw, const Node& node, int depth) {
  if (depth > kMaxDepth) return false;
  return ForEachChild(raw, node, [&](const Node& child) { return Validate(raw, child, depth + 1); });
}

bool KeyEquals(const BYTE* raw, const Node& node, const std::wstring& name) {
  if (node.keyUnits != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const wchar_t unit = WordAt(raw + node.key + 2 * i);
    if (std::towlower(unit) != std::towlower(name[i])) return false;
  }
  return true;
}

bool IsKey(const BYTE* raw, const Node& node, const char* name) {
  return KeyEquals(raw, node, std::wstring(name, name + std::strlen(name)));
}

// The text of a text entry, from UTF-16 up to its first terminator.
std::wstring TextOf(const BYTE* raw, const Node& node) {
  std::wstring text;
  const size_t units = node.valueBytes / 2;
  for (size_t i = 0; i < units; ++i) {
    const wchar_t unit = WordAt(raw + node.value + 2 * i);
    if (unit == 0) break;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
      const wchar_t low = WordAt(raw + node.value + 2 * i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        ++i;
        continue;
      }
    }
    text.push_back(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
  }
  return text;
}

// Writes the wide and narrow forms of every text of the tree into their places.
void ConvertTexts(BYTE* block, const Layout& layout, const Node& node) {
  if (node.type == 1 && node.valueBytes > 0) {
    const std::wstring text = TextOf(block, node);
    auto* wide = reinterpret_cast<wchar_t*>(block + layout.wide + node.value * 2);
    std::memcpy(wide, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    const std::string narrow = WideToUtf8(text);
    std::memcpy(block + layout.narrow + node.value / 2 * 3, narrow.c_str(), narrow.size() + 1);
  }
  ForEachChild(block, node, [&](const Node& child) {
    ConvertTexts(block, layout, child);
    return true;
  });
}

// Reads and checks the block of a file; ERROR_SUCCESS with raw holding exactly the tree.
DWORD ReadBlock(LPCWSTR file, std::vector<unsigned char>* raw) {
  if (!file) return ERROR_INVALID_PARAMETER;
  DWORD error = ReadElfSection(NativePath(file), kSectionName, 0xFFFF + 8, raw);
  if (error != ERROR_SUCCESS) return error;
  Node root;
  if (!ParseNode(raw->data(), 0, raw->size(), &root) || !IsKey(raw->data(), root, "VS_VERSION_INFO") ||
      !Validate(raw->data(), root, 0))
    return ERROR_INVALID_DATA;
  raw->resize(root.end);
  return ERROR_SUCCESS;
}

DWORD SizeOf(LPCWSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<unsigned char> raw;
  DWORD error = ReadBlock(file, &raw);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(LayoutFor(raw.size()).total);
}

BOOL Read(LPCWSTR file, DWORD size, LPVOID data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<unsigned char> raw;
  DWORD error = ReadBlock(file, &raw);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  const Layout layout = LayoutFor(raw.size());
  if (size < layout.total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* block = static_cast<BYTE*>(data);
  std::memset(block, 0, layout.total);
  std::memcpy(block, raw.data(), raw.size());
  const Trailer trailer{kTrailerMagic, static_cast<DWORD>(raw.size()), static_cast<DWORD>(layout.wide),
                        static_cast<DWORD>(layout.narrow)};
  std::memcpy(block + layout.trailer, &trailer, sizeof trailer);
  Node root;
  ParseNode(block, 0, raw.size(), &root);
  ConvertTexts(block, layout, root);
  return TRUE;
}

// The entry that path names ("\\" and "" the root); false when there is none.
bool Find(LPCVOID data, const std::wstring& path, Node* found, Layout* layout) {
  if (!data) return false;
  const auto* block = static_cast<const BYTE*>(data);
  const size_t rawSize = WordAt(block);
  Trailer trailer;
  *layout = LayoutFor(rawSize);
  std::memcpy(&trailer, block + layout->trailer, sizeof trailer);
  if (trailer.magic != kTrailerMagic || trailer.rawSize != rawSize) return false;
  Node node;
  if (!ParseNode(block, 0, rawSize, &node)) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t stop = path.find(L'\\', start);
    if (stop == std::wstring::npos) stop = path.size();
    const std::wstring name = path.substr(start, stop - start);
    start = stop + 1;
    if (name.empty()) continue;
    bool matched = false;
    ForEachChild(block, node, [&](const Node& child) {
      if (!KeyEquals(block, child, name)) return true;
      node = child;
      matched = true;
      return false;
    });
    if (!matched) return false;
  }
  *found = node;
  return true;
}

BOOL Query(LPCVOID data, LPCWSTR subBlock, LPVOID* buffer, PUINT length, bool wide) {
  if (!buffer || !subBlock) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *buffer = nullptr;
  if (length) *length = 0;
  Node node;
  Layout layout;
  if (!Find(data, subBlock, &node, &layout)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  auto* block = static_cast<BYTE*>(const_cast<LPVOID>(data));
  UINT size = static_cast<UINT>(node.valueBytes);
  if (node.type == 1 && node.start != 0) {
    if (wide) {
      auto* text = reinterpret_cast<wchar_t*>(block + layout.wide + node.value * 2);
      *buffer = text;
      size = node.valueBytes ? static_cast<UINT>(std::wcslen(text) + 1) : 0;
    } else {
      auto* text = reinterpret_cast<char*>(block + layout.narrow + node.value / 2 * 3);
      *buffer = text;
      size = node.valueBytes ? static_cast<UINT>(std::strlen(text) + 1) : 0;
    }
  } else {
    if (node.valueBytes == 0) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    *buffer = block + node.value;
  }
  if (length) *length = size;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

std::wstring Wide(LPCSTR text) { return text ? Utf8ToWide(text, std::strlen(text)) : std::wstring(); }

}  // namespace

}  // namespace mc::win32

using namespace mc::win32;

extern "C" {

DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) { return SizeOf(file, handle); }

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  return SizeOf(file ? Wide(file).c_str() : nullptr, handle);
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD size, LPVOID data) { return Read(file, size, data); }

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID data) {
  return Read(file ? Wide(file).c_str() : nullptr, size, data);
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
  return Query(block, subBlock, buffer, length, true);
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) {
  if (!subBlock) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Query(block, Wide(subBlock).c_str(), buffer, length, false);
}

}  // extern "C"
