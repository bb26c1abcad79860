// The common base of classes that work in 100 ns times.
#pragma once

class CTimeHelper {
 public:
  virtual ~CTimeHelper() = default;
};
