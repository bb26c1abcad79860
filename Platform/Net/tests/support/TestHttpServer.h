// The local HTTP server of the tests (test_http_server.py) in a child process, serving a folder.
#pragma once

#include <string>

class TestHttpServer {
 public:
  // Starts the server on the folder; Port() is 0 when it could not start.
  explicit TestHttpServer(const std::string& root);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:port" followed by the path.
  std::wstring Url(const std::wstring& path) const;

 private:
  int m_pid;
  int m_input;
  int m_port;
};
