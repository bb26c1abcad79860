// The program's entry: the arguments are joined into a command line (quoted where needed, as the
// command-line parser of the system reads them back) and handed to the application object.
#include <Mfc/CWinApp.h>

#include <Win32/ModuleApi.h>
#include <Win32/StringApi.h>

#include <string>

namespace {

std::wstring Widen(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
  return out;
}

void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += L' ';
    AppendQuoted(line, Widen(argv[i]));
  }
  line.push_back(L'\0');
  return AfxWinMain(GetModuleHandleW(nullptr), nullptr, &line[0], SW_SHOWNORMAL);
}
