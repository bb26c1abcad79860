// Helpers of the shell extension's tests: a registry of the test program's own, fixtures made with the
// system's own thumbnail writer, bounded child processes, registry dumps and bitmap pixels.
#pragma once

#include <GdiPlus/GdiPlus.h>
#include <Win32/WinTypes.h>

#include <map>
#include <string>
#include <vector>

namespace shelltest {

// A fresh folder under /tmp, removed with its contents by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::wstring Wide(const std::string& text);

// A w x h picture of four coloured quadrants.
const Gdiplus::ARGB kQuadrants[4] = {0xFFFF0000, 0xFF00C000, 0xFF0000FF, 0xFFFFFF00};
Gdiplus::ARGB QuadrantColour(int x, int y, int width, int height);
// The picture as the program stores it in a project: PNG in Base64 text (lines of 64 with CR LF).
std::string QuadrantsBase64(int width, int height);
// The same picture as PNG file bytes.
std::string QuadrantsPng(int width, int height);
// A document: <root>...<Thumbnail attributes>text</Thumbnail></root> with a preceding scene element.
std::string Document(const std::string& root, const std::string& attributes, const std::string& text);

// Runs the program with the arguments (and the test's environment); its exit code, or -1 when it
// did not end within the bound (it is then killed).
int RunBounded(const std::vector<std::string>& argv, int timeoutMs, const std::map<std::string, std::string>& env = {});

// Every key ("K path") and value ("V path|name" -> type and data) under the machine's and the user's classes.
std::map<std::wstring, std::wstring> DumpClasses();
std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* value);

// The picture of a bitmap handle.
Gdiplus::Bitmap* PictureOf(HBITMAP bitmap);
Gdiplus::ARGB PixelOf(Gdiplus::Bitmap* bitmap, int x, int y);

}  // namespace shelltest
