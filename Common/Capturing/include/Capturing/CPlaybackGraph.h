// Plays one media file (a video file or a still image) into the video picker and the audio picker.
// Still images go through the filter library's image source; video files through a fixed list of
// source and splitter filters, the preferred decoders and, when needed, up to three converters in
// front of the video picker; intelligent connection is the last resort.
#pragma once

#include <Capturing/CBaseVideoPickerGraph.h>

class CPlaybackGraph : public CBaseVideoPickerGraph {
 public:
  explicit CPlaybackGraph(IDirect3DProvider* provider);
  ~CPlaybackGraph() override;

  HRESULT BuildGraph() override;

  // Stores a copy of the path (null clears it); a running graph plays the new file after Stop and Run.
  void SetFileName(LPCWSTR path);
  LPCWSTR GetFileName() const { return m_fileName; }
  // True when a graph for the file leads video to the picker.
  static bool CanPlayFile(LPCWSTR path);
  // True when the path opens as a picture.
  static bool IsImageFile(LPCWSTR path);

 protected:
  // Tries the source and splitter filters in their order; the kept one's holder, or null and the failure.
  HRESULT FindSource(DSFilterBase** source);
  // Adds the filter and loads the file into it (itself or through File Source (Async.)). With the
  // stream flags given, looks which kinds its output pins offer. The reader's holder goes to
  // *reader when asked for.
  HRESULT TrySource(DSFilterBase* filter, DSFilterBase** reader, bool* hasAudio, bool* hasVideo);

 private:
  HRESULT BuildImage();
  HRESULT ConnectStreams(DSFilterBase* source);
  HRESULT ConnectVideoToPicker();
  bool TryConverters(IPin* feeding, IPin* pickerInput);
  void RemoveFilter(DSFilterBase* filter);
  HRESULT ConnectDirect(IPin* output, IPin* input);

  LPWSTR m_fileName;
};
