/*
 * Writes AVI files behind the flat AVIFile and AVIStream calls, leaving the container work to
 * mcmedia::AviWriter. AVIFileOpenW makes a file object that owns the writer, and
 * AVIFileCreateStreamW makes stream objects that hold a reference on that file. A stream joins the
 * writer when its format is set, so the order is open, create stream, set format, write, then
 * close or drop the last reference. The file's mutex guards the writer and the closed flag once
 * streams share them.
 */
#include "AviFile/Vfw.h"

#include <Media/AviWriter.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Encodes wide text as UTF-8, taking one wchar_t as one whole code point; surrogate pairs are not
// joined. Null text gives an empty string. For example 0x20AC takes the three-byte branch: 0xE0|2,
// 0x80|2 and 0x80|0x2C give E2 82 AC.
std::string Narrow(LPCWSTR text) {
  std::string out;
  for (; text && *text; ++text) {
    const uint32_t c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

template <class Face>
class RefCounted : public Face {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local because the member is gone after delete this.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  // Virtual so that delete this reaches the derived destructors, which close or release the file.
  virtual ~RefCounted() = default;

 private:
  // Starts at 1: whoever calls new already owns a reference and must not add one for it.
  std::atomic<ULONG> m_refs{1};
};

class AviFileObject : public RefCounted<IAVIFile> {
 public:
  // Dropping the last reference also finishes the file, but the result is lost here; call Close
  // first to see it.
  ~AviFileObject() override { Close(); }

  // Takes no lock because AVIFileOpenW calls it before the object is handed out.
  HRESULT Open(const std::string& path) {
    mcmedia::MediaStatus status = m_writer.Open(path);
    return status ? S_OK : AVIERR_FILEOPEN;
  }

  // Closes the writer once and remembers the outcome, so a second call returns the first result
  // again. A writer that is not open leaves the result at S_OK.
  HRESULT Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) return m_closeResult;
    m_closed = true;
    if (m_writer.IsOpen()) {
      mcmedia::MediaStatus status = m_writer.Close();
      if (!status) m_closeResult = AVIERR_FILEWRITE;
    }
    return m_closeResult;
  }

  HRESULT AddStream(const mcmedia::AviStreamHeader& header, const std::vector<uint8_t>& format, int& index) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) return AVIERR_READONLY;
    mcmedia::MediaStatus status = m_writer.AddStream(header, format, index);
    if (status) return S_OK;
    // I/O and size-limit failures count as write errors; other failures are put down to the header
    // or format.
    return status.code() == mcmedia::MediaErrc::Io || status.code() == mcmedia::MediaErrc::TooLarge
               ? AVIERR_FILEWRITE
               : AVIERR_BADFORMAT;
  }

  HRESULT Write(int index, const void* data, size_t size, bool key, uint32_t samples) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) return AVIERR_READONLY;
    mcmedia::MediaStatus status = m_writer.Write(index, data, size, key, samples);
    if (status) return S_OK;
    return status.code() == mcmedia::MediaErrc::InvalidArgument ? AVIERR_BADSIZE : AVIERR_FILEWRITE;
  }

  LONG Length(int index) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A negative index is a stream whose format is not set yet, so its length is 0.
    return index < 0 ? 0 : static_cast<LONG>(m_writer.StreamLength(index));
  }

 private:
  std::mutex m_lock;
  mcmedia::AviWriter m_writer;
  bool m_closed = false;
  HRESULT m_closeResult = S_OK;
};

class AviStreamObject : public RefCounted<IAVIStream> {
 public:
  // The reference keeps the file alive while the stream exists. The file holds none back, so there
  // is no cycle.
  AviStreamObject(AviFileObject* file, const AVISTREAMINFOW& info) : m_file(file), m_info(info) { m_file->AddRef(); }
  ~AviStreamObject() override { m_file->Release(); }

  HRESULT SetFormat(const void* format, LONG size) {
    if (m_index >= 0) return AVIERR_UNSUPPORTED;  // format changes are not written
    if (!format || size <= 0) return AVIERR_BADPARAM;
    mcmedia::AviStreamHeader header;
    header.type = m_info.fccType;
    header.handler = m_info.fccHandler;
    header.flags = m_info.dwFlags;
    header.priority = m_info.wPriority;
    header.language = m_info.wLanguage;
    header.initialFrames = m_info.dwInitialFrames;
    // A zero scale or rate becomes 1, so the header does not carry a zero in its rate/scale
    // fraction.
    header.scale = m_info.dwScale ? m_info.dwScale : 1;
    header.rate = m_info.dwRate ? m_info.dwRate : 1;
    header.start = m_info.dwStart;
    header.suggestedBufferSize = m_info.dwSuggestedBufferSize;
    header.quality = static_cast<int32_t>(m_info.dwQuality);
    header.sampleSize = m_info.dwSampleSize;
    header.frameLeft = static_cast<int16_t>(m_info.rcFrame.left);
    header.frameTop = static_cast<int16_t>(m_info.rcFrame.top);
    header.frameRight = static_cast<int16_t>(m_info.rcFrame.right);
    header.frameBottom = static_cast<int16_t>(m_info.rcFrame.bottom);
    // One element more than the 64 copied, and zeroed, so the name ends even if szName is full.
    WCHAR name[65] = {};
    for (int i = 0; i < 64; ++i) name[i] = m_info.szName[i];
    header.name = Narrow(name);
    const uint8_t* bytes = static_cast<const uint8_t*>(format);
    std::vector<uint8_t> block(bytes, bytes + size);
    return m_file->AddStream(header, block, m_index);
  }

  // Appends one block through the file object. Both out values are zeroed first, so a refused or
  // failed call reports nothing written. Null data is accepted only with a byte count of 0.
  HRESULT Write(LONG samples, const void* data, LONG bytes, DWORD flags, LONG* written, LONG* bytesWritten) {
    if (written) *written = 0;
    if (bytesWritten) *bytesWritten = 0;
    if (m_index < 0) return AVIERR_BADFORMAT;
    if (bytes < 0 || samples < 0 || (bytes > 0 && !data)) return AVIERR_BADPARAM;
    if (m_info.dwSampleSize && bytes % static_cast<LONG>(m_info.dwSampleSize) != 0) return AVIERR_BADSIZE;
    // A stream without a fixed sample size passes 0 here and reports one sample per call; with
    // one, the caller's count is used.
    const uint32_t count = m_info.dwSampleSize ? static_cast<uint32_t>(samples) : 0;
    HRESULT hr = m_file->Write(m_index, data, static_cast<size_t>(bytes), (flags & AVIIF_KEYFRAME) != 0, count);
    if (FAILED(hr)) return hr;
    if (written) *written = m_info.dwSampleSize ? samples : 1;
    if (bytesWritten) *bytesWritten = bytes;
    return S_OK;
  }

  LONG Length() { return m_file->Length(m_index); }

 private:
  AviFileObject* m_file;
  AVISTREAMINFOW m_info;
  // Stays -1 until the file accepts the format, which is how Write and Length know the stream is
  // not ready.
  int m_index = -1;
};

}  // namespace

void WINAPI AVIFileInit() {}
void WINAPI AVIFileExit() {}

HRESULT WINAPI AVIFileOpenW(PAVIFILE* file, LPCWSTR name, UINT mode, const CLSID* /*handler*/) {
  if (!file) return AVIERR_BADPARAM;
  *file = nullptr;
  if (!name || !*name) return AVIERR_BADPARAM;
  // Only creating a file for writing is supported, so both a create and a write flag are needed.
  if (!(mode & OF_CREATE) || !(mode & (OF_WRITE | OF_READWRITE))) return AVIERR_UNSUPPORTED;
  AviFileObject* object = new (std::nothrow) AviFileObject;
  if (!object) return AVIERR_MEMORY;
  HRESULT hr = object->Open(Narrow(name));
  if (FAILED(hr)) {
    // Drops the only reference, which destroys the object.
    object->Release();
    return hr;
  }
  *file = object;
  return S_OK;
}

ULONG WINAPI AVIFileRelease(PAVIFILE file) { return file ? file->Release() : 0; }

// Finishes the file but keeps the caller's reference; AVIFileRelease is still needed.
HRESULT WINAPI AVIFileClose(PAVIFILE file) {
  if (!file) return AVIERR_BADPARAM;
  return static_cast<AviFileObject*>(file)->Close();
}

// Copies the info and touches no writer state. The file must come from AVIFileOpenW, since the
// cast is unchecked.
HRESULT WINAPI AVIFileCreateStreamW(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOW* info) {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!file || !info) return AVIERR_BADPARAM;
  AviStreamObject* object = new (std::nothrow) AviStreamObject(static_cast<AviFileObject*>(file), *info);
  if (!object) return AVIERR_MEMORY;
  *stream = object;
  return S_OK;
}

ULONG WINAPI AVIStreamRelease(PAVISTREAM stream) { return stream ? stream->Release() : 0; }

HRESULT WINAPI AVIStreamSetFormat(PAVISTREAM stream, LONG /*position*/, LPVOID format, LONG size) {
  if (!stream) return AVIERR_BADPARAM;
  return static_cast<AviStreamObject*>(stream)->SetFormat(format, size);
}

// The start position is ignored; the writer is given only the data, the key flag and the sample
// count.
HRESULT WINAPI AVIStreamWrite(PAVISTREAM stream, LONG /*start*/, LONG samples, LPVOID buffer, LONG bytes,
                              DWORD flags, LONG* samplesWritten, LONG* bytesWritten) {
  if (!stream) return AVIERR_BADPARAM;
  return static_cast<AviStreamObject*>(stream)->Write(samples, buffer, bytes, flags, samplesWritten, bytesWritten);
}

LONG WINAPI AVIStreamLength(PAVISTREAM stream) {
  return stream ? static_cast<AviStreamObject*>(stream)->Length() : 0;
}
