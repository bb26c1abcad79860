// Output pin of the MP4 multiplexer: the root byte sink of the file, written through the IStream of
// the downstream input pin.
#pragma once

#include <Com/Stream.h>
#include <DirectShow/BaseClasses/CBaseOutputPin.h>
#include <Mp4/AtomWriter.h>

class Mpeg4Mux;

class MuxOutput : public CBaseOutputPin, public MP4Writer::AtomWriter {
 public:
  MuxOutput(Mpeg4Mux* filter, CCritSec* lock, HRESULT* phr);
  ~MuxOutput() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;

  uint64_t Length() override;
  uint64_t Position() override { return 0; }
  HRESULT Replace(uint64_t offset, const void* data, size_t size) override;
  HRESULT Append(const void* data, size_t size) override;
  using MP4Writer::AtomWriter::Append;

  void ResetLength();
  // Leaves nothing of an older, longer file after the last box.
  HRESULT PadTail();
  // Completes the file downstream.
  HRESULT CommitStream();

 private:
  HRESULT WriteAt(uint64_t offset, const void* data, size_t size);

  CCritSec m_writerLock;
  uint64_t m_length = 0;
  IStream* m_pStream = nullptr;
};
