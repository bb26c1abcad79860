/*
 * Encodes by inverting each input byte, so the output is easy to predict. The COM entry points log
 * their names and then defer to the base class, while opening and closing the encoder are just
 * logged. One chosen encode can signal that it has begun and then wait, which lets a test act in
 * the middle of it.
 */
#include "TestEncoders.h"

#include <DirectShow/BaseClasses/CMediaType.h>

CTestInvertEncoder::CTestInvertEncoder(CallLog* log) : CEncoderBase(TEXT("Test invert encoder"), nullptr, nullptr), m_log(log) {
  // Both events are manual-reset, so once set they stay set for later waits.
  m_gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CTestInvertEncoder::~CTestInvertEncoder() {
  CloseHandle(m_gate);
  CloseHandle(m_entered);
}

HRESULT CTestInvertEncoder::OpenEncoder() {
  Record("open");
  return S_OK;
}

HRESULT CTestInvertEncoder::CloseEncoder() {
  Record("close");
  return S_OK;
}

HRESULT CTestInvertEncoder::FlushEncoder() { return S_OK; }

HRESULT CTestInvertEncoder::EncodeData(const BYTE* in, LONG inLength, BYTE* out, LONG* outLength, BOOL* sync,
                                       REFERENCE_TIME, REFERENCE_TIME) {
  // Counting starts at 1, so the default m_holdAt of 0 holds nothing.
  const int number = ++m_encoded;
  if (number == m_holdAt) {
    SetEvent(m_entered);
    // After ten seconds the encode goes on even with the gate shut.
    WaitForSingleObject(m_gate, 10000);
  }
  // On entry *outLength is the room in the output, on return the bytes written.
  if (*outLength < inLength) return E_FAIL;
  for (LONG i = 0; i < inLength; ++i) out[i] = BYTE(~in[i]);
  *outLength = inLength;
  *sync = TRUE;
  return S_OK;
}

STDMETHODIMP CTestInvertEncoder::SetConfig(const AM_MEDIA_TYPE* type) {
  Record(type ? "SetConfig" : "SetConfig(null)");
  return CEncoderBase::SetConfig(type);
}

STDMETHODIMP CTestInvertEncoder::Flush() {
  Record("Flush");
  return CEncoderBase::Flush();
}

STDMETHODIMP CTestInvertEncoder::Restart() {
  Record("Restart");
  return CEncoderBase::Restart();
}

AM_MEDIA_TYPE* NewPcmType() {
  CMediaType type;
  type.SetType(&MEDIATYPE_Audio);
  type.SetSubtype(&MEDIASUBTYPE_PCM);
  WAVEFORMATEX wave{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  type.SetFormatType(&FORMAT_WaveFormatEx);
  type.SetFormat(reinterpret_cast<BYTE*>(&wave), sizeof(wave));
  return CreateMediaType(&type);
}
