// An input pin of the FLV writer: accepts one compressed video or audio stream, copies each sample
// into its queue (start-code H.264 converted to length-prefixed units on the way) for the writer's
// worker, and keeps what the tags of its stream need: tag type, codec number, sequence data.
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/BaseClasses/CPosPassThru.h>
#include <MediaRuntime/CQueueBase.h>
#include <Plugins/CFormatsHelper.h>
#include <Plugins/CSampleTimes.h>

#include "CBuffer.h"

class CFlvMuxer;

class CFlvInputPin : public CBaseInputPin, public CFormatsHelper {
 public:
  CFlvInputPin(CFlvMuxer* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name);
  ~CFlvInputPin() override;

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;

  // For the writer.
  int TagType() const { return m_tagType; }
  int CodecId() const { return m_codecId; }
  BOOL IsEnded() const { return m_ended; }
  int NalLengthSize() const { return m_nalLengthSize; }
  const CBuffer& SequenceData() const { return m_sequence; }
  BOOL SequenceHeaderPending() const { return m_headerPending; }
  void ClearSequenceHeaderPending() { m_headerPending = FALSE; }
  REFERENCE_TIME LastWrittenStart() const { return m_lastWrittenStart; }
  void SetLastWrittenStart(REFERENCE_TIME start) { m_lastWrittenStart = start; }
  CQueueIUnknown<IMediaSample>& Queue() { return m_queue; }
  // The pass-through (its controlling unknown is the filter).
  CRendererPosPassThru* PassThru() { return m_passThru; }
  // The format of an audio pin (bits of an MP3 type already made 16).
  const WAVEFORMATEX* WaveFormat() const;
  // The frame duration of a video type, 0 when the type has none.
  REFERENCE_TIME FrameDuration() const;

  // Decode time of an AVC sample with the given start (written by the worker alone): on the frame
  // grid from the first start, less the file's decode delay, never past the start, never backwards.
  REFERENCE_TIME NextDecodeTime(REFERENCE_TIME start, REFERENCE_TIME delay);

 private:
  HRESULT TakeType(const CMediaType* pmt);
  HRESULT QueueStartCodeSample(IMediaSample* sample);
  // Queues the copy (the queue takes the reference): waits for room, but not while the worker waits
  // for another input, whose samples may depend on these upstream (an encoder that holds pictures
  // back while the sources are kept in step).
  void Enqueue(IMediaSample* copy);

  CFlvMuxer* m_filter;
  int m_tagType = -1;
  int m_codecId = -1;
  BOOL m_startCodes = FALSE;
  CBuffer m_sequence;
  int m_nalLengthSize = 4;
  volatile BOOL m_ended = TRUE;
  CRendererPosPassThru* m_passThru = nullptr;
  CSampleTimes m_times;
  REFERENCE_TIME m_lastWrittenStart = 0;
  CQueueIUnknown<IMediaSample> m_queue;
  volatile BOOL m_headerPending = TRUE;
  // Decode-time state of the current run (worker only).
  BOOL m_haveFirst = FALSE;
  REFERENCE_TIME m_firstStart = 0;
  REFERENCE_TIME m_lastDecode = 0;
  LONGLONG m_frameIndex = 0;
};
