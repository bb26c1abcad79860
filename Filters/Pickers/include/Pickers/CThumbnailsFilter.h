// Renderer that saves pictures of an RGB stream at regular stream times as JPEG, PNG or BMP files.
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CRenderedInputPin.h>

#include "PickerInterfaces.h"

class CThumbnailsFilter;

// Isn't a friend of the filter, so it reaches the filter through public members such as CheckType,
// Pick and FilterLock.
class CThumbnailsPin : public CRenderedInputPin {
 public:
  CThumbnailsPin(CThumbnailsFilter* filter, CCritSec* lock, HRESULT* phr);
  ~CThumbnailsPin() override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  // Opens the base class's protected flag to the filter: it tells whether the pin has already
  // reported completion to the graph.
  BOOL CompleteNotified() const { return m_bCompleteNotified; }

 private:
  CThumbnailsFilter* m_thumbnails;
};

class CThumbnailsFilter : public CBaseFilter, public IThumbsPicker {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CThumbnailsFilter(LPUNKNOWN outer, HRESULT* phr);
  ~CThumbnailsFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Pause() override;

  // IThumbsPicker
  STDMETHODIMP SetFileName(LPCWSTR prefix) override;
  STDMETHODIMP GetFileName(LPWSTR* prefix) override;
  STDMETHODIMP SetFormat(LONG format) override;
  STDMETHODIMP GetFormat(LONG* format) override;
  STDMETHODIMP SetNamingMode(LONG mode) override;
  STDMETHODIMP GetNamingMode(LONG* mode) override;
  STDMETHODIMP SetInterval(REFERENCE_TIME interval) override;
  STDMETHODIMP GetInterval(REFERENCE_TIME* interval) override;
  STDMETHODIMP SetCrop(const CropMargins* margins) override;
  STDMETHODIMP GetCrop(CropMargins** margins) override;
  STDMETHODIMP GetLastTime(REFERENCE_TIME* time) override;
  STDMETHODIMP IsComplete() override;

  HRESULT CheckType(const CMediaType* type);
  HRESULT Pick(IMediaSample* sample);
  // Hands out the filter's own lock, not a copy, so whoever uses it must not outlive the filter.
  CCritSec* FilterLock() { return &m_filterLock; }

 private:
  void WritePicture(IMediaSample* sample);

  CCritSec m_filterLock;
  CCritSec m_pictureLock;
  CThumbnailsPin* m_pin = nullptr;
  REFERENCE_TIME m_lastStop = 0;
  // In units of 100 ns, so one picture every 10 seconds is 100000000; starts at -1 until an
  // interval is given.
  REFERENCE_TIME m_interval = -1;
  REFERENCE_TIME m_nextPick = 0;
  // Starts null, so test it before reading margins.
  CropMargins* m_crop = nullptr;
  LONG m_format = 1;
  BOOL m_started = FALSE;
  WCHAR* m_prefix = nullptr;
  // GDI+ hands out this token at startup and needs the same value at shutdown, so it must be kept
  // while GDI+ is in use.
  ULONG_PTR m_gdiplusToken = 0;
  LONG m_namingMode = 0;
  LONG m_counter = 0;
};
