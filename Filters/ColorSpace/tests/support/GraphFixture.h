// A filter graph for the filter tests: COM and the streaming classes are set up once per program.
#pragma once

#include <DirectShow/DShow.h>
#include <DirectShow/FilterGraph.h>
#include <gtest/gtest.h>

namespace filtertest {

class Graph {
 public:
  Graph();
  ~Graph();
  IGraphBuilder* Builder() { return m_builder; }
  IMediaControl* Control() { return m_control; }
  // Adds a filter made by the test (the graph takes its own reference).
  HRESULT Add(IBaseFilter* filter, const wchar_t* name);
  HRESULT Connect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt = nullptr);
  // Waits for an event of the code; false after the time-out.
  bool WaitForEvent(LONG code, int timeoutMs, LONG_PTR* param1 = nullptr);
  // Every event code queued now.
  std::vector<LONG> Drain();

 private:
  IGraphBuilder* m_builder = nullptr;
  IMediaControl* m_control = nullptr;
  IMediaEventEx* m_events = nullptr;
};

// Pin n of a filter in enumeration order (not referenced).
IPin* PinOf(IBaseFilter* filter, int n);

}  // namespace filtertest
