// Base of filters with any number of input and output pins: the pins hand every connection step,
// sample and stream event to one table of hooks here.
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <DirectShow/ObjIdl.h>

#include <vector>

#include "CMixerInputPin.h"
#include "CMixerOutputPin.h"

// Owns the pins and supplies the hooks they call. A derived class must create its pins and process
// samples; the remaining hooks have defaults that mostly accept the step. The hooks get the pin as
// an argument, so one override can treat several pins differently by their Id.
class CMultiInOutFilterBase : public CBaseFilter, public ISpecifyPropertyPages {
 public:
  CMultiInOutFilterBase(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr);
  ~CMultiInOutFilterBase() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // Hooks.
  virtual HRESULT CreateInputPins() = 0;
  virtual HRESULT CreateOutputPins() = 0;
  virtual HRESULT ProcessSample(CMixerInputPin* pin, IMediaSample* sample) = 0;
  virtual HRESULT OnPinsCreated() { return S_OK; }
  // Factory for the pin objects. Override it to use a pin class of one's own, as
  // CBaseEncoderFilter does to attach an encoder to its input.
  virtual CMixerInputPin* CreateInputPin(LPCWSTR name, int id, HRESULT* phr);
  virtual CMixerOutputPin* CreateOutputPin(LPCWSTR name, int id, HRESULT* phr);
  virtual HRESULT EndOfAllStreams();
  virtual HRESULT BeginFlushOutputs();
  virtual HRESULT EndFlushOutputs();
  virtual HRESULT NewSegmentOutputs(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  virtual CMixerInputPin* GetSeekingPin();
  virtual HRESULT GetSeekingPassThru(LPUNKNOWN outer, IUnknown** passThru);
  virtual HRESULT OnTypeChecked() { return S_OK; }
  // By default any type is accepted, so a filter that can handle only some formats has to override
  // this.
  virtual HRESULT CheckInputType(CMixerInputPin*, const CMediaType*) { return S_OK; }
  virtual HRESULT SetInputType(CMixerInputPin*, const CMediaType*) { return S_OK; }
  virtual HRESULT CheckInputConnect(CMixerInputPin*, IPin*) { return S_OK; }
  virtual HRESULT BreakInputConnect(CMixerInputPin*) { return S_OK; }
  virtual HRESULT CompleteInputConnect(CMixerInputPin*, IPin*) { return S_OK; }
  virtual HRESULT ActivateInput(CMixerInputPin*) { return S_OK; }
  virtual HRESULT DeactivateInput(CMixerInputPin*) { return S_OK; }
  virtual int CountConnectedInputs(int* count);
  virtual HRESULT InputEndOfStream(CMixerInputPin* pin);
  // A flush on any single input flushes the outputs. A filter whose inputs are independent streams
  // must override this and InputEndFlush together, or a flush of one input also discards data that
  // came from the others.
  virtual HRESULT InputBeginFlush(CMixerInputPin*) { return BeginFlushOutputs(); }
  virtual HRESULT InputEndFlush(CMixerInputPin*) { return EndFlushOutputs(); }
  // Each input's segment is forwarded as it arrives, so with several inputs the outputs get one
  // segment per input unless this is overridden.
  virtual HRESULT InputNewSegment(CMixerInputPin*, REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return NewSegmentOutputs(start, stop, rate);
  }
  virtual int CountConnectedOutputs(int* count);
  virtual HRESULT CheckOutputType(CMixerOutputPin*, const CMediaType*) { return S_OK; }
  virtual HRESULT CheckOutputConnect(CMixerOutputPin*, IPin*) { return S_OK; }
  virtual HRESULT BreakOutputConnect(CMixerOutputPin*) { return S_OK; }
  virtual HRESULT CompleteOutputConnect(CMixerOutputPin*, IPin*) { return S_OK; }
  virtual HRESULT ActivateOutput(CMixerOutputPin*) { return S_OK; }
  virtual HRESULT DeactivateOutput(CMixerOutputPin*) { return S_OK; }
  virtual HRESULT SetOutputType(CMixerOutputPin*, const CMediaType*) { return S_OK; }
  // Success with an untouched type: a filter with outputs has to fill in the type and end the list
  // of positions itself.
  virtual HRESULT GetOutputType(CMixerOutputPin*, int, CMediaType*) { return S_OK; }
  // The default leaves the allocator without properties, so a filter with outputs needs its own
  // version that sets buffer count and size.
  virtual HRESULT DecideOutputBuffer(CMixerOutputPin*, IMemAllocator*, ALLOCATOR_PROPERTIES*) { return S_OK; }
  virtual HRESULT OnStartStreaming() { return S_OK; }
  virtual HRESULT OnStopStreaming() { return S_OK; }
  // S_FALSE marks the message as not handled here.
  virtual HRESULT OnQualityNotify(Quality) { return S_FALSE; }
  // Single point through which a derived filter can intercept or redirect a sample on its way to a
  // pin.
  virtual HRESULT DeliverToOutput(CMixerOutputPin* pin, IMediaSample* sample) { return pin->Deliver(sample); }
  virtual BOOL HasPropertyPages();
  virtual HRESULT GetFilterPages(CLSID** pages, ULONG* count);

  // Adds a pin; without a name it is called "Input %d" / "Output %d" after the current count.
  CMixerInputPin* AddInputPin(LPCWSTR name, int id, HRESULT* phr);
  CMixerOutputPin* AddOutputPin(LPCWSTR name, int id, HRESULT* phr);
  CMixerOutputPin* AddOutputPin(LPCWSTR name, HRESULT* phr);

  int InputPinCount() const { return static_cast<int>(m_inputs.size()); }
  int OutputPinCount() const { return static_cast<int>(m_outputs.size()); }
  // There is no range check, and a negative index turns into a huge size_t. Callers must stay
  // within 0 and InputPinCount() - 1; the same goes for OutputPin.
  CMixerInputPin* InputPin(int i) const { return m_inputs[static_cast<size_t>(i)]; }
  CMixerOutputPin* OutputPin(int i) const { return m_outputs[static_cast<size_t>(i)]; }
  // False while paused, although samples can already flow in that state. Test State() against
  // State_Stopped to cover both.
  BOOL IsRunning() const { return m_State == State_Running; }
  BOOL IsPaused() const { return m_State == State_Paused; }
  FILTER_STATE State() const { return m_State; }
  // This lock and the processing lock are separate objects, so holding one does not keep out code
  // that takes the other.
  CCritSec* FilterLock() { return &m_filterLock; }
  CCritSec* ProcessingLock() { return &m_processingLock; }

 protected:
  HRESULT EnsurePins();
  // Releases the seeking pass-through (it holds the seeking pin) and deletes every pin.
  void DeletePins();

  BOOL m_pinsCreated = FALSE;
  BOOL m_endedWithoutInputs = FALSE;
  BOOL m_outputsFlushing = FALSE;
  // Has to be released before the pins are deleted, because it holds on to the seeking pin.
  IUnknown* m_seekingPassThru = nullptr;
  // Plain pointers without a reference each; DeletePins ends their lifetime, so pointers taken
  // from here must not be used after it.
  std::vector<CMixerInputPin*> m_inputs;
  std::vector<CMixerOutputPin*> m_outputs;
  CCritSec m_processingLock;
  CCritSec m_filterLock;
  CMixerInputPin* m_seekingPin = nullptr;
};
