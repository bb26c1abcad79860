// A logger with a field mask and a type filter; derived loggers write the selected fields.
#pragma once

#include <Log/Log.h>

class CLogger : public CLog {
 public:
  CLogger();

  // Filters by type, writes (custom messages as their extra data alone) and forwards, under the lock.
  HRESULT Process(ILogMessage* message) override;
  // Writes the fields selected by the mask; nothing here.
  virtual HRESULT Write(ILogMessage* message);
  virtual HRESULT GetMask(LONG* mask);
  virtual HRESULT SetMask(LONG mask);
  virtual HRESULT GetTypeFilter(LONG* filter);
  virtual HRESULT SetTypeFilter(LONG filter);
  virtual HRESULT Log(ILogMessage* message);

 protected:
  void SafeWrite(ILogMessage* message);

  LONG m_mask;
  LONG m_typeFilter;
};

// ILogger of a logger class T (which derives from CLogger).
template <class T, class I>
class ILoggerImpl : public ILogImpl<T, I> {
 public:
  STDMETHOD(GetMask)(LONG* mask) override { return AsLogger()->GetMask(mask); }
  STDMETHOD(SetMask)(LONG mask) override { return AsLogger()->SetMask(mask); }
  STDMETHOD(GetTypeFilter)(LONG* filter) override { return AsLogger()->GetTypeFilter(filter); }
  STDMETHOD(SetTypeFilter)(LONG filter) override { return AsLogger()->SetTypeFilter(filter); }
  STDMETHOD(Log)(ILogMessage* message) override { return AsLogger()->Log(message); }

 private:
  CLogger* AsLogger() { return static_cast<CLogger*>(static_cast<T*>(this)); }
};
