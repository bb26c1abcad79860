// ByteSink over an IStream (the File Writer's pin): appends at the end, patches with seeks.
#pragma once

#include <Com/Stream.h>
#include <Media/ByteSink.h>

class StreamByteSink : public mcmedia::ByteSink {
 public:
  // The first failure of the stream is also stored in *pFailure, which outlives the sink.
  StreamByteSink(IStream* pStream, HRESULT* pFailure);
  ~StreamByteSink() override;

  mcmedia::MediaStatus Write(const void* data, size_t size) override;
  mcmedia::MediaStatus WriteAt(uint64_t offset, const void* data, size_t size) override;
  uint64_t Size() const override { return m_size; }
  // Commits the stream, which completes the file.
  mcmedia::MediaStatus Close() override;

 private:
  mcmedia::MediaStatus Fail(HRESULT hr, const char* what);

  IStream* m_pStream;
  uint64_t m_size = 0;
  HRESULT m_failure = S_OK;
  HRESULT* m_pFailure;
};
