// Interfaces and class ids used by the COM tests and their test server.
#pragma once

#include <Com/Com.h>

// {6E1A2F40-3C55-4B8E-9D21-7A0B5C3E1F01}
MC_INTERFACE_IID(ITestCounter, 0x6E1A2F40, 0x3C55, 0x4B8E, 0x9D, 0x21, 0x7A, 0x0B, 0x5C, 0x3E, 0x1F, 0x01);
struct ITestCounter : public IUnknown {
  STDMETHOD(Increment)(LONG* value) = 0;
};

// {6E1A2F40-3C55-4B8E-9D21-7A0B5C3E1F02}
MC_INTERFACE_IID(ITestName, 0x6E1A2F40, 0x3C55, 0x4B8E, 0x9D, 0x21, 0x7A, 0x0B, 0x5C, 0x3E, 0x1F, 0x02);
struct ITestName : public IUnknown {
  STDMETHOD(GetName)(BSTR* name) = 0;
};

// {6E1A2F40-3C55-4B8E-9D21-7A0B5C3E1F03}
MC_INTERFACE_IID(ITestNameEx, 0x6E1A2F40, 0x3C55, 0x4B8E, 0x9D, 0x21, 0x7A, 0x0B, 0x5C, 0x3E, 0x1F, 0x03);
struct ITestNameEx : public ITestName {
  STDMETHOD(SetName)(BSTR name) = 0;
};

// The class served by the test server library.
// {6E1A2F40-3C55-4B8E-9D21-7A0B5C3E1F10}
DEFINE_GUID(CLSID_McTestCounter, 0x6E1A2F40, 0x3C55, 0x4B8E, 0x9D, 0x21, 0x7A, 0x0B, 0x5C, 0x3E, 0x1F, 0x10);
