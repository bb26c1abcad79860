/*
 * Prepares COM and the streaming classes for the test program and wraps a filter graph for the
 * tests. Graph creates the builder and queries the control and event interfaces from it; its
 * destructor stops the graph before releasing them. Waiting for an event and draining read the
 * same queue, so an event taken by one is gone for the other.
 */
#include "GraphFixture.h"

namespace filtertest {

namespace {

class StreamingEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(SUCCEEDED(McRegisterStreamingClasses()));
  }
  void TearDown() override { CoUninitialize(); }
};

// Runs during static initialisation, before the tests start, as googletest requires; googletest
// then owns and deletes the environment.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new StreamingEnvironment);

}  // namespace

Graph::Graph() {
  EXPECT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&m_builder)), S_OK);
  if (m_builder) {
    m_builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control));
    m_builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_events));
  }
}

Graph::~Graph() {
  if (m_control) {
    m_control->Stop();
    m_control->Release();
  }
  if (m_events) m_events->Release();
  if (m_builder) m_builder->Release();
}

HRESULT Graph::Add(IBaseFilter* filter, const wchar_t* name) { return m_builder->AddFilter(filter, name); }

HRESULT Graph::Connect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) {
  IFilterGraph* fg = nullptr;
  HRESULT hr = m_builder->QueryInterface(IID_IFilterGraph, reinterpret_cast<void**>(&fg));
  if (FAILED(hr)) return hr;
  // ConnectDirect joins exactly these two pins and inserts no filter between them, so a refusal
  // reaches the test.
  hr = fg->ConnectDirect(out, in, mt);
  fg->Release();
  return hr;
}

bool Graph::WaitForEvent(LONG wanted, int timeoutMs, LONG_PTR* param1) {
  LONG code;
  LONG_PTR p1, p2;
  while (m_events->GetEvent(&code, &p1, &p2, timeoutMs) == S_OK) {
    m_events->FreeEventParams(code, p1, p2);
    if (code == wanted) {
      if (param1) *param1 = p1;
      return true;
    }
  }
  return false;
}

std::vector<LONG> Graph::Drain() {
  std::vector<LONG> codes;
  LONG code;
  LONG_PTR p1, p2;
  while (m_events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    m_events->FreeEventParams(code, p1, p2);
    codes.push_back(code);
  }
  return codes;
}

// The reference from Next is released at once, so the result is valid only while the filter keeps
// the pin; null when n is out of range.
IPin* PinOf(IBaseFilter* filter, int n) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* pin = nullptr;
  IPin* found = nullptr;
  int i = 0;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    if (i++ == n) found = pin;
    pin->Release();
  }
  pins->Release();
  return found;
}

}  // namespace filtertest
