/*
 * Performs one HTTP exchange with libcurl, entirely on the threads that call it. Send builds the
 * transfer, Write lends the caller's bytes to the ReadBody callback, and End waits for the answer;
 * they must be called in that order. These steps share one loop, Drive, which pumps the multi
 * handle and checks for cancellation, completion and timeout. The pending pointer and the pause
 * flag link Write to ReadBody: libcurl is paused while there are no bytes to give and resumed when
 * the next piece arrives.
 */
#include "HttpRequest.h"

#include <Win32/TimeApi.h>
#include <Win32/WinError.h>

#include <mutex>

namespace {

// Two threads may build their first requests at the same time, so the global setup of libcurl is
// guarded to run once.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Poll step while a call waits: short enough to notice a close from another thread promptly.
const int kPollMs = 50;

}  // namespace

HttpRequest::HttpRequest(std::shared_ptr<InternetObject> connection, std::string verb, std::string path, bool secure,
                         std::string agent)
    : InternetObject(Request, std::move(connection)),
      m_verb(std::move(verb)),
      m_path(std::move(path)),
      m_secure(secure),
      m_agent(std::move(agent)),
      m_easy(nullptr),
      m_multi(nullptr),
      m_headerList(nullptr),
      m_started(false),
      m_finished(false),
      m_result(CURLE_OK),
      m_status(0),
      m_bodyTotal(0),
      m_bodySent(0),
      m_paused(false),
      m_readCalled(false),
      m_pending(nullptr),
      m_pendingSize(0),
      m_pendingOffset(0) {
  GlobalInit();
}

HttpRequest::~HttpRequest() {
  // The easy handle leaves the multi handle before either is cleaned up, as libcurl requires. The
  // header list goes last because libcurl refers to it without copying it. A request that was
  // never sent has null handles here.
  if (m_multi != nullptr && m_easy != nullptr) curl_multi_remove_handle(m_multi, m_easy);
  if (m_easy != nullptr) curl_easy_cleanup(m_easy);
  if (m_multi != nullptr) curl_multi_cleanup(m_multi);
  curl_slist_free_all(m_headerList);
}

void HttpRequest::Cancel() {
  InternetObject::Cancel();
  // The waiting call notices the flag within one poll step.
}

void HttpRequest::AddHeaders(const std::string& lines, bool replace) {
  size_t start = 0;
  while (start < lines.size()) {
    // The last line needs no "\r\n". For "A: 1\r\nB: 2" the first line ends at 4 and the next
    // starts at 6; then the end is the size, 10, and start becomes 12, which ends the loop.
    size_t end = lines.find("\r\n", start);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    if (replace) {
      // The colon is part of the comparison, so replacing "Accept" compares 7 characters and
      // leaves "Accept-Language" alone. The new line is added even when nothing was removed.
      std::string name = line.substr(0, line.find(':'));
      for (auto it = m_headers.begin(); it != m_headers.end();)
        it = it->compare(0, name.size() + 1, name + ":") == 0 ? m_headers.erase(it) : it + 1;
    }
    m_headers.push_back(line);
  }
}

// Returning 0 tells libcurl that the body is over, so it is returned only once the announced total
// is sent. A mere lack of bytes must pause the transfer instead.
size_t HttpRequest::ReadBody(char* buffer, size_t size, size_t count, void* self) {
  HttpRequest* request = static_cast<HttpRequest*>(self);
  request->m_readCalled = true;
  if (request->m_bodySent >= request->m_bodyTotal) return 0;
  size_t left = request->m_pendingSize - request->m_pendingOffset;
  if (request->m_pending == nullptr || left == 0) {
    request->m_paused = true;
    return CURL_READFUNC_PAUSE;
  }
  // With 70000 bytes pending and room for 65536, the first call copies 65536 and the next one
  // 4464.
  size_t n = size * count < left ? size * count : left;
  memcpy(buffer, request->m_pending + request->m_pendingOffset, n);
  request->m_pendingOffset += n;
  request->m_bodySent += n;
  return n;
}

size_t HttpRequest::TakeAnswer(char* buffer, size_t size, size_t count, void* self) {
  HttpRequest* request = static_cast<HttpRequest*>(self);
  // The size is tested before appending, so the last kept chunk may pass 65536. Later bytes are
  // dropped but still reported as taken, since a smaller count would make libcurl abort the
  // transfer.
  if (request->m_answer.size() < 65536) request->m_answer.append(buffer, size * count);
  return size * count;
}

bool HttpRequest::Drive(const std::function<bool()>& done, DWORD timeout) {
  ULONGLONG start = GetTickCount64();
  for (;;) {
    if (IsCancelled()) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return false;
    }
    int running = 0;
    curl_multi_perform(m_multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued))
      if (message->msg == CURLMSG_DONE) {
        m_finished = true;
        m_result = message->data.result;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_status);
      }
    // Tested before m_finished, so that End, which waits for exactly that flag, gets true even for
    // a failed transfer and can look at m_result itself.
    if (done()) return true;
    if (m_finished) {
      // A transfer that ended well while the caller still waited for something else, such as a
      // server answering before it took the whole body, counts as an aborted connection.
      SetLastError(m_result == CURLE_OK ? ERROR_INTERNET_CONNECTION_ABORTED : Win32ErrorOfCurl(m_result));
      return false;
    }
    // A timeout of 0 means no limit. The time counts from the start of this call, not from the
    // last progress.
    if (timeout != 0 && GetTickCount64() - start >= timeout) {
      SetLastError(ERROR_INTERNET_TIMEOUT);
      return false;
    }
    curl_multi_poll(m_multi, nullptr, 0, kPollMs, nullptr);
  }
}

bool HttpRequest::Send(ULONGLONG bodyTotal) {
  if (m_started) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return false;
  }
  auto connection = std::static_pointer_cast<InternetConnection>(parent);
  m_easy = curl_easy_init();
  m_multi = curl_multi_init();
  if (m_easy == nullptr || m_multi == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  m_bodyTotal = bodyTotal;
  // The path "a/b" gains a slash and gives host:8080/a/b; an empty path becomes "/". libcurl
  // copies string options, so the local string may go away.
  std::string url = std::string(m_secure ? "https://" : "http://") + connection->host + ":" +
                    std::to_string(connection->port) + (m_path.empty() || m_path[0] != '/' ? "/" : "") + m_path;
  curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(m_easy, CURLOPT_USERAGENT, m_agent.c_str());
  curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, m_verb.c_str());
  if (!connection->user.empty()) {
    curl_easy_setopt(m_easy, CURLOPT_USERNAME, connection->user.c_str());
    curl_easy_setopt(m_easy, CURLOPT_PASSWORD, connection->password.c_str());
  }
  curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.load()));
  if (m_verb != "GET" && m_verb != "HEAD") {
    // CURLOPT_POST makes libcurl fetch a body through ReadBody, while the custom request set above
    // keeps the caller's verb on the request line.
    curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
    curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyTotal));
    curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &HttpRequest::ReadBody);
    curl_easy_setopt(m_easy, CURLOPT_READDATA, this);
  }
  curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &HttpRequest::TakeAnswer);
  curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
  // An empty "Expect:" stops libcurl from adding "Expect: 100-continue" and holding back the body
  // for the server's consent.
  m_headerList = curl_slist_append(m_headerList, "Expect:");
  for (const std::string& header : m_headers) m_headerList = curl_slist_append(m_headerList, header.c_str());
  curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
  curl_multi_add_handle(m_multi, m_easy);
  m_started = true;
  // Nothing has been connected yet in this case: the transfer first runs in End, which is also
  // where a connection error appears.
  if (bodyTotal == 0) return true;
  return Drive([this] { return m_readCalled; }, sendTimeout);
}

bool HttpRequest::Write(const BYTE* data, DWORD size) {
  // With 10 bytes announced and 8 sent, a piece of 3 is refused and a piece of 2 is accepted.
  if (!m_started || m_finished || m_bodySent + size > m_bodyTotal) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return false;
  }
  if (size == 0) return true;
  m_pending = data;
  m_pendingSize = size;
  m_pendingOffset = 0;
  // The new bytes must be in place and the flag cleared before resuming, because curl_easy_pause
  // may call ReadBody at once, and that may pause again.
  if (m_paused) {
    m_paused = false;
    curl_easy_pause(m_easy, CURLPAUSE_CONT);
  }
  bool ok = Drive([this] { return m_pendingOffset == m_pendingSize; }, sendTimeout);
  // The caller's buffer is only borrowed, so the pointer is dropped on success and failure alike
  // before returning.
  m_pending = nullptr;
  m_pendingSize = m_pendingOffset = 0;
  return ok;
}

bool HttpRequest::End() {
  if (!m_started) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return false;
  }
  if (m_paused) {
    m_paused = false;
    curl_easy_pause(m_easy, CURLPAUSE_CONT);
  }
  if (!Drive([this] { return m_finished; }, receiveTimeout)) return false;
  // Drive reports any end of the transfer as true, so the result is examined here. An HTTP status
  // such as 404 is still success and is read through Status.
  if (m_result != CURLE_OK) {
    SetLastError(Win32ErrorOfCurl(m_result));
    return false;
  }
  return true;
}
