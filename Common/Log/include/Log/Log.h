// Base of the loggers: enabled flag, the next logger and the lock.
#pragma once

#include <Log/LogCallbackImpl.h>
#include <Win32/Synch.h>

class CLogImpl {};

class CLog : public CLogImpl, public CLogCallbackImpl {
 public:
  CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;
  ~CLog() override;

  // Forwards the message to the next logger when enabled.
  HRESULT Process(ILogMessage* message) override;
  // E_INVALIDARG for a face of this logger; null clears.
  virtual HRESULT SetNextLog(ILogCallback* next);
  virtual HRESULT GetEnabled(VARIANT_BOOL* enabled);
  virtual HRESULT SetEnabled(VARIANT_BOOL enabled);

 protected:
  // Hands the message to the next logger; called with the lock held.
  void Forward(ILogMessage* message);

  ILogCallback* m_nextLog;
  LONG m_enabled;
  CRITICAL_SECTION m_lock;
  // Set while this logger processes a message, so that a loop of loggers ends instead of recursing.
  LONG m_processing;
};

// ILog of a logger class T (which derives from CLog).
template <class T, class I>
class ILogImpl : public I {
 public:
  STDMETHOD(SetNextLog)(ILogCallback* next) override { return AsLog()->SetNextLog(next); }
  STDMETHOD(GetEnabled)(VARIANT_BOOL* enabled) override { return AsLog()->GetEnabled(enabled); }
  STDMETHOD(SetEnabled)(VARIANT_BOOL enabled) override { return AsLog()->SetEnabled(enabled); }

 private:
  CLog* AsLog() { return static_cast<CLog*>(static_cast<T*>(this)); }
};
