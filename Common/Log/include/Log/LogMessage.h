// A log message: an option bag whose built-in options are the nine standard fields.
#pragma once

#include <Com/Atl.h>
#include <Log/ILogMessage.h>
#include <Log/IOptionsImpl.h>

class CLogMessage : public ILogMessage,
                    public ILogCustomMessage,
                    public IOptionsImpl,
                    public CComObjectRootEx<CComSingleThreadModel> {
 public:
  CLogMessage();

  BEGIN_COM_MAP(CLogMessage)
    COM_INTERFACE_ENTRY(ILogMessage)
    COM_INTERFACE_ENTRY(ILogCustomMessage)
    COM_INTERFACE_ENTRY(IOptions)
    COM_INTERFACE_ENTRY(IStringConverter)
  END_COM_MAP()

  // "Message", "Line", "Type", "HRESULT", "Target", "Source", "Information", "Date", "Time";
  // none for a custom message.
  void Populate() override;

  STDMETHOD(GetMessageText)(BSTR* text) override;
  STDMETHOD(GetType)(LONG* type) override;
  STDMETHOD(GetHResult)(LONG* hr) override;
  STDMETHOD(GetTarget)(BSTR* target) override;
  STDMETHOD(GetSource)(BSTR* source) override;
  STDMETHOD(GetInformation)(BSTR* information) override;
  STDMETHOD(GetLine)(LONG* line) override;
  STDMETHOD(GetDateTime)(FILETIME* time) override;
  STDMETHOD(GetFields)(IOptions** fields) override;
  STDMETHOD(GetData)(IOptions** data) override;

  STDMETHOD(GetCustom)(VARIANT_BOOL* custom) override;
  STDMETHOD(SetCustom)(VARIANT_BOOL custom) override;

 private:
  // The named field read as a leading signed decimal integer; 0 when missing or empty.
  HRESULT GetNumber(LPCWSTR name, LONG* value);

  LONG m_custom;
};
