// The program's entry: the arguments become the command line handed to the application object.
#include <Mfc/CWinApp.h>

#include "CommandLine.h"

#include <Win32/ModuleApi.h>

#include <malloc.h>

namespace {
// Blocks from this size on are mapped on their own and given back when freed, as the process heap does
// with large blocks. Left to itself glibc raises this threshold to the size of each large block freed
// (the pictures and pools of a recording, some MB each), and the next ones of that size then stay in
// the threads' arenas, which keep them after the free: the program grew with every recording.
constexpr int kMappedBlockSize = 512 * 1024;
}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, kMappedBlockSize);
  std::wstring line = AfxJoinCommandLine(argc, argv);
  line.push_back(L'\0');
  return AfxWinMain(GetModuleHandleW(nullptr), nullptr, &line[0], SW_SHOWNORMAL);
}
