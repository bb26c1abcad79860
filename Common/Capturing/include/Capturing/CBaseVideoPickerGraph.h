// A graph that ends in the filter library's video picker and audio picker, on the renderer's device.
#pragma once

#include <Capturing/DSFilterGraphBase.h>
#include <MediaRuntime/IDirect3DProvider.h>
#include <Pickers/PickerInterfaces.h>

class CBaseVideoPickerGraph : public DSFilterGraphBase {
 public:
  // provider: the renderer's, not released here; null lets the picker keep a device of its own.
  explicit CBaseVideoPickerGraph(IDirect3DProvider* provider);
  ~CBaseVideoPickerGraph() override;

  HRESULT FreeGraph() override;
  // Hands the renderer's device to the video picker, then attaches the controls.
  HRESULT AttachControls() override;
  // Builds the graph and answers S_OK only when the video reached the picker; always frees it again.
  virtual HRESULT TestBuild();

  // The audio picker's interface with a reference, or null.
  IAudioPicker* GetAudioPicker();

 protected:
  DSFilterBase* m_videoPicker;
  DSFilterBase* m_audioPicker;
  IDirect3DProvider* m_provider;
};
