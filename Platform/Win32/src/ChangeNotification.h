// A folder watch on inotify: signalled when a change of the kinds asked for happens in the folder (or
// below it); FindNextChangeNotification re-arms it. A thread of its own reads the events and is
// stopped through a pipe when the handle closes.
#pragma once

#include <map>
#include <string>
#include <thread>

#include "Waitable.h"

namespace mc::win32 {

class ChangeNotification : public Waitable {
 public:
  ChangeNotification() : Waitable(ObjectKind::ChangeNotification) {}
  ~ChangeNotification() override;

  // False with the Win32 error set when the folder cannot be watched.
  bool Start(const std::string& folder, bool subtree, DWORD filter);
  bool IsSignalled(DWORD) const override { return signalled_; }
  void Rearm();

 private:
  void Watch(const std::string& folder);
  void Run();

  int inotify_ = -1;
  int stop_[2] = {-1, -1};
  bool subtree_ = false;
  DWORD filter_ = 0;
  bool signalled_ = false;
  std::map<int, std::string> folders_;
  std::thread reader_;
};

}  // namespace mc::win32
