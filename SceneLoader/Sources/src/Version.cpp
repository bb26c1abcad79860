/*
 * Reads dotted version text into three numbers, prints it back in its shortest form and compares
 * versions from the major number down.
 */
#include <Stage/Version.h>

#include <Stage/StageUtilities.h>

#include <tuple>

namespace Stage {

void Version::FromString(const std::string& text)
{
  int components[3] = {0, 0, 0};
  if (!text.empty()) {
    size_t start = 0;
    for (int index = 0; index < 3; ++index) {
      size_t dot = text.find('.', start);
      components[index] = StageUtilities::ParseInt(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
      if (dot == std::string::npos)
        break;
      start = dot + 1;
    }
  }
  major = components[0];
  minor = components[1];
  patch = components[2];
}

std::string Version::ToString() const
{
  // A nonzero patch forces the minor number out even when it is 0, as in "1.0.3".
  if (patch != 0)
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (minor != 0)
    return std::to_string(major) + "." + std::to_string(minor);
  return std::to_string(major);
}

bool Version::IsNewerThan(const Version& other) const
{
  return std::tie(major, minor, patch) > std::tie(other.major, other.minor, other.patch);
}

}  // namespace Stage
