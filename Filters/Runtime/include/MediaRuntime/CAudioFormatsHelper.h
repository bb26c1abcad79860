// Converts blocks of PCM audio (8 or 16 bit, any channel count and rate) from a source format to a target
// format: whole frames are averaged or repeated to change the rate, channels are mixed or duplicated.
#pragma once

#include <DirectShow/DShow.h>

class CAudioFormatsHelper {
 public:
  CAudioFormatsHelper();
  virtual ~CAudioFormatsHelper();
  CAudioFormatsHelper(const CAudioFormatsHelper&) = delete;
  CAudioFormatsHelper& operator=(const CAudioFormatsHelper&) = delete;

  // E_INVALIDARG for null, VFW_E_UNSUPPORTED_AUDIO for a non-PCM tag, VFW_E_TYPE_NOT_ACCEPTED for other
  // sample sizes or an inconsistent format; nothing changes on failure. Null clears the side.
  HRESULT SetSourceFormat(const WAVEFORMATEX* format);
  HRESULT SetTargetFormat(const WAVEFORMATEX* format);

  // Converts inputLength bytes into *buffer. A null *buffer is allocated (CoTaskMemAlloc); a buffer whose
  // *size is too small is freed and replaced. *size receives the bytes written, which never exceed the
  // buffer's size. The caller frees the buffer with CoTaskMemFree.
  HRESULT Convert(BYTE** buffer, const BYTE* input, DWORD inputLength, DWORD* size);

  const WAVEFORMATEX* GetSourceFormat() const { return m_source; }
  const WAVEFORMATEX* GetTargetFormat() const { return m_target; }
  // The reduced rate terms (see the conversion steps).
  DWORD GetSourceFactor() const { return m_sourceFactor; }
  DWORD GetTargetFactor() const { return m_targetFactor; }
  DWORD GetSourceTerm() const { return m_sourceTerm; }
  DWORD GetTargetTerm() const { return m_targetTerm; }

 private:
  static HRESULT Check(const WAVEFORMATEX* format);
  static WAVEFORMATEX* Copy(const WAVEFORMATEX* format);
  void ComputeTerms();
  // Frames one block of sourceFrames produces, starting from the given accumulator.
  ULONGLONG CountTargetFrames(ULONGLONG sourceFrames, DWORD accumulator) const;
  // Source frames taken (e) and target frames written (f) by the next step; advances the accumulator.
  void NextStep(DWORD* accumulator, DWORD* e, DWORD* f) const;

  WAVEFORMATEX* m_source;
  WAVEFORMATEX* m_target;
  DWORD m_sourceFactor;
  DWORD m_targetFactor;
  DWORD m_sourceTerm;
  DWORD m_targetTerm;
  DWORD m_accumulator;
};
