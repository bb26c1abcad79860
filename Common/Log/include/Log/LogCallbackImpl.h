// The face through which forwarded messages enter a logger.
#pragma once

#include <Log/ILogger.h>

class CLogCallbackImpl {
 public:
  virtual ~CLogCallbackImpl();
  // Processes the message in the owning logger; always S_OK.
  virtual HRESULT OnLog(ILogMessage* message);

 protected:
  virtual HRESULT Process(ILogMessage* message) = 0;
};

// ILogCallback of a logger class T (which derives from CLogCallbackImpl).
template <class T>
class ILogCallbackImpl : public ILogCallback {
 public:
  STDMETHOD(OnLog)(ILogMessage* message) override {
    return static_cast<CLogCallbackImpl*>(static_cast<T*>(this))->OnLog(message);
  }
};
