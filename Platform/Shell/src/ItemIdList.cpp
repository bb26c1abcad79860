// Item identifier lists of file-system folders: one item holding a tag and the UTF-8 path, then the
// closing zero size. They live in COM task memory, so the shell's allocator frees them.
#include <Shell/ShlObj.h>

#include <Win32/WinError.h>

#include <cstring>
#include <string>

#include "ShellText.h"

namespace {
// Marks the items made here; four bytes without a closing zero.
constexpr char kTag[4] = {'M', 'C', 'f', 's'};
}

// Takes absolute paths only and drops trailing slashes, except for "/" itself. For "/tmp" the item
// is 2 + 4 + 4 + 1 = 11 bytes, and 13 are allocated with the closing size.
PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path) {
  std::wstring native = shell::NativePath(path);
  if (native.empty() || native[0] != L'/') return nullptr;
  while (native.size() > 1 && native.back() == L'/') native.pop_back();
  std::string bytes = shell::ToUtf8(native);
  const size_t itemSize = sizeof(USHORT) + sizeof kTag + bytes.size() + 1;
  // The size field has 16 bits; a longer path fails rather than being stored with a cut size.
  if (itemSize > 0xFFFF) return nullptr;
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(itemSize + sizeof(USHORT)));
  if (!block) return nullptr;
  const USHORT cb = static_cast<USHORT>(itemSize);
  std::memcpy(block, &cb, sizeof cb);
  std::memcpy(block + sizeof cb, kTag, sizeof kTag);
  std::memcpy(block + sizeof cb + sizeof kTag, bytes.c_str(), bytes.size() + 1);
  const USHORT end = 0;
  // Copied bytewise because the item may have an odd length, which leaves this field unaligned.
  std::memcpy(block + itemSize, &end, sizeof end);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(block);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  if (!path) return FALSE;
  // Every later failure leaves the caller an empty string.
  path[0] = 0;
  if (!list) return FALSE;
  const auto* bytes = reinterpret_cast<const BYTE*>(list);
  USHORT cb = 0;
  std::memcpy(&cb, bytes, sizeof cb);
  // The length is tested first, so the tag is not read from an item too short to hold it, such as
  // the closing zero size.
  if (cb < sizeof cb + sizeof kTag + 1 || std::memcmp(bytes + sizeof cb, kTag, sizeof kTag) != 0) return FALSE;
  const char* text = reinterpret_cast<const char*>(bytes + sizeof cb + sizeof kTag);
  const size_t length = cb - sizeof cb - sizeof kTag - 1;
  if (text[length] != 0) return FALSE;
  std::wstring wide = shell::FromUtf8(std::string(text, length));
  // MAX_PATH includes the closing zero.
  if (wide.size() >= MAX_PATH) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  return TRUE;
}

void ILFree(PIDLIST_ABSOLUTE list) { CoTaskMemFree(list); }

HRESULT SHGetMalloc(IMalloc** malloc) {
  if (!malloc) return E_INVALIDARG;
  // CoGetMalloc requires 1 as its first argument.
  return CoGetMalloc(1, malloc);
}
