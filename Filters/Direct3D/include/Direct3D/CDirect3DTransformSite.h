// What the Direct3D transform pins ask of their filter: its device provider and its allocator flags.
#pragma once

#include <MediaRuntime/CDirect3DProvider.h>

class CDirect3DTransformSite {
 public:
  virtual CDirect3DProvider* Provider() = 0;
  // Set while the output pin uses the downstream filter's allocator.
  virtual void SetUsingDownstreamAllocator(BOOL on) = 0;
  virtual BOOL UsingDownstreamAllocator() const = 0;

 protected:
  ~CDirect3DTransformSite() = default;
};
