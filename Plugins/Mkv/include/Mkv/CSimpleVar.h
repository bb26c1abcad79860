// Numeric elements with a present flag: unsigned and signed integers (fewest big-endian bytes) and
// 32-bit floats.
#pragma once

#include "CID.h"

template <class T, class Derived>
class CSimpleVar : public CID {
 public:
  CSimpleVar(uint32_t id, T value, bool present) : CID(id), m_value(value), m_present(present) {}
  void Set(T value) {
    m_value = value;
    m_present = true;
  }
  void Clear() { m_present = false; }
  T Get() const { return m_value; }
  bool IsPresent() const override { return m_present; }

  uint64_t GetSize(bool withHeader) override {
    if (!m_present) return 0;
    return CID::GetSize(withHeader);
  }
  int Write(IStream* stream) override { return m_present ? CID::Write(stream) : 0; }

 protected:
  T m_value;
  bool m_present;
};
