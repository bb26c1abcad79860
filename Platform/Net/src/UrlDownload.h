// A GET request opened by InternetOpenUrl on libcurl's multi interface: the answer's headers are read
// when it opens, the body is taken piece by piece by InternetReadFile.
#pragma once

#include "InternetHandles.h"

#include <curl/curl.h>

#include <string>

class UrlDownload : public InternetObject {
 public:
  UrlDownload(std::shared_ptr<InternetObject> session, std::string url, std::string agent, std::string headers);
  ~UrlDownload() override;

  // Each returns false with the Win32 error set.
  // Connects, sends the request and waits for the answer's headers (redirects followed).
  bool Open();
  // Fills the buffer unless the body ends first; *read 0 at its end. A body cut short of its
  // Content-Length, or a broken connection, fails with ERROR_INTERNET_CONNECTION_ABORTED.
  bool Read(BYTE* buffer, DWORD size, DWORD* read);
  long Status() const { return m_status; }
  // The value of the last answer's header field; false when it has none.
  bool Header(const std::string& name, std::string& value) const;

 private:
  static size_t TakeBody(char* buffer, size_t size, size_t count, void* self);
  static size_t TakeHeader(char* buffer, size_t size, size_t count, void* self);
  // One step of the transfer; m_finished tells when it ended.
  void Step();

  const std::string m_url;
  const std::string m_agent;
  const std::string m_extraHeaders;
  CURL* m_easy;
  CURLM* m_multi;
  curl_slist* m_headerList;
  bool m_finished;
  bool m_paused;
  CURLcode m_result;
  long m_status;
  bool m_bodyStarted;
  std::string m_body;
  size_t m_bodyOffset;
  std::string m_headers;
};
