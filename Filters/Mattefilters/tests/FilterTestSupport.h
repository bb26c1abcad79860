// Graphs, scratch folders and external tools for the filter library's tests.
#pragma once

#include <DirectShow/FilterGraph.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mftest {

struct Graph {
  IGraphBuilder* builder = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;

  Graph();
  ~Graph();
  // Waits for the event code; false when it does not come within the time.
  bool WaitForEvent(LONG wanted, DWORD ms);
  void NoClock();
  IBaseFilter* Add(REFCLSID clsid, LPCWSTR name);
};

// The first pin of the direction that is (or is not) connected; with a reference.
IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION direction, bool connected = false);

struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  std::string Path(const std::string& name) const { return path + "/" + name; }
};

std::wstring Wide(const std::string& text);
// Runs a shell command; its standard output, and its exit status in *status.
std::string RunCommand(const std::string& command, int* status = nullptr);
std::vector<unsigned char> ReadFile(const std::string& path);

}  // namespace mftest
