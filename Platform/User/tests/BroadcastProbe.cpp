// Broadcasts a registered message from a process of its own: BroadcastProbe <name> <wParam> <lParam>.
#include <User/WinUser.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::string name = argv[1];
  UINT msg = RegisterWindowMessageW(std::wstring(name.begin(), name.end()).c_str());
  if (!msg) return 3;
  return PostMessageW(HWND_BROADCAST, msg, std::strtoul(argv[2], nullptr, 10), std::strtol(argv[3], nullptr, 10)) ? 0 : 4;
}
