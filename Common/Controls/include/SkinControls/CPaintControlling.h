// An interface the scene preview carries; the library never calls it.
#pragma once

class CPaintControlling {
 public:
  virtual void ControlPaint() {}
  virtual ~CPaintControlling() = default;
};
