// Splitter of the files FFmpeg reads: pulls the file through File Source (Async.), offers each video
// and audio stream that has an AVI code (a FOURCC or a wave format tag) as compressed packets on
// an output pin of its own, and delivers them from one reading thread. An instance may be bound to
// some container formats (the AVI Splitter reads only AVI files); the files are told apart by their
// content, never by their name.
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>

#include "CMediaSplitterOutputPin.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class CMediaSplitterInputPin;
struct AVFormatContext;
struct AVIOContext;

class CMediaSplitter : public CBaseFilter {
 public:
  static CUnknown* WINAPI CreateAviSplitter(LPUNKNOWN pUnk, HRESULT* phr);
  static CUnknown* WINAPI CreateAsfReader(LPUNKNOWN pUnk, HRESULT* phr);
  static CUnknown* WINAPI CreateMediaSplitter(LPUNKNOWN pUnk, HRESULT* phr);
  // formats: the FFmpeg demuxer names the instance reads, null-terminated; null reads every format.
  CMediaSplitter(LPCWSTR name, LPUNKNOWN pUnk, REFCLSID clsid, const char* const* formats);
  ~CMediaSplitter() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // Opens the file behind the reader and makes the output pins; fails when no stream can be offered.
  HRESULT OpenStreams(IAsyncReader* reader);
  void CloseStreams();
  // A seek through one pin: every stream is flushed and read again from start, up to stop. A changed stop
  // alone (restart false) takes effect for the packets still to come.
  HRESULT SeekTo(CMediaSplitterOutputPin* from, REFERENCE_TIME start, REFERENCE_TIME stop, bool restart);

 private:
  void StopReading();
  void ReadPackets();

  CCritSec m_lock;
  const char* const* m_formats;
  std::unique_ptr<CMediaSplitterInputPin> m_input;
  std::vector<CMediaSplitterOutputPin*> m_outputs;
  std::vector<std::unique_ptr<CMediaSplitterOutputPin>> m_retired;
  IAsyncReader* m_reader = nullptr;
  LONGLONG m_position = 0;
  AVFormatContext* m_context = nullptr;
  AVIOContext* m_io = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  bool m_atStart = true;
  CCritSec m_seekLock;  // a seek at a time
  std::atomic<REFERENCE_TIME> m_segmentStart{0};
  std::atomic<REFERENCE_TIME> m_segmentStop{0};

  // The byte stream of the reader as FFmpeg's input.
  static int Read(void* opaque, uint8_t* buffer, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);
};
