// Scratch folders, external tools and small helpers of the graph tests.
#pragma once

#include <DirectShow/DShow.h>

#include <string>
#include <vector>

namespace captest {

struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  std::string Path(const std::string& name) const { return path + "/" + name; }
};

std::wstring Wide(const std::string& text);
// Runs a shell command; its standard output, and its exit status in *status.
std::string RunCommand(const std::string& command, int* status = nullptr);
// Runs ffmpeg quietly with the arguments; true when it succeeded and the file exists.
bool Ffmpeg(const std::string& arguments, const std::string& output);
std::vector<unsigned char> ReadFile(const std::string& path);
// The reference count of an object (AddRef then Release).
ULONG RefCount(IUnknown* object);

}  // namespace captest

namespace captest {

// Registers a COM library in the test registry with mcregsvr (defined with the test environment).
int RunRegsvr(const char* library);
// A hidden window whose procedure runs CheckEvents of the graph named in WM_GRAPH_NOTIFY.
HWND MakeGraphNotifyWindow();
// Dispatches messages until a graph notification reported a result other than 0 (returned), or
// until the time ran out (0).
HRESULT PumpUntilGraphEvent(HWND window, UINT milliseconds);

}  // namespace captest
