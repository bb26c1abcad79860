/*
 * Keeps the table that turns opaque handle values into shared objects, and holds the text and
 * error conversions used by the HTTP code. Adding, finding and removing take the same mutex, and
 * finding returns a shared copy, so removal cannot destroy an object in use.
 */
#include "InternetHandles.h"

#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <curl/curl.h>

#include <map>
#include <mutex>

namespace {

struct HandleTable {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<InternetObject>> objects;
  uintptr_t next = 0xCC0000;
};

// The table is never destroyed, so calls made by static destructors at exit still find it and its
// mutex intact.
HandleTable& Table() {
  static HandleTable* table = new HandleTable();
  return *table;
}

}  // namespace

HINTERNET AddInternetHandle(std::shared_ptr<InternetObject> object) {
  if (!object) return nullptr;
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  // The first handle is 0xCC0004 and values only go up, so a closed handle does not come to name a
  // newer object.
  table.next += 4;
  table.objects[table.next] = std::move(object);
  return reinterpret_cast<HINTERNET>(table.next);
}

std::shared_ptr<InternetObject> FindInternetHandle(HINTERNET handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return found->second;
}

bool RemoveInternetHandle(HINTERNET handle) {
  std::shared_ptr<InternetObject> object;
  {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // Moved out so that Cancel, and the destructor if this was the last reference, run after the
    // lock is released.
    object = std::move(found->second);
    table.objects.erase(found);
  }
  object->Cancel();
  return true;
}

std::string ToUtf8(LPCWSTR text, int length) {
  if (text == nullptr || length == 0) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, nullptr, nullptr);
  // A negative length means terminated text, and then the converted count includes the terminator:
  // "ab" gives 3 bytes, cut to 2 here. With an explicit length there is none to remove.
  if (length < 0 && !out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

DWORD Win32ErrorOfCurl(int code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_COULDNT_RESOLVE_HOST:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_PARTIAL_FILE:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    // Codes without a closer match become the general internal error, so a failure never maps to
    // 0.
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}
