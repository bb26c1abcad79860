// Private interfaces of the video picker, the audio picker and the thumbnails picker.
#pragma once

#include <Direct3D9/d3d9.h>
#include <DirectShow/DShow.h>

// {80D56178-B02F-46F8-9FC9-15A9E14FA1F6}
MC_INTERFACE_IID(IDirect3DVideoPicker, 0x80D56178, 0xB02F, 0x46F8, 0x9F, 0xC9, 0x15, 0xA9, 0xE1, 0x4F, 0xA1, 0xF6);
// Callers reach the methods by their position in the table, so reordering or inserting one breaks
// programs built against the old order; the same holds for the interfaces below.
struct IDirect3DVideoPicker : public IUnknown {
  STDMETHOD(GetFormat)(VIDEOINFOHEADER** format) = 0;
  STDMETHOD(GetFrame)(IDirect3DSurface9* surface, REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  // Returns the pool itself, so there is no HRESULT to carry a failure.
  STDMETHOD_(D3DPOOL, GetSurfacePool)() = 0;
  STDMETHOD(SetSurfacePool)(D3DPOOL pool) = 0;
  STDMETHOD(HasFrame)() = 0;
  STDMETHOD(SetNotifyWindow)(HWND window, UINT message, LONG parameter) = 0;
  STDMETHOD(SetAvgTimePerFrame)(REFERENCE_TIME frameTime) = 0;
  STDMETHOD(GetAvgTimePerFrame)(REFERENCE_TIME* frameTime) = 0;
  STDMETHOD(SetFlag)(LONG flag) = 0;
  STDMETHOD(GetFlag)(LONG* flag) = 0;
};

// {D61A08C0-CB5E-4F23-BA46-87D122547552}
MC_INTERFACE_IID(IExternalSync, 0xD61A08C0, 0xCB5E, 0x4F23, 0xBA, 0x46, 0x87, 0xD1, 0x22, 0x54, 0x75, 0x52);
struct IExternalSync : public IUnknown {
  STDMETHOD_(BYTE, GetSyncFlags)() = 0;
  STDMETHOD(SetSyncFlags)(BYTE flags) = 0;
  STDMETHOD(SetFrameEvent)(HANDLE* event) = 0;
};

// {AF0264B4-3861-4ED0-9DB5-DD3954452E23}
MC_INTERFACE_IID(IAudioPickerCallback, 0xAF0264B4, 0x3861, 0x4ED0, 0x9D, 0xB5, 0xDD, 0x39, 0x54, 0x45, 0x2E, 0x23);
struct IAudioPickerCallback : public IUnknown {
  // CAudioPickerFilter passes its own buffer and reuses it once the call returns, so copy what
  // must last. Times have the segment start added.
  STDMETHOD(OnAudioSamples)(LONG length, BYTE* data, REFERENCE_TIME start, REFERENCE_TIME stop) = 0;
  // Called on a flush, after the audio still buffered has been handed to OnAudioSamples.
  STDMETHOD(FlushAudio)() = 0;
  STDMETHOD(OnEndOfStream)() = 0;
};

// {A1AE8751-FD2B-4AEF-92A9-197C0D4D2D09}
MC_INTERFACE_IID(IAudioPicker, 0xA1AE8751, 0xFD2B, 0x4AEF, 0x92, 0xA9, 0x19, 0x7C, 0x0D, 0x4D, 0x2D, 0x09);
struct IAudioPicker : public IUnknown {
  // Replaces the callback and takes a reference to the new one; null removes it.
  STDMETHOD(SetCallback)(IAudioPickerCallback* callback) = 0;
  // The pointer passed in must be null or a CoTaskMemAlloc block, because an old block is freed.
  // The caller frees the result.
  STDMETHOD(GetFormat)(WAVEFORMATEX** format) = 0;
  // Fills the caller's structure, or allocates one with CoTaskMemAlloc when the pointer is null;
  // the caller then frees it.
  STDMETHOD(GetAllocatorProperties)(ALLOCATOR_PROPERTIES** properties) = 0;
  STDMETHOD(DeliverEndOfStream)() = 0;
  // When on, the end of the stream is held back from downstream until the program calls
  // DeliverEndOfStream.
  STDMETHOD(SetSynchronized)(LONG on) = 0;
  STDMETHOD(GetSynchronized)(LONG* on) = 0;
  // Turns true before the last buffered audio is delivered, so it doesn't mean that the callback
  // has had everything.
  STDMETHOD_(LONG, IsEndOfStream)() = 0;
  STDMETHOD(SetValue)(LONG value) = 0;
  STDMETHOD(GetValue)(LONG* value) = 0;
};

struct CropMargins {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// {69C02A21-3821-4730-B27A-A7DE224DE6ED}
MC_INTERFACE_IID(IThumbsPicker, 0x69C02A21, 0x3821, 0x4730, 0xB2, 0x7A, 0xA7, 0xDE, 0x22, 0x4D, 0xE6, 0xED);
struct IThumbsPicker : public IUnknown {
  STDMETHOD(SetFileName)(LPCWSTR prefix) = 0;
  STDMETHOD(GetFileName)(LPWSTR* prefix) = 0;
  STDMETHOD(SetFormat)(LONG format) = 0;
  STDMETHOD(GetFormat)(LONG* format) = 0;
  STDMETHOD(SetNamingMode)(LONG mode) = 0;
  STDMETHOD(GetNamingMode)(LONG* mode) = 0;
  STDMETHOD(SetInterval)(REFERENCE_TIME interval) = 0;
  STDMETHOD(GetInterval)(REFERENCE_TIME* interval) = 0;
  STDMETHOD(SetCrop)(const CropMargins* margins) = 0;
  STDMETHOD(GetCrop)(CropMargins** margins) = 0;
  STDMETHOD(GetLastTime)(REFERENCE_TIME* time) = 0;
  // Answers with an HRESULT, so compare it with S_OK instead of testing it as a boolean.
  STDMETHOD(IsComplete)() = 0;
};

// {9A5E38F4-B2ED-4C42-BAC7-01524BA5C086}
DEFINE_GUID(CLSID_Direct3DVideoPicker, 0x9A5E38F4, 0xB2ED, 0x4C42, 0xBA, 0xC7, 0x01, 0x52, 0x4B, 0xA5, 0xC0, 0x86);
// {78C277B3-BE13-4BC6-B612-7E574E95A914}
DEFINE_GUID(CLSID_AudioPickerFilter, 0x78C277B3, 0xBE13, 0x4BC6, 0xB6, 0x12, 0x7E, 0x57, 0x4E, 0x95, 0xA9, 0x14);
// {DB361EFE-E2AF-4238-BBBD-6B415A00D7C3}
DEFINE_GUID(CLSID_AudioPickerProp, 0xDB361EFE, 0xE2AF, 0x4238, 0xBB, 0xBD, 0x6B, 0x41, 0x5A, 0x00, 0xD7, 0xC3);
// {1801CCD7-C87C-48F1-BFDD-122A0532D34F}
DEFINE_GUID(CLSID_ThumbnailsFilter, 0x1801CCD7, 0xC87C, 0x48F1, 0xBF, 0xDD, 0x12, 0x2A, 0x05, 0x32, 0xD3, 0x4F);
