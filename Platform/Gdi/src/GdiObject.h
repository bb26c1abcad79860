// Process-wide table of GDI objects: handles map to reference-counted objects, values are never reused.
#pragma once

#include <Win32/WinTypes.h>

#include <memory>

class GdiObject {
 public:
  explicit GdiObject(DWORD type) : type_(type) {}
  virtual ~GdiObject() = default;
  DWORD Type() const { return type_; }
  // GetObject: fills the object's description; bytes written (or needed when buffer is null), 0 on failure.
  virtual int Describe(int size, void* buffer) const = 0;
  // Stock objects survive DeleteObject.
  bool stock = false;
  // Number of device contexts that have the object selected.
  int selected = 0;

 private:
  DWORD type_;
};

namespace GdiObjects {
HGDIOBJ Add(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> Find(HGDIOBJ handle);
template <typename T>
std::shared_ptr<T> FindAs(HGDIOBJ handle, DWORD type) {
  auto object = Find(handle);
  if (!object || object->Type() != type) return nullptr;
  return std::static_pointer_cast<T>(object);
}
// Removes the handle; the object lives on while others hold it.
bool Remove(HGDIOBJ handle);
void SelectCount(HGDIOBJ handle, int delta);
}  // namespace GdiObjects
