// One HTTP request on libcurl's multi interface, driven by the calling thread: the body is taken
// piece by piece from InternetWriteFile, the answer is read by HttpEndRequest.
#pragma once

#include "InternetHandles.h"

#include <curl/curl.h>

#include <functional>
#include <vector>

class HttpRequest : public InternetObject {
 public:
  HttpRequest(std::shared_ptr<InternetObject> connection, std::string verb, std::string path, bool secure,
              std::string agent);
  ~HttpRequest() override;
  void Cancel() override;

  void AddHeaders(const std::string& lines, bool replace);
  // Each returns false with the Win32 error set.
  bool Send(ULONGLONG bodyTotal);
  bool Write(const BYTE* data, DWORD size);
  bool End();
  long Status() const { return m_status; }

 private:
  static size_t ReadBody(char* buffer, size_t size, size_t count, void* self);
  static size_t TakeAnswer(char* buffer, size_t size, size_t count, void* self);
  // Runs the transfer until done() holds; false with the error when it ends first, is cancelled or
  // times out.
  bool Drive(const std::function<bool()>& done, DWORD timeout);

  const std::string m_verb;
  const std::string m_path;
  const bool m_secure;
  const std::string m_agent;
  std::vector<std::string> m_headers;
  CURL* m_easy;
  CURLM* m_multi;
  curl_slist* m_headerList;
  bool m_started;
  bool m_finished;
  CURLcode m_result;
  long m_status;
  ULONGLONG m_bodyTotal;
  ULONGLONG m_bodySent;
  bool m_paused;
  bool m_readCalled;
  const BYTE* m_pending;
  size_t m_pendingSize;
  size_t m_pendingOffset;
  std::string m_answer;
};
