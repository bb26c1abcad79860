/*
 * Runs one HTTP transfer on libcurl's multi interface, driven by the thread that calls Open or
 * Read; it advances only during those calls. Open sets the options and steps the transfer until
 * body bytes arrive or it ends. Read hands out what TakeBody has collected and steps again once
 * nothing is left. The two callbacks run inside the curl calls of these methods, so buffer and
 * flags are shared without a lock. Open must have succeeded before Read, because it creates the
 * curl handles.
 */
#include "UrlDownload.h"

#include <Win32/StringApi.h>
#include <Win32/TimeApi.h>
#include <Win32/WinError.h>

#include <cstring>
#include <mutex>

namespace {

// The longest wait of one step, and so roughly the delay until a cancelled handle or an expired
// limit is noticed.
const int kPollMs = 50;
// Body bytes held before the transfer pauses until the reader takes some.
const size_t kHeld = 1 << 20;

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative values, hence the casts for bytes above 0x7F.
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

UrlDownload::UrlDownload(std::shared_ptr<InternetObject> session, std::string url, std::string agent,
                         std::string headers)
    : InternetObject(Download, std::move(session)),
      m_url(std::move(url)),
      m_agent(std::move(agent)),
      m_extraHeaders(std::move(headers)),
      m_easy(nullptr),
      m_multi(nullptr),
      m_headerList(nullptr),
      m_finished(false),
      m_paused(false),
      m_result(CURLE_OK),
      m_status(0),
      m_bodyStarted(false),
      m_bodyOffset(0) {
  static std::once_flag once;
  // libcurl wants its global setup done before other calls; call_once makes a second thread wait
  // until the first has finished it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

UrlDownload::~UrlDownload() {
  // The easy handle has to leave the multi handle before either is cleaned up. The header list
  // goes last because libcurl keeps only a pointer to it. After a failed or missing Open some of
  // these are still null.
  if (m_multi != nullptr && m_easy != nullptr) curl_multi_remove_handle(m_multi, m_easy);
  if (m_easy != nullptr) curl_easy_cleanup(m_easy);
  if (m_multi != nullptr) curl_multi_cleanup(m_multi);
  curl_slist_free_all(m_headerList);
}

size_t UrlDownload::TakeBody(char* buffer, size_t size, size_t count, void* self) {
  UrlDownload* download = static_cast<UrlDownload*>(self);
  download->m_bodyStarted = true;
  // Pausing refuses the whole block; libcurl keeps it and delivers it again after the resume. The
  // test looks at what is held before the append, so the buffer can pass the limit by one block:
  // with 1048575 bytes held, a block of 16384 is still taken.
  if (download->m_body.size() - download->m_bodyOffset >= kHeld) {
    download->m_paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Read steps the transfer only when it has taken everything, so the first block of a new step
  // finds the buffer used up and starts it over. Without this the bytes already read would pile up
  // in front of m_bodyOffset.
  if (download->m_bodyOffset > 0 && download->m_bodyOffset == download->m_body.size()) {
    download->m_body.clear();
    download->m_bodyOffset = 0;
  }
  download->m_body.append(buffer, size * count);
  // Any other count would make libcurl abort the transfer with a write error.
  return size * count;
}

size_t UrlDownload::TakeHeader(char* buffer, size_t size, size_t count, void* self) {
  UrlDownload* download = static_cast<UrlDownload*>(self);
  std::string line(buffer, size * count);
  // Each answer of a redirect chain starts with its status line; only the last one's fields count.
  if (line.compare(0, 5, "HTTP/") == 0) download->m_headers.clear();
  download->m_headers += line;
  return size * count;
}

bool UrlDownload::Open() {
  m_easy = curl_easy_init();
  m_multi = curl_multi_init();
  // If only one of the two was made, the destructor frees it.
  if (m_easy == nullptr || m_multi == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  curl_easy_setopt(m_easy, CURLOPT_URL, m_url.c_str());
  // This list limits m_url itself, the next one the targets of redirects.
  curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for its timeouts, which does not go together with several
  // threads.
  curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(m_easy, CURLOPT_USERAGENT, m_agent.c_str());
  curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.load()));
  curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &UrlDownload::TakeBody);
  curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &UrlDownload::TakeHeader);
  curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
  size_t start = 0;
  // Cuts the extra headers at each CRLF and skips empty lines; the last line needs no CRLF. "A:
  // 1\r\nB: 2" gives the ranges 0 to 4 and 6 to 10, then start is 12 and the loop ends.
  while (start < m_extraHeaders.size()) {
    size_t end = m_extraHeaders.find("\r\n", start);
    if (end == std::string::npos) end = m_extraHeaders.size();
    if (end > start) m_headerList = curl_slist_append(m_headerList, m_extraHeaders.substr(start, end - start).c_str());
    start = end + 2;
  }
  if (m_headerList != nullptr) curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
  curl_multi_add_handle(m_multi, m_easy);
  ULONGLONG begun = GetTickCount64();
  // An answer without a body ends the wait through m_finished. The limit runs from the start of
  // Open, redirects included, and is read anew each round, so a changed receiveTimeout counts at
  // once.
  while (!m_bodyStarted && !m_finished) {
    if (IsCancelled()) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return false;
    }
    DWORD limit = receiveTimeout;
    if (limit != 0 && GetTickCount64() - begun >= limit) {
      SetLastError(ERROR_INTERNET_TIMEOUT);
      return false;
    }
    Step();
  }
  // Step stores the status only when the transfer has ended; with the body still running it is
  // fetched here.
  if (m_status == 0) curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_status);
  // A transfer that ended before any answer (no connection, bad answer) has no request to read.
  if (m_finished && m_result != CURLE_OK && m_status == 0) {
    SetLastError(Win32ErrorOfCurl(m_result));
    return false;
  }
  // An error status such as 404 also counts as opened. A transfer that broke after its status
  // arrived opens too, and Read reports the failure.
  return true;
}

void UrlDownload::Step() {
  int running = 0;
  curl_multi_perform(m_multi, &running);
  int queued = 0;
  // The multi handle holds just this one transfer, so a DONE message can only be about m_easy.
  while (CURLMsg* message = curl_multi_info_read(m_multi, &queued))
    if (message->msg == CURLMSG_DONE) {
      m_finished = true;
      m_result = message->data.result;
      curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_status);
    }
  // Waits for the network only when the reader has nothing to take; bytes that just arrived are
  // handed on without delay.
  if (!m_finished && m_body.size() == m_bodyOffset) curl_multi_poll(m_multi, nullptr, 0, kPollMs, nullptr);
}

bool UrlDownload::Read(BYTE* buffer, DWORD size, DWORD* read) {
  *read = 0;
  // The limit counts the time since bytes were last copied, not the whole read, so a slow body
  // that keeps arriving is not cut off.
  ULONGLONG lastProgress = GetTickCount64();
  while (*read < size) {
    size_t held = m_body.size() - m_bodyOffset;
    if (held > 0) {
      // The smaller of what is held and what still fits: with 3000 bytes held and 2171 missing,
      // 2171 are copied and 829 stay for the next read.
      size_t n = held < size - *read ? held : size - *read;
      memcpy(buffer + *read, m_body.data() + m_bodyOffset, n);
      m_bodyOffset += n;
      *read += static_cast<DWORD>(n);
      lastProgress = GetTickCount64();
      continue;
    }
    if (m_finished) {
      if (m_result != CURLE_OK && *read == 0) {
        SetLastError(Win32ErrorOfCurl(m_result));
        return false;
      }
      // Bytes taken before a failure are handed out; the failure comes with the next read.
      return true;
    }
    if (IsCancelled()) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return false;
    }
    DWORD limit = receiveTimeout;
    if (limit != 0 && GetTickCount64() - lastProgress >= limit) {
      SetLastError(ERROR_INTERNET_TIMEOUT);
      return false;
    }
    if (m_paused) {
      // Cleared before the resume, because curl_easy_pause may call TakeBody right away and that
      // may pause again.
      m_paused = false;
      curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
    Step();
  }
  return true;
}

// Walks through all lines, so the last of several fields with the same name wins. The status line
// is skipped for want of a colon, and value stays untouched when nothing matches.
bool UrlDownload::Header(const std::string& name, std::string& value) const {
  size_t start = 0;
  bool found = false;
  while (start < m_headers.size()) {
    size_t end = m_headers.find('\n', start);
    if (end == std::string::npos) end = m_headers.size();
    std::string line = m_headers.substr(start, end - start);
    start = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos || !SameName(line.substr(0, colon), name)) continue;
    size_t first = line.find_first_not_of(" \t", colon + 1);
    size_t last = line.find_last_not_of(" \t\r");
    // Trims blanks and the final \r: in "Content-Length: 42\r" first is 16 and last 17, which
    // gives "42". For an empty field "X:\r" first stops at the \r (2) and last at the colon (1),
    // hence the second test.
    value = first == std::string::npos || last < first ? std::string() : line.substr(first, last - first + 1);
    found = true;
  }
  return found;
}
