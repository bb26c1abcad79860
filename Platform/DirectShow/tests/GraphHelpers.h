// A filter graph made through COM with the interfaces the tests use.
#pragma once

#include <DirectShow/FilterGraph.h>
#include <gtest/gtest.h>

#include <vector>

struct TestGraph {
  IGraphBuilder* builder = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  IMediaSeeking* seeking = nullptr;

  TestGraph() {
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&builder)),
              S_OK);
    builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
  }
  ~TestGraph() {
    if (control) control->Stop();
    seeking->Release();
    events->Release();
    control->Release();
    builder->Release();
  }
  // Every event queued now, without waiting for more.
  std::vector<LONG> DrainEvents(std::vector<LONG_PTR>* params = nullptr) {
    std::vector<LONG> codes;
    LONG code;
    LONG_PTR p1, p2;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      codes.push_back(code);
      if (params) params->push_back(p1);
    }
    return codes;
  }
  // Waits for one event of the code; other events on the way are kept in 'seen'.
  bool WaitForEvent(LONG wanted, DWORD ms, LONG_PTR* param1 = nullptr, std::vector<LONG>* seen = nullptr) {
    LONG code;
    LONG_PTR p1, p2;
    while (events->GetEvent(&code, &p1, &p2, static_cast<LONG>(ms)) == S_OK) {
      if (seen) seen->push_back(code);
      if (code == wanted) {
        if (param1) *param1 = p1;
        return true;
      }
    }
    return false;
  }
};

inline long CountOf(const std::vector<LONG>& codes, LONG code) {
  long n = 0;
  for (LONG c : codes) n += c == code;
  return n;
}
