// Video and sound into a Windows Media file through the system WM ASF Writer, whose profile is
// rewritten from the Windows Media options with the codec information of the format runtime.
#pragma once

#include <Capturing/CBaseFileWritterGraph.h>
#include <WindowsMedia/WmSdk.h>

class CCaptureToWMVGraph : public CBaseFileWritterGraph {
 public:
  explicit CCaptureToWMVGraph(IDirect3DProvider* provider);
  ~CCaptureToWMVGraph() override;

  HRESULT BuildGraph() override;
  // Rewrites the writer's profile before the sources are connected; always 0.
  virtual HRESULT ConfigureProfile();

  // The first codec of the major type whose format 0 has this FourCC or format tag; -1 when none
  // or without the runtime.
  int FindCodecIndex(DWORD fourcc, REFGUID majorType);
  // The codec's format that best fits the graph's sound and the wanted bit rate (-1: any), with a
  // reference for the caller; null when the codec is not found.
  IWMStreamConfig* FindAudioFormat(DWORD formatTag, int wantedBitrate);

 private:
  void ConfigureVideo(IWMProfile* profile, IWMStreamConfig* stream, WM_MEDIA_TYPE* type);
  void ConfigureAudio(IWMProfile* profile, IWMStreamConfig* stream, WM_MEDIA_TYPE* type);

  HMODULE m_runtime;
  IWMCodecInfo3* m_codecInfo;
};
