// Manual- or auto-reset event.
#pragma once

#include "Waitable.h"

namespace mc::win32 {

// Waitable flag that stays set until Reset when manual-reset, or is cleared by the first Acquire
// otherwise. IsSignalled and Acquire expect the dispatcher's lock held.
class Event : public Waitable {
 public:
  Event(bool manualReset, bool signalled)
      : Waitable(ObjectKind::Event), manualReset_(manualReset), signalled_(signalled) {}

  bool IsSignalled(DWORD) const override { return signalled_; }
  bool Acquire(DWORD) override;

  void Set();
  void Reset();
  void Pulse();

 private:
  bool manualReset_;
  bool signalled_;
};

}  // namespace mc::win32
