// The objects behind HINTERNET handles and the process-wide table of handles.
#pragma once

#include <Net/WinInet.h>

#include <atomic>
#include <memory>
#include <string>

class InternetObject {
 public:
  enum Kind { Session, Connection, Request, Download };
  InternetObject(Kind kind, std::shared_ptr<InternetObject> parent) : kind(kind), parent(std::move(parent)) {}
  virtual ~InternetObject() = default;

  // Whether this handle or one it was opened from was closed.
  bool IsCancelled() const { return cancelled || (parent && parent->IsCancelled()); }
  // Marks the handle closed; a request also wakes the call that waits on it.
  virtual void Cancel() { cancelled = true; }

  const Kind kind;
  const std::shared_ptr<InternetObject> parent;
  std::atomic<bool> cancelled{false};
  // Milliseconds; 0 is no limit. A session starts with the user's settings (InternetOpenW).
  std::atomic<DWORD> connectTimeout{60000};
  std::atomic<DWORD> receiveTimeout{30000};
  std::atomic<DWORD> sendTimeout{0};
};

class InternetSession : public InternetObject {
 public:
  explicit InternetSession(std::string agent) : InternetObject(Session, nullptr), agent(std::move(agent)) {}
  const std::string agent;
};

class InternetConnection : public InternetObject {
 public:
  InternetConnection(std::shared_ptr<InternetObject> session, std::string host, INTERNET_PORT port, std::string user,
                     std::string password)
      : InternetObject(Connection, std::move(session)),
        host(std::move(host)),
        port(port),
        user(std::move(user)),
        password(std::move(password)) {}
  const std::string host;
  const INTERNET_PORT port;
  const std::string user;
  const std::string password;
};

// A new handle for the object; null when it is null.
HINTERNET AddInternetHandle(std::shared_ptr<InternetObject> object);
// The object of a live handle (sets ERROR_INVALID_HANDLE and returns null otherwise).
std::shared_ptr<InternetObject> FindInternetHandle(HINTERNET handle);
// Removes the handle and cancels its object; false for an unknown handle.
bool RemoveInternetHandle(HINTERNET handle);

std::string ToUtf8(LPCWSTR text, int length = -1);

// The WinINet error of a failed libcurl transfer (an int to keep curl's header out of here).
DWORD Win32ErrorOfCurl(int code);
