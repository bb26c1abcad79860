// String resources: each string of a module's string table is an RT_STRING resource named by its id
// and holding its UTF-8 text (mc_add_resources splits a STRING table file into them).
#include <Win32/WinError.h>

#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <User/WinUser.h>

extern "C" {
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int count) {
  if (!buffer || count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), RT_STRING);
  const char* bytes = found ? static_cast<const char*>(LockResource(LoadResource(instance, found))) : nullptr;
  if (!bytes) {
    if (count > 0) buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  std::wstring text = QString::fromUtf8(bytes, static_cast<int>(SizeofResource(instance, found))).toStdWString();
  if (count == 0) {
    // The caller gets a read-only pointer to the string, which lives as long as the process.
    static std::mutex lock;
    static auto* kept = new std::map<std::pair<HINSTANCE, UINT>, std::unique_ptr<std::wstring>>;
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = (*kept)[{instance, id}];
    if (!slot) slot = std::make_unique<std::wstring>(text);
    *reinterpret_cast<LPCWSTR*>(buffer) = slot->c_str();
    return static_cast<int>(slot->size());
  }
  int n = std::min<int>(static_cast<int>(text.size()), count - 1);
  std::copy_n(text.c_str(), n, buffer);
  buffer[n] = 0;
  return n;
}
}
