/*
 * Puts the WinINet C functions on top of the handle table, HttpRequest and UrlDownload. A call
 * turns its handle into a shared object of the expected kind, checks the arguments and delegates;
 * the shared pointer keeps the object alive if another thread closes the handle meanwhile. An
 * upload goes from session to connection to request, then through send, write and end; a download
 * goes from the session straight to an opened URL that is read. Timeouts are copied from parent to
 * child when the child is created.
 */
#include <Net/WinInet.h>

#include <Registry/Registry.h>
#include <Win32/WinError.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "HttpRequest.h"
#include "UrlDownload.h"
#include "InternetHandles.h"

namespace {

// The kind check is what makes the static cast valid, so T and kind must belong together. An
// unknown handle and a handle of the wrong kind leave different errors.
template <class T>
std::shared_ptr<T> Find(HINTERNET handle, InternetObject::Kind kind) {
  std::shared_ptr<InternetObject> object = FindInternetHandle(handle);
  if (!object) return nullptr;
  if (object->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

// Climbs the parent chain and gives null when no session is on it. The result is a plain pointer,
// valid only while the caller holds the object it started from.
const InternetSession* SessionOf(const InternetObject* object) {
  while (object != nullptr && object->kind != InternetObject::Session) object = object->parent.get();
  return static_cast<const InternetSession*>(object);
}

// Copies the present values, so a later change on the parent does not reach children that already
// exist.
void InheritTimeouts(InternetObject& child, const InternetObject& parent) {
  child.connectTimeout = parent.connectTimeout.load();
  child.receiveTimeout = parent.receiveTimeout.load();
  child.sendTimeout = parent.sendTimeout.load();
}

// The user's Internet settings: "ReceiveTimeout" (milliseconds) limits the wait for a server's answer,
// so that a server that accepts a connection and never answers ends the request instead of hanging it.
void ApplyUserSettings(InternetObject& session) {
  // The session keeps its initial timeout when the value is absent or not a DWORD. A stored 0
  // removes the limit for requests, because HttpRequest waits without end on 0.
  DWORD value = 0, size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                   L"ReceiveTimeout", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS)
    session.receiveTimeout = value;
}

}  // namespace

extern "C" HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags) {
  (void)accessType;
  (void)proxy;
  (void)proxyBypass;
  (void)flags;
  auto session = std::make_shared<InternetSession>(ToUtf8(agent));
  // Done before the handle is handed out, so that every connection or download opened from this
  // session inherits the setting.
  ApplyUserSettings(*session);
  return AddInternetHandle(session);
}

extern "C" HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                                      LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
  (void)flags;
  (void)context;
  auto owner = Find<InternetSession>(session, InternetObject::Session);
  if (!owner) return nullptr;
  if (server == nullptr || server[0] == 0 || service != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Port 0 becomes 80 whatever the later request asks for. INTERNET_FLAG_SECURE in
  // HttpOpenRequestW changes only the scheme, so a caller that wants 443 passes it here.
  if (port == INTERNET_INVALID_PORT_NUMBER) port = INTERNET_DEFAULT_HTTP_PORT;
  auto connection = std::make_shared<InternetConnection>(owner, ToUtf8(server), port, ToUtf8(user), ToUtf8(password));
  InheritTimeouts(*connection, *owner);
  return AddInternetHandle(connection);
}

extern "C" HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR version,
                                      LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
  (void)version;
  (void)context;
  auto owner = Find<InternetConnection>(connection, InternetObject::Connection);
  if (!owner) return nullptr;
  const InternetSession* session = SessionOf(owner.get());
  // A missing verb means GET and a missing object means "/". The agent is copied into the request,
  // which then no longer depends on the session for it.
  auto request = std::make_shared<HttpRequest>(owner, verb ? ToUtf8(verb) : "GET", object ? ToUtf8(object) : "/",
                                               (flags & INTERNET_FLAG_SECURE) != 0, session ? session->agent : "");
  InheritTimeouts(*request, *owner);
  std::string headers;
  if (acceptTypes != nullptr && acceptTypes[0] != nullptr) {
    headers += "Accept: ";
    // The array ends with a null pointer. The entries "text/xml" and "text/plain" give the single
    // line "Accept: text/xml, text/plain".
    for (int i = 0; acceptTypes[i] != nullptr; ++i) headers += (i ? ", " : "") + ToUtf8(acceptTypes[i]);
    headers += "\r\n";
  }
  if (referrer != nullptr) headers += "Referer: " + ToUtf8(referrer) + "\r\n";
  request->AddHeaders(headers, false);
  return AddInternetHandle(request);
}

extern "C" BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers) {
  auto target = Find<HttpRequest>(request, InternetObject::Request);
  if (!target) return FALSE;
  if (headers == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Length 0 adds nothing. Without the replace flag the lines are appended even if the name is
  // already there. Headers must be added before the request is sent, since Send builds libcurl's
  // list from those present at that moment.
  target->AddHeaders(ToUtf8(headers, length == static_cast<DWORD>(-1) ? -1 : static_cast<int>(length)),
                     (modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0);
  return TRUE;
}

extern "C" BOOL HttpSendRequestExW(HINTERNET request, LPINTERNET_BUFFERSW buffersIn, LPINTERNET_BUFFERSW buffersOut,
                                   DWORD flags, DWORD_PTR context) {
  (void)buffersOut;
  (void)flags;
  (void)context;
  auto target = Find<HttpRequest>(request, InternetObject::Request);
  if (!target) return FALSE;
  // Here a header length of 0 means terminated text, unlike in HttpAddRequestHeadersW. These lines
  // join the earlier ones and replace none.
  if (buffersIn != nullptr && buffersIn->lpcszHeader != nullptr)
    target->AddHeaders(ToUtf8(buffersIn->lpcszHeader, buffersIn->dwHeadersLength ? buffersIn->dwHeadersLength : -1),
                       false);
  // Only the announced total is used from the buffers; the body itself comes through
  // InternetWriteFile. Without buffers the request has no body.
  return target->Send(buffersIn ? buffersIn->dwBufferTotal : 0) ? TRUE : FALSE;
}

extern "C" BOOL InternetWriteFile(HINTERNET file, LPCVOID buffer, DWORD length, LPDWORD written) {
  // Cleared first so that every failure reports 0. Write takes either the whole piece or fails, so
  // success reports the full length.
  if (written != nullptr) *written = 0;
  auto target = Find<HttpRequest>(file, InternetObject::Request);
  if (!target) return FALSE;
  if (buffer == nullptr && length != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!target->Write(static_cast<const BYTE*>(buffer), length)) return FALSE;
  if (written != nullptr) *written = length;
  return TRUE;
}

extern "C" BOOL HttpEndRequestW(HINTERNET request, LPINTERNET_BUFFERSW buffersOut, DWORD flags, DWORD_PTR context) {
  (void)buffersOut;
  (void)flags;
  (void)context;
  auto target = Find<HttpRequest>(request, InternetObject::Request);
  if (!target) return FALSE;
  return target->End() ? TRUE : FALSE;
}

extern "C" BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD length, LPDWORD index) {
  (void)index;
  std::shared_ptr<InternetObject> object = FindInternetHandle(request);
  if (!object) return FALSE;
  if (length == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string value;
  // The low 16 bits name the item and the high bits are flags: 0x20000013 asks for item 19, the
  // status code, as a number.
  DWORD level = infoLevel & 0xFFFF;
  if (object->kind == InternetObject::Request) {
    long status = static_cast<HttpRequest*>(object.get())->Status();
    // The status stays 0 until the transfer has finished, so a request without a body has none
    // before HttpEndRequestW. Requests answer only for the status code, downloads also for the
    // content length.
    if (level != HTTP_QUERY_STATUS_CODE || status == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    value = std::to_string(status);
  } else if (object->kind == InternetObject::Download) {
    auto download = static_cast<UrlDownload*>(object.get());
    if (level == HTTP_QUERY_STATUS_CODE) {
      value = std::to_string(download->Status());
    } else if (level == HTTP_QUERY_CONTENT_LENGTH) {
      if (!download->Header("Content-Length", value)) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
      }
    } else {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  } else {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  // The number form needs room for a DWORD; with less, or without a buffer, the caller gets the
  // needed size and can try again.
  if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
    if (buffer == nullptr || *length < sizeof(DWORD)) {
      *length = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    *static_cast<DWORD*>(buffer) = static_cast<DWORD>(strtoul(value.c_str(), nullptr, 10));
    *length = sizeof(DWORD);
    return TRUE;
  }
  std::wstring text(value.begin(), value.end());
  // Lengths are in bytes. "200" needs room for 4 characters with the terminator, and that is the
  // size reported when the buffer is too small; on success the length covers just the 3
  // characters.
  DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
  if (buffer == nullptr || *length < bytes) {
    *length = bytes;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(buffer, text.c_str(), bytes);
  *length = bytes - sizeof(WCHAR);
  return TRUE;
}

extern "C" HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                                      DWORD flags, DWORD_PTR context) {
  (void)flags;
  (void)context;
  auto owner = Find<InternetSession>(session, InternetObject::Session);
  if (!owner) return nullptr;
  if (url == nullptr || url[0] == 0) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  std::string extra;
  if (headers != nullptr)
    extra = ToUtf8(headers, headersLength == static_cast<DWORD>(-1) ? -1 : static_cast<int>(headersLength));
  auto download = std::make_shared<UrlDownload>(owner, ToUtf8(url), owner->agent, extra);
  // Must come before Open, so that the download already has the session's limits when it starts.
  InheritTimeouts(*download, *owner);
  // The handle is created only after the answer's headers arrived, so a failed open leaves the
  // caller nothing to close.
  if (!download->Open()) return nullptr;
  return AddInternetHandle(download);
}

extern "C" BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD size, LPDWORD read) {
  // A null buffer is accepted only for a read of 0 bytes. The count is mandatory because it is how
  // the caller learns that the body ended.
  if (read == nullptr || (buffer == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *read = 0;
  // Handles from HttpOpenRequestW are refused with the wrong-type error; only InternetOpenUrlW
  // handles can be read.
  auto download = Find<UrlDownload>(file, InternetObject::Download);
  if (!download) return FALSE;
  return download->Read(static_cast<BYTE*>(buffer), size, read) ? TRUE : FALSE;
}

extern "C" BOOL InternetCheckConnectionW(LPCWSTR url, DWORD flags, DWORD reserved) {
  (void)reserved;
  if (url == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WCHAR host[256];
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  // Only the host has a buffer, so only the host is copied. The port is the URL's own or the
  // default of its scheme.
  if (!InternetCrackUrlW(url, 0, 0, &parts)) return FALSE;
  if (!(flags & FLAG_ICC_FORCE_CONNECTION)) return TRUE;
  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The scheme is http even for an https URL, since only the TCP connection matters and https
  // would add a TLS handshake. An https URL without a port is tried as http on port 443.
  std::string target = "http://" + ToUtf8(host) + ":" + std::to_string(parts.nPort) + "/";
  curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // There is no handle to take a timeout from, so the limit is fixed at 20 seconds.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
  CURLcode result = curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  if (result != CURLE_OK) {
    SetLastError(result == CURLE_COULDNT_RESOLVE_HOST ? ERROR_INTERNET_NAME_NOT_RESOLVED
                                                      : ERROR_INTERNET_CANNOT_CONNECT);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
  std::shared_ptr<InternetObject> object = FindInternetHandle(handle);
  if (!object) return FALSE;
  if (buffer == nullptr || length < sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD value = *static_cast<DWORD*>(buffer);
  // A request reads its connect timeout once, in Send, but the send and receive timeouts each time
  // it waits, so those can still be changed between writes. Setting an option on a session or
  // connection affects only objects opened from it later. For a request, 0 removes the send or
  // receive limit.
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      object->connectTimeout = value;
      return TRUE;
    case INTERNET_OPTION_SEND_TIMEOUT:
      object->sendTimeout = value;
      return TRUE;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
      object->receiveTimeout = value;
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

// Cancels the object and drops the table's reference; a call still running in another thread holds
// its own until it returns.
extern "C" BOOL InternetCloseHandle(HINTERNET handle) { return RemoveInternetHandle(handle) ? TRUE : FALSE; }
