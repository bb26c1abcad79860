#include <Shell/ShlObj.h>

#include "DesktopAssociations.h"

#include <mutex>

namespace mc::shell {

struct ChangeListener {
  std::mutex lock;
  McShellChangeListener call = nullptr;
  void* context = nullptr;
};

// A local static of a template with external linkage is one object for the process (a GNU unique
// symbol), however many modules carry this file.
template <typename T>
T& ProcessWide() {
  static T instance;
  return instance;
}

}  // namespace mc::shell

using mc::shell::ChangeListener;
using mc::shell::ProcessWide;

extern "C" void SHChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2) {
  // Associations the program registered for itself go to the desktop's MIME and application files.
  if (eventId & SHCNE_ASSOCCHANGED) PublishDesktopAssociations();
  ChangeListener& listener = ProcessWide<ChangeListener>();
  std::lock_guard<std::mutex> guard(listener.lock);
  if (listener.call) listener.call(eventId, flags, item1, item2, listener.context);
}

extern "C" void McSetShellChangeListener(McShellChangeListener call, void* context) {
  ChangeListener& listener = ProcessWide<ChangeListener>();
  std::lock_guard<std::mutex> guard(listener.lock);
  listener.call = call;
  listener.context = context;
}
