// A log message: a bag of named fields with typed readers for the standard ones.
#pragma once

#include <Log/IOptions.h>

// {4D540928-5A68-4F03-B885-844D2D1871C8}
MC_INTERFACE_IID(ILogMessage, 0x4D540928, 0x5A68, 0x4F03, 0xB8, 0x85, 0x84, 0x4D, 0x2D, 0x18, 0x71, 0xC8);
struct ILogMessage : public IUnknown {
  STDMETHOD(GetMessageText)(BSTR* text) = 0;
  STDMETHOD(GetType)(LONG* type) = 0;
  STDMETHOD(GetHResult)(LONG* hr) = 0;
  STDMETHOD(GetTarget)(BSTR* target) = 0;
  STDMETHOD(GetSource)(BSTR* source) = 0;
  STDMETHOD(GetInformation)(BSTR* information) = 0;
  STDMETHOD(GetLine)(LONG* line) = 0;
  // The UTC time at which the message's fields were created.
  STDMETHOD(GetDateTime)(FILETIME* time) = 0;
  // New bags holding copies of the standard fields, respectively of the extra data.
  STDMETHOD(GetFields)(IOptions** fields) = 0;
  STDMETHOD(GetData)(IOptions** data) = 0;
};

// A custom message carries only the extra data its creator puts in; set the flag before first use.
// {99AC054F-FE9E-4C1B-96AF-222E7696D64A}
MC_INTERFACE_IID(ILogCustomMessage, 0x99AC054F, 0xFE9E, 0x4C1B, 0x96, 0xAF, 0x22, 0x2E, 0x76, 0x96, 0xD6, 0x4A);
struct ILogCustomMessage : public IUnknown {
  STDMETHOD(GetCustom)(VARIANT_BOOL* custom) = 0;
  STDMETHOD(SetCustom)(VARIANT_BOOL custom) = 0;
};
