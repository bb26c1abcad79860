// rundll32: runs an entry of a shared library as "rundll32 library,entry arguments..." (or with the
// entry as an argument of its own, "rundll32 library entry arguments..."). The entry
// gets a hidden owner window, the library's instance, the arguments as one ANSI command line and the
// show command, and the program ends when it returns.
#include <User/WinUser.h>
#include <Win32/ModuleApi.h>
#include <Win32/StringApi.h>

#include <cstdio>
#include <string>

namespace {

typedef void (*RunDllEntry)(HWND window, HINSTANCE instance, char* commandLine, int show);

std::wstring Wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

// An argument as a command line carries it: quoted when it holds blanks or quotes.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: rundll32 library,entry [arguments...]\n");
    return 2;
  }
  std::string target = argv[1];
  int next = 2;
  // "library,entry", "library ,entry" or "library , entry".
  if (target.find(',') == std::string::npos && next < argc && argv[next][0] == ',') {
    target += argv[next++];
    if (target.back() == ',' && next < argc) target += argv[next++];
  } else if (target.find(',') == std::string::npos && next < argc) {
    // "library entry": the entry as an argument of its own.
    target += std::string(",") + argv[next++];
  }
  size_t comma = target.rfind(',');
  if (comma == std::string::npos || comma + 1 >= target.size()) {
    fprintf(stderr, "rundll32: no entry named in \"%s\"\n", target.c_str());
    return 2;
  }
  std::string library = target.substr(0, comma), entryName = target.substr(comma + 1);
  while (!library.empty() && library.back() == ' ') library.pop_back();
  if (library.size() >= 2 && library.front() == '"' && library.back() == '"') library = library.substr(1, library.size() - 2);
  HMODULE module = LoadLibraryW(Wide(library).c_str());
  if (module == nullptr) {
    fprintf(stderr, "rundll32: cannot load \"%s\"\n", library.c_str());
    return 1;
  }
  auto entry = reinterpret_cast<RunDllEntry>(GetProcAddress(module, entryName.c_str()));
  if (entry == nullptr) {
    fprintf(stderr, "rundll32: \"%s\" has no entry \"%s\"\n", library.c_str(), entryName.c_str());
    return 1;
  }
  std::string commandLine;
  for (int i = next; i < argc; ++i) commandLine += (commandLine.empty() ? "" : " ") + Quoted(argv[i]);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"RunDLL";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, L"RunDLL", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  entry(window, reinterpret_cast<HINSTANCE>(module), &commandLine[0], SW_SHOWNORMAL);
  if (window != nullptr) DestroyWindow(window);
  return 0;
}
