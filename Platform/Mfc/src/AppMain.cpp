// The program's entry: the arguments become the command line handed to the application object.
#include <Mfc/CWinApp.h>

#include "CommandLine.h"

#include <Win32/ModuleApi.h>

int main(int argc, char** argv) {
  std::wstring line = AfxJoinCommandLine(argc, argv);
  line.push_back(L'\0');
  return AfxWinMain(GetModuleHandleW(nullptr), nullptr, &line[0], SW_SHOWNORMAL);
}
