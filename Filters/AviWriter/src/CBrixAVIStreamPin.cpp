/*
 * Turns the samples reaching one input pin into one AVI stream. The first sample of a run creates
 * the stream from the connected media type, and later samples are appended at a running position
 * counted in stream units, so sample times do not place data in the file. One failed creation
 * stops further attempts until the pin is activated again. The pin borrows the file from the
 * filter, which calls WriteSample under its lock, and owns only the stream, which it releases when
 * it goes inactive or is destroyed.
 */
#include "AviWriter/CBrixAVIStreamPin.h"

#include <DirectShow/AmVideo.h>
#include <DirectShow/MmReg.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "AviWriter/CBrixAVIWriter.h"

namespace {

// Euclid's method: Gcd(400000, 10000000) swaps the pair in its first round, then finds remainder 0
// and returns 400000. With one argument above zero the result is at least 1, so the caller can
// divide by it.
LONGLONG Gcd(LONGLONG a, LONGLONG b) {
  while (b) {
    LONGLONG t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// The picture header inside a video format block and the extra bytes that follow it.
bool VideoFormat(const CMediaType& mt, const BITMAPINFOHEADER** header, const BYTE** extra, ULONG* extraSize,
                 REFERENCE_TIME* frameTime) {
  // The returned pointers lead into the media type's own block, so they hold only while that type
  // is unchanged. Each branch checks the block's length before reading its structure; when none
  // matches, the outputs stay untouched.
  const GUID& type = *mt.FormatType();
  const BYTE* block = mt.Format();
  const ULONG size = mt.FormatLength();
  if (type == FORMAT_VideoInfo && size >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(block);
    *header = &vih->bmiHeader;
    *extra = block + sizeof(VIDEOINFOHEADER);
    *extraSize = size - sizeof(VIDEOINFOHEADER);
    *frameTime = vih->AvgTimePerFrame;
  } else if (type == FORMAT_MPEGVideo && size >= offsetof(MPEG1VIDEOINFO, bSequenceHeader)) {
    // The sequence header is a variable tail, so the length is checked up to its offset rather
    // than against the whole structure, and the stated tail size is cut to the bytes the block
    // really has.
    auto* mpg = reinterpret_cast<const MPEG1VIDEOINFO*>(block);
    *header = &mpg->hdr.bmiHeader;
    *extra = mpg->bSequenceHeader;
    *extraSize = std::min<ULONG>(mpg->cbSequenceHeader, size - static_cast<ULONG>(offsetof(MPEG1VIDEOINFO, bSequenceHeader)));
    *frameTime = mpg->hdr.AvgTimePerFrame;
  } else if (type == FORMAT_VideoInfo2 && size >= sizeof(VIDEOINFOHEADER2)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(block);
    *header = &vih->bmiHeader;
    *extra = block + sizeof(VIDEOINFOHEADER2);
    *extraSize = size - sizeof(VIDEOINFOHEADER2);
    *frameTime = vih->AvgTimePerFrame;
  } else if (type == FORMAT_MPEG2Video && size >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
    auto* mpg = reinterpret_cast<const MPEG2VIDEOINFO*>(block);
    *header = &mpg->hdr.bmiHeader;
    *extra = reinterpret_cast<const BYTE*>(mpg->dwSequenceHeader);
    *extraSize = std::min<ULONG>(mpg->cbSequenceHeader,
                                 size - static_cast<ULONG>(offsetof(MPEG2VIDEOINFO, dwSequenceHeader)));
    *frameTime = mpg->hdr.AvgTimePerFrame;
  } else {
    return false;
  }
  return true;
}

}  // namespace

CBrixAVIStreamPin::CBrixAVIStreamPin(CBrixAVIWriter* filter, HRESULT* phr, LPCWSTR name, int kind)
    : CBaseMuxerInputPin(TEXT("AVI stream pin"), filter, phr, name, kind) {}

CBrixAVIStreamPin::~CBrixAVIStreamPin() { ReleaseStream(); }

// Can be called repeatedly: the pointer is cleared, so a second call does nothing and WriteSample
// sees that there is no stream.
void CBrixAVIStreamPin::ReleaseStream() {
  if (m_stream) AVIStreamRelease(m_stream);
  m_stream = nullptr;
}

HRESULT CBrixAVIStreamPin::Active() {
  // Each run starts a new stream at position 0 and gets a new attempt at creating it.
  m_position = 0;
  m_creationFailed = FALSE;
  return CBaseMuxerInputPin::Active();
}

HRESULT CBrixAVIStreamPin::Inactive() {
  HRESULT hr = CBaseMuxerInputPin::Inactive();
  // The stream goes even when the base call failed; that result is still what the caller gets.
  ReleaseStream();
  return hr;
}

HRESULT CBrixAVIStreamPin::CreateStream(IMediaSample* sample, PAVIFILE file) {
  if (m_stream) return E_UNEXPECTED;
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  if (!timed) start = stop = 0;
  // The file is null when the filter was started without a file name; creation then fails and the
  // run's samples are dropped.
  if (!IsConnected() || !file) return E_FAIL;

  AVISTREAMINFOW info{};
  // All bits set asks for the default quality.
  info.dwQuality = static_cast<DWORD>(-1);
  info.dwInitialFrames = static_cast<DWORD>(start / 10000);
  BYTE* format = nullptr;
  LONG formatSize = 0;

  if (*m_mt.Type() == MEDIATYPE_Video) {
    m_audio = false;
    const BITMAPINFOHEADER* header = nullptr;
    const BYTE* extra = nullptr;
    ULONG extraSize = 0;
    REFERENCE_TIME frameTime = 0;
    if (!VideoFormat(m_mt, &header, &extra, &extraSize, &frameTime)) return E_FAIL;
    formatSize = static_cast<LONG>(header->biSize + extraSize);
    format = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<SIZE_T>(formatSize)));
    if (!format) return E_OUTOFMEMORY;
    std::memcpy(format, header, header->biSize);
    if (extraSize) std::memcpy(format + header->biSize, extra, extraSize);
    // The stored header size also covers the extra bytes: a 40-byte header followed by 12 more is
    // written as 52.
    reinterpret_cast<BITMAPINFOHEADER*>(format)->biSize = static_cast<DWORD>(formatSize);

    info.fccType = streamtypeVIDEO;
    // Frame rate from the format, else from the first sample, else 25 a second.
    if (frameTime <= 0 && timed && stop > start) frameTime = stop - start;
    if (frameTime > 0) {
      // Rate divided by scale gives frames a second. A frame time of 400000 (40 ms in 100 ns
      // units) becomes 25/1, while 333667 shares no factor with 10000000 and stays
      // 10000000/333667, about 29.97.
      const LONGLONG g = Gcd(frameTime, 10000000);
      info.dwScale = static_cast<DWORD>(frameTime / g);
      info.dwRate = static_cast<DWORD>(10000000 / g);
    } else {
      info.dwScale = 1;
      info.dwRate = 25;
    }
    // An uncompressed format may leave biSizeImage at 0, and a type without a fixed sample size
    // reports 0, so the larger of the two is used.
    const DWORD bufferSize = std::max<DWORD>(m_mt.GetSampleSize(), header->biSizeImage);
    info.dwSuggestedBufferSize = bufferSize;
    // In AVI, a sample size of 0 marks a stream whose samples differ in size.
    info.dwSampleSize = m_mt.IsFixedSize() ? bufferSize : 0;
    // A negative height marks a top-down picture; the frame rectangle needs the plain height.
    info.rcFrame = {0, 0, header->biWidth, std::abs(header->biHeight)};
    wcscpy(info.szName, L"Video");
  } else if (*m_mt.Type() == MEDIATYPE_Audio) {
    // Accepts the 16-byte form of the wave header that ends before cbSize; the next lines read
    // cbSize only when the block is long enough to hold it.
    if (m_mt.FormatLength() < sizeof(WAVEFORMATEX) - 2) return E_FAIL;
    const WAVEFORMATEX* wave = reinterpret_cast<const WAVEFORMATEX*>(m_mt.Format());
    const ULONG extraBytes = m_mt.FormatLength() >= sizeof(WAVEFORMATEX) ? wave->cbSize : 0;
    m_audio = true;
    info.fccType = streamtypeAUDIO;
    // One stream unit is one block, so rate over scale is the sample rate: 44.1 kHz 16-bit stereo
    // gives 176400 / 4 = 44100.
    info.dwSampleSize = info.dwScale = m_unitSize = wave->nBlockAlign;
    info.dwRate = wave->nSamplesPerSec * wave->nBlockAlign;
    info.dwSuggestedBufferSize = wave->nAvgBytesPerSec;
    wcscpy(info.szName, L"Audio");
    m_samplesPerSec = wave->nSamplesPerSec;
    const LONG length = sample->GetActualDataLength();
    if (wave->wFormatTag != WAVE_FORMAT_PCM && length > 0 && wave->nBlockAlign > 0) {
      // Compressed data that arrives in whole blocks is timed by its byte rate: 16000 bytes a
      // second in blocks of 1000 makes 16 units a second.
      if (length % wave->nBlockAlign == 0) {
        info.dwScale = wave->nBlockAlign;
        info.dwRate = wave->nAvgBytesPerSec;
      } else {
        const DWORD r = static_cast<DWORD>(length) % wave->nBlockAlign;
        m_unitSize = r;
        DWORD i = 1;
        // The search ends at i == r at the latest, and r is at least 1 here. With a block of 12
        // bytes and r = 8, i = 1 gives h = 12, which is too large, i = 2 gives 6, which does not
        // divide 8, and i = 3 gives 4, which does.
        for (;; ++i) {
          if (i == r) break;
          if (wave->nBlockAlign % i == 0) {
            const DWORD h = wave->nBlockAlign / i;
            if (h <= r && r % h == 0) break;
          }
        }
        info.dwScale = i;
        info.dwRate = wave->nSamplesPerSec * i / wave->nBlockAlign;
      }
    }
    formatSize = static_cast<LONG>(18 + extraBytes);
    format = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<SIZE_T>(formatSize)));
    if (!format) return E_OUTOFMEMORY;
    // Zeroing first covers a source block shorter than the 18 bytes plus extra bytes written: a
    // 16-byte header ends up with cbSize 0.
    std::memset(format, 0, static_cast<size_t>(formatSize));
    std::memcpy(format, wave, std::min<size_t>(static_cast<size_t>(formatSize), m_mt.FormatLength()));
  } else {
    return E_FAIL;
  }

  HRESULT hr = AVIFileCreateStreamW(file, &m_stream, &info);
  if (SUCCEEDED(hr)) {
    hr = AVIStreamSetFormat(m_stream, 0, format, formatSize);
    // A stream without a format must not stay in m_stream, or WriteSample would take it as ready.
    if (FAILED(hr)) ReleaseStream();
  }
  CoTaskMemFree(format);
  return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

HRESULT CBrixAVIStreamPin::WriteSample(IMediaSample* sample, PAVIFILE file, BOOL streaming) {
  // Creation comes before the streaming test, so a sample can set up the stream without being
  // written. After a failure the remaining samples are accepted and dropped.
  if (!m_stream && !m_creationFailed && FAILED(CreateStream(sample, file))) m_creationFailed = TRUE;
  if (!m_stream || !streaming) return S_OK;
  // A sample without data (a source's empty filler buffer) has nothing to write; as audio it would
  // count one sample of no bytes.
  if (sample->GetActualDataLength() <= 0) return S_OK;
  // IsSyncPoint answers S_FALSE for a sample that is no key frame, and that counts as success, so
  // the result is compared with S_OK.
  const DWORD flags = sample->IsSyncPoint() == S_OK ? AVIIF_KEYFRAME : 0;
  const LONG length = sample->GetActualDataLength();
  LONG count = 1;
  if (m_audio) {
    if (m_unitSize > 0) {
      // 17640 bytes in units of 4 count as 4410; data shorter than one unit still counts as 1.
      count = std::max<LONG>(1, static_cast<LONG>(static_cast<DWORD>(length) / m_unitSize));
    } else {
      REFERENCE_TIME start = 0, stop = 0;
      sample->GetTime(&start, &stop);
      // Without a unit size the count comes from the duration: 1000000 (100 ms) at 44100 a second
      // gives 4410.
      count = static_cast<LONG>((stop - start) * LONGLONG(m_samplesPerSec) / 10000000);
    }
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG written = 0;
  HRESULT hr = AVIStreamWrite(m_stream, m_position, count, data, length, flags, &written, nullptr);
  if (FAILED(hr)) return hr;
  // Moves on by the count AVIStreamWrite reports; a failed write returns earlier and leaves the
  // position alone.
  m_position += written;
  return S_OK;
}
