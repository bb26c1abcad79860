/*
 * Converts 8-bit and 16-bit PCM audio between sample rates, channel counts and sample sizes. Once
 * both formats are set, their rates are reduced to a small step pattern; Convert walks the input
 * by these steps, averages the source frames of a step and writes the result to the step's target
 * frames. The accumulator keeps the position in the pattern between calls, so consecutive buffers
 * continue it; setting either format while both are present restarts it.
 */
#include <MediaRuntime/CAudioFormatsHelper.h>

#include <Com/Com.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Both sizes are brought to the 16-bit range. 8-bit PCM is unsigned around 128, so 128 gives 0, 0
// gives -32768 and 255 gives 32512.
inline int ReadSample(const BYTE* p, WORD bits) {
  if (bits == 16) return static_cast<SHORT>(static_cast<WORD>(p[0] | (p[1] << 8)));
  return (static_cast<int>(p[0]) - 128) * 256;
}

inline void WriteSample(BYTE* p, WORD bits, int value) {
  if (bits == 16) {
    const WORD v = static_cast<WORD>(static_cast<SHORT>(value));
    p[0] = static_cast<BYTE>(v & 0xff);
    p[1] = static_cast<BYTE>(v >> 8);
  } else {
    // The inverse of the 8-bit read, keeping the high byte: 0 gives 128, -32768 gives 0 and 32767
    // gives 255.
    p[0] = static_cast<BYTE>((value + 0x8000) >> 8);
  }
}

}  // namespace

CAudioFormatsHelper::CAudioFormatsHelper()
    : m_source(nullptr),
      m_target(nullptr),
      m_sourceFactor(0),
      m_targetFactor(0),
      m_sourceTerm(0),
      m_targetTerm(0),
      m_accumulator(0) {}

CAudioFormatsHelper::~CAudioFormatsHelper() {
  SetSourceFormat(nullptr);
  SetTargetFormat(nullptr);
}

HRESULT CAudioFormatsHelper::Check(const WAVEFORMATEX* format) {
  if (!format) return E_INVALIDARG;
  if (format->wFormatTag != WAVE_FORMAT_PCM) return VFW_E_UNSUPPORTED_AUDIO;
  if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) return VFW_E_TYPE_NOT_ACCEPTED;
  // A format whose sizes do not agree would make the block arithmetic divide by zero or overrun.
  if (format->nChannels == 0 || format->nSamplesPerSec == 0 ||
      format->nBlockAlign != format->nChannels * (format->wBitsPerSample / 8) ||
      format->nAvgBytesPerSec != format->nSamplesPerSec * format->nBlockAlign)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

WAVEFORMATEX* CAudioFormatsHelper::Copy(const WAVEFORMATEX* format) {
  const size_t size = sizeof(WAVEFORMATEX) + format->cbSize;
  auto* copy = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(size));
  if (copy) std::memcpy(copy, format, size);
  return copy;
}

HRESULT CAudioFormatsHelper::SetSourceFormat(const WAVEFORMATEX* format) {
  if (format) {
    HRESULT hr = Check(format);
    if (SUCCEEDED(hr) && m_target) hr = Check(m_target);
    if (FAILED(hr)) return hr;
  }
  WAVEFORMATEX* copy = nullptr;
  // The copy is made before the old format is freed, so a failed allocation leaves the converter
  // as it was; null clears this side.
  if (format && !(copy = Copy(format))) return E_OUTOFMEMORY;
  if (m_source) CoTaskMemFree(m_source);
  m_source = copy;
  m_sourceFactor = m_sourceTerm = 0;
  if (m_source && m_target) ComputeTerms();
  return S_OK;
}

HRESULT CAudioFormatsHelper::SetTargetFormat(const WAVEFORMATEX* format) {
  if (format) {
    HRESULT hr = m_source ? Check(m_source) : S_OK;
    if (SUCCEEDED(hr)) hr = Check(format);
    if (FAILED(hr)) return hr;
  }
  WAVEFORMATEX* copy = nullptr;
  if (format && !(copy = Copy(format))) return E_OUTOFMEMORY;
  if (m_target) CoTaskMemFree(m_target);
  m_target = copy;
  m_targetFactor = m_targetTerm = 0;
  if (m_source && m_target) ComputeTerms();
  return S_OK;
}

// Divides common factors out of the rates, then splits the larger into a whole part and a
// remainder over the smaller. 48000 to 44100 reduces to 160 and 147: a step takes 1 source frame
// and writes 1 target frame, and the remainder 13 adds an extra source frame in 13 of every 147
// steps.
void CAudioFormatsHelper::ComputeTerms() {
  m_sourceFactor = m_targetFactor = 1;
  m_sourceTerm = m_targetTerm = m_accumulator = 0;
  DWORD s = m_source->nSamplesPerSec, t = m_target->nSamplesPerSec;
  if (s == t) return;
  for (DWORD i = 2; i < s; ++i) {
    while (s % i == 0 && t % i == 0) {
      s /= i;
      t /= i;
    }
  }
  m_sourceFactor = s;
  m_targetFactor = t;
  // With one side at 1 the factors alone are exact, as 2 to 1 for 44100 to 22050; the terms stay
  // equal at 0 and NextStep adds nothing.
  if (s == 1 || t == 1) return;
  if (s > t) {
    m_targetTerm = t;
    m_sourceTerm = s % t;
    m_sourceFactor = s / t;
    m_targetFactor = 1;
  } else {
    m_sourceTerm = s;
    m_targetTerm = t % s;
    m_targetFactor = t / s;
    m_sourceFactor = 1;
  }
}

void CAudioFormatsHelper::NextStep(DWORD* accumulator, DWORD* e, DWORD* f) const {
  *e = m_sourceFactor;
  *f = m_targetFactor;
  if (m_sourceTerm == m_targetTerm) return;
  if (m_sourceTerm < m_targetTerm) {
    *accumulator += m_sourceTerm;
    if (*accumulator >= m_targetTerm) {
      *accumulator %= m_targetTerm;
      ++*e;
    }
  } else {
    *accumulator += m_targetTerm;
    // 44100 to 48000 adds 13 per step: starting from 0, the twelfth step reaches 156, keeps 156 -
    // 147 = 9 and writes a second frame.
    if (*accumulator >= m_sourceTerm) {
      *accumulator %= m_sourceTerm;
      ++*f;
    }
  }
}

// A dry run of Convert's steps; the accumulator comes by value, so counting does not advance the
// real one.
ULONGLONG CAudioFormatsHelper::CountTargetFrames(ULONGLONG sourceFrames, DWORD accumulator) const {
  ULONGLONG taken = 0, written = 0;
  while (taken < sourceFrames) {
    DWORD e, f;
    NextStep(&accumulator, &e, &f);
    taken += std::min<ULONGLONG>(e, sourceFrames - taken);
    written += f;
  }
  return written;
}

HRESULT CAudioFormatsHelper::Convert(BYTE** buffer, const BYTE* input, DWORD inputLength, DWORD* size) {
  if (!buffer || !size) return E_POINTER;
  if (!m_source || !m_target) return VFW_E_UNSUPPORTED_AUDIO;
  if (!input && inputLength) return E_POINTER;
  const WAVEFORMATEX& src = *m_source;
  const WAVEFORMATEX& dst = *m_target;
  const ULONGLONG sourceFrames = inputLength / src.nBlockAlign;

  // The output length in 64 bits, rounded up to whole target frames; the steps may write a frame more
  // than the ratio gives, so the buffer must hold the larger of the two.
  ULONGLONG outputLength = static_cast<ULONGLONG>(inputLength) * dst.nAvgBytesPerSec / src.nAvgBytesPerSec;
  outputLength = (outputLength + dst.nBlockAlign - 1) / dst.nBlockAlign * dst.nBlockAlign;
  const ULONGLONG written = CountTargetFrames(sourceFrames, m_accumulator) * dst.nBlockAlign;
  const ULONGLONG needed = std::max(outputLength, written);
  const ULONGLONG allocation = needed + 100ull * dst.nBlockAlign;
  // Tested before the caller's buffer or the accumulator is touched, so this failure changes
  // nothing.
  if (allocation > 0xFFFFFFFFull) return E_INVALIDARG;

  // On entry *size is the buffer's capacity in bytes, on success the bytes written. A buffer
  // passed in must come from CoTaskMemAlloc, since one that is too small is freed and replaced.
  ULONGLONG capacity = *size;
  if (!*buffer || capacity < needed) {
    if (*buffer) CoTaskMemFree(*buffer);
    *buffer = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<SIZE_T>(allocation)));
    if (!*buffer) {
      *size = 0;
      return E_OUTOFMEMORY;
    }
    capacity = allocation;
  }

  const WORD srcChannels = src.nChannels, dstChannels = dst.nChannels;
  const WORD srcBits = src.wBitsPerSample, dstBits = dst.wBitsPerSample;
  const WORD srcSample = srcBits / 8, dstSample = dstBits / 8;
  std::vector<LONGLONG> sums(srcChannels);
  BYTE* out = *buffer;
  const BYTE* in = input;
  ULONGLONG taken = 0, produced = 0;
  while (taken < sourceFrames) {
    DWORD e, f;
    NextStep(&m_accumulator, &e, &f);
    // The last step may find fewer source frames than it asks for; the average then divides by
    // those really read.
    e = static_cast<DWORD>(std::min<ULONGLONG>(e, sourceFrames - taken));
    std::fill(sums.begin(), sums.end(), 0);
    for (DWORD k = 0; k < e; ++k)
      for (WORD c = 0; c < srcChannels; ++c)
        sums[c] += ReadSample(in + static_cast<size_t>(k) * src.nBlockAlign + c * srcSample, srcBits);
    int mixed = 0;
    // Differing channel counts fold the step into one value for every output channel: stereo
    // averages of 1000 and 3000 give 2000.
    if (srcChannels != dstChannels) {
      LONGLONG all = 0;
      for (WORD c = 0; c < srcChannels; ++c) all += e ? sums[c] / static_cast<LONGLONG>(e) : 0;
      mixed = static_cast<int>(all / srcChannels);
    }
    for (DWORD k = 0; k < f && (produced + 1) * dst.nBlockAlign <= capacity; ++k, ++produced) {
      BYTE* frame = out + produced * dst.nBlockAlign;
      for (WORD c = 0; c < dstChannels; ++c) {
        const int value = srcChannels == dstChannels ? static_cast<int>(e ? sums[c] / static_cast<LONGLONG>(e) : 0)
                                                     : mixed;
        WriteSample(frame + c * dstSample, dstBits, value);
      }
    }
    in += static_cast<size_t>(e) * src.nBlockAlign;
    taken += e;
  }
  *size = static_cast<DWORD>(produced * dst.nBlockAlign);
  return S_OK;
}
