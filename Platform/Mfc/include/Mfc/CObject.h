// Root of the framework's classes.
#pragma once

#include <Mfc/AfxDef.h>

class CObject {
 public:
  virtual ~CObject() = default;

 protected:
  CObject() = default;
};
