/*
 * Builds the filter graph the tests run on and wraps the files, pin searches and external tools
 * around it. A Graph holds one graph manager through three interfaces, which its destructor
 * releases after stopping playback. Failures inside Graph are recorded as test expectations, while
 * the free functions report them by a null pointer, an empty result or a status. Filters and pins
 * are handed out with a reference that the caller must release.
 */
#include "FilterTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace mftest {

Graph::Graph() {
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&builder)),
            S_OK);
  builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
}

Graph::~Graph() {
  control->Stop();
  events->Release();
  control->Release();
  builder->Release();
}

// Events with other codes are taken off the queue and dropped, so a later wait can't find them.
// The time applies to each GetEvent call, not to the whole wait: every unrelated event starts it
// afresh.
bool Graph::WaitForEvent(LONG wanted, DWORD ms) {
  LONG code;
  LONG_PTR p1, p2;
  while (events->GetEvent(&code, &p1, &p2, static_cast<LONG>(ms)) == S_OK) {
    // GetEvent may attach allocated parameters to an event, so they are freed before the code is
    // compared.
    events->FreeEventParams(code, p1, p2);
    if (code == wanted) return true;
  }
  return false;
}

void Graph::NoClock() {
  IMediaFilter* mf = nullptr;
  builder->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  // With a null clock the renderers don't wait for presentation times, and the graph runs as fast
  // as its filters can.
  mf->SetSyncSource(nullptr);
  mf->Release();
}

IBaseFilter* Graph::Add(REFCLSID clsid, LPCWSTR name) {
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
            S_OK);
  if (filter) EXPECT_EQ(builder->AddFilter(filter, name), S_OK);
  return filter;
}

IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION direction, bool connected) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    IPin* peer = nullptr;
    const bool isConnected = pin->ConnectedTo(&peer) == S_OK;
    if (peer) peer->Release();
    // Leaving here keeps the reference from Next for the caller. Pins that don't match are
    // released and the pointer is cleared, so an exhausted enumeration returns null.
    if (d == direction && isConnected == connected) break;
    pin->Release();
    pin = nullptr;
  }
  pins->Release();
  return pin;
}

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/mc_filters_test_XXXXXX";
  if (mkdtemp(pattern)) path = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload reports a failed removal through ec, so the destructor doesn't throw
  // for it.
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

// Widens byte by byte without decoding, so it is right for ASCII text only.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return output;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace mftest
