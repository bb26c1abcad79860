// Path helpers the panes share: splitting at either separator, the folder a dialog opens in and the
// folder of a chosen file kept in the settings.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

class CAppSettings;

namespace PanePaths {
// Everything up to and with the last '/' or '\'.
std::string Folder(const std::string& path);
// The part after the folder without its extension.
std::string Stem(const std::string& path);
// *slot, first filled with the virtual-sets folder when empty; empty without a slot.
std::wstring InitialFolder(LPWSTR* slot);
// Stores the folder of path into *slot.
void RememberFolder(LPWSTR* slot, const std::wstring& path);
}  // namespace PanePaths
