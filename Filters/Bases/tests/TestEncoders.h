// An encoder object for the filter base tests: inverts every byte, records its calls into a log it
// may share with a filter, and can hold one encode until the test lets it go.
#pragma once

#include <Bases/CEncoderBase.h>

#include <mutex>
#include <string>
#include <vector>

// Calls in the order they happened, from any thread.
struct CallLog {
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  std::mutex lock;
  std::vector<std::string> calls;
};

class CTestInvertEncoder : public CEncoderBase {
 public:
  explicit CTestInvertEncoder(CallLog* log = nullptr);
  ~CTestInvertEncoder() override;

  // The encode with this number (from 1) waits until OpenGate; Entered() is set when it starts.
  void HoldEncode(int number) { m_holdAt = number; }
  void OpenGate() { SetEvent(m_gate); }
  HANDLE Entered() const { return m_entered; }
  int Encoded() const { return m_encoded; }

  HRESULT OpenEncoder() override;
  HRESULT CloseEncoder() override;
  HRESULT FlushEncoder() override;
  HRESULT EncodeData(const BYTE* in, LONG inLength, BYTE* out, LONG* outLength, BOOL* sync, REFERENCE_TIME start,
                     REFERENCE_TIME stop) override;
  STDMETHODIMP SetConfig(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Flush() override;
  STDMETHODIMP Restart() override;

 private:
  void Record(const char* call) {
    if (m_log) m_log->Add(call);
  }
  CallLog* m_log;
  int m_holdAt = 0;
  int m_encoded = 0;
  HANDLE m_gate;
  HANDLE m_entered;
};

// An audio type with a format block, for configuring an encoder by hand.
AM_MEDIA_TYPE* NewPcmType();
