/*
 * Names the MIME type of a block of bytes with libmagic and returns it as a wide string allocated
 * with CoTaskMemAlloc. The libmagic cookie is opened by the first call that brings bytes and kept
 * for later ones, so one lock covers both its opening and its use.
 */
#include <Net/UrlMon.h>

#include <Com/Com.h>
#include <Win32/StringApi.h>

#include <magic.h>

#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
magic_t g_magic = nullptr;

// The type libmagic names for the bytes; empty when it cannot tell.
std::string Sniff(const void* data, size_t size) {
  // Held until the type is copied into the returned string: libmagic's text belongs to the cookie
  // and the next call may overwrite it.
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_magic == nullptr) {
    g_magic = magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR);
    // A cookie without its database is closed and reset to null, so the next call tries again.
    if (g_magic != nullptr && magic_load(g_magic, nullptr) != 0) {
      magic_close(g_magic);
      g_magic = nullptr;
    }
  }
  if (g_magic == nullptr) return std::string();
  const char* type = magic_buffer(g_magic, data, size);
  return type ? type : "";
}

}  // namespace

extern "C" HRESULT WINAPI FindMimeFromData(void* bindContext, LPCWSTR url, LPVOID buffer, DWORD size,
                                           LPCWSTR proposed, DWORD flags, LPWSTR* mime, DWORD reserved) {
  (void)bindContext;
  (void)url;
  (void)flags;
  (void)reserved;
  if (mime == nullptr) return E_INVALIDARG;
  *mime = nullptr;
  if (buffer == nullptr || size == 0) {
    if (proposed == nullptr) return E_INVALIDARG;
  }
  std::string type = buffer && size ? Sniff(buffer, size) : std::string();
  std::wstring result;
  if (type.empty() || type == "application/x-empty") {
    result = proposed ? proposed : L"application/octet-stream";
  } else {
    result.assign(type.begin(), type.end());
  }
  *mime = static_cast<LPWSTR>(CoTaskMemAlloc((result.size() + 1) * sizeof(WCHAR)));
  if (*mime == nullptr) return E_OUTOFMEMORY;
  lstrcpynW(*mime, result.c_str(), static_cast<int>(result.size() + 1));
  return S_OK;
}
