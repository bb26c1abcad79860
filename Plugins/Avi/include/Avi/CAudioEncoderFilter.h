// Base of the audio encoder filters: PCM is buffered and handed to the codec in fixed chunks, and what
// comes back is delivered as one sample stamped with the time of the PCM it consumed — or, when the
// downstream pin offers IStream (the File Writer), written straight into that stream.
//
// What a subclass supplies: the accepted input, the codec context (made, freed, its bit rate), the
// chunk size, encoding one chunk and draining, and the output format. The base owns the buffers, the
// times, the drain at end of stream and flush, direct stream output, the bit-rate setting and the
// output reconnection.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <Plugins/CFormatsHelper.h>

#include <functional>

class CAudioEncoderFilter : public CTransformFilter, public CFormatsHelper {
 public:
  CAudioEncoderFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, int bitrateKbps);
  ~CAudioEncoderFilter() override;

  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
  HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT BreakConnect(PIN_DIRECTION dir) override;
  HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // The bit-rate setting's common steps (SetBitrate of both settings interfaces).
  HRESULT SetBitrateSetting(int bitrate);
  // Bit/s: the context's when one exists, else the setting's.
  int BitrateBits();

 protected:
  // What the codec supplies (called under the encoder lock).
  virtual HRESULT MakeContext(const WAVEFORMATEX& input) = 0;
  virtual void FreeContext() = 0;
  virtual bool HasContext() const = 0;
  // Kbit/s of the context.
  virtual int ContextBitrate() const = 0;
  virtual int ChunkBytes(const WAVEFORMATEX& input) const = 0;
  // Encodes a chunk (a short one when draining); bytes written into out, or negative.
  virtual int EncodeChunk(BYTE* pcm, int bytes, BYTE* out, int room) = 0;
  // Flushes the codec after the last chunk; bytes written into out.
  virtual int FlushCodec(BYTE* out, int room) = 0;
  virtual HRESULT OutputFormat(CMediaType* pmt) = 0;
  virtual GUID OutputSubtype() const = 0;
  virtual int OutputBound() const = 0;
  // Before buffering: in-place work on the incoming PCM (channel order).
  virtual void PrepareInput(BYTE*, int) {}
  // Whether the consumed count lives for one Receive only.
  virtual bool ConsumedPerCall() const = 0;

  // Makes the context when none exists and sets up the buffers; VFW_E_NOT_CONNECTED without input.
  HRESULT EnsureContext();
  void DestroyContext();
  HRESULT RemakeContext();
  // Applies a changed setting (set(false)): remakes the context and reconnects the output; on a
  // failure the old value comes back (set(true)) and that failure is returned.
  HRESULT ApplySetting(const std::function<void(bool restore)>& set);
  // Reconnects the output with the first type the downstream pin accepts.
  HRESULT ReconnectOutput();
  const WAVEFORMATEX* InputFormat();

  CCritSec m_encoderLock;
  int m_bitrate;  // kbit/s

 private:
  HRESULT Deliver(const BYTE* data, int length, REFERENCE_TIME start, REFERENCE_TIME stop);
  void Drain();

  BYTE* m_pcm = nullptr;
  BYTE* m_out = nullptr;
  int m_capacity = 0;
  int m_buffered = 0;
  REFERENCE_TIME m_start = -1;
  LONGLONG m_consumed = 0;
  IStream* m_direct = nullptr;
};
