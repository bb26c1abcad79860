// A dotted version triple of the scene element, as "1.6.5".
#pragma once

#include <string>

namespace Stage {

class Version {
public:
  Version() = default;
  Version(int majorValue, int minorValue, int patchValue) : major{majorValue}, minor{minorValue}, patch{patchValue} {}

  // Reads up to three dot-separated components; missing ones are 0.
  void FromString(const std::string& text);
  // Components up to the last non-zero one; "0" when all are 0.
  std::string ToString() const;

  // Compares major, then minor, then patch.
  bool IsNewerThan(const Version& other) const;

  int major = 0;
  int minor = 0;
  int patch = 0;
};

}  // namespace Stage
