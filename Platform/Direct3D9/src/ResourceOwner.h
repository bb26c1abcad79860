// What a resource sees of the device that made it. Resources keep the device's memory alive through
// these counts without holding a public reference, so a device bound to its own resources still dies
// when the application releases it.
#pragma once

#include <Direct3D9/d3d9.h>

namespace mcd3d {

struct ResourceOwner {
  virtual void AddResource() = 0;
  virtual void ReleaseResource() = 0;
  virtual IDirect3DDevice9* Device() = 0;

 protected:
  ~ResourceOwner() = default;
};

}  // namespace mcd3d
