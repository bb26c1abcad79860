/*
 * Splits paths and keeps a dialog's last folder in a settings string that the caller passes by
 * address.
 */
#include "PanePaths.h"

#include <Settings/AppSettings.h>
#include <Settings/WideString.h>

namespace PanePaths {

namespace {
size_t AfterFolder(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? 0 : cut + 1;
}
}  // namespace

std::string Folder(const std::string& path) { return path.substr(0, AfterFolder(path)); }

std::string Stem(const std::string& path) {
  // The folder goes first, so a dot in it is not taken for the extension: "a.b/clip" gives "clip".
  std::string name = path.substr(AfterFolder(path));
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::wstring InitialFolder(LPWSTR* slot) {
  if (!slot) return {};
  if (!*slot || !**slot) GetVirtualSetsFolder(slot);
  return *slot ? std::wstring(*slot) : std::wstring();
}

void RememberFolder(LPWSTR* slot, const std::wstring& path) {
  if (!slot) return;
  const size_t cut = path.find_last_of(L"/\\");
  // A path without a separator stores an empty string, which InitialFolder later replaces with the
  // default folder.
  AssignWideString(slot, cut == std::wstring::npos ? L"" : path.substr(0, cut + 1).c_str());
}

}  // namespace PanePaths
