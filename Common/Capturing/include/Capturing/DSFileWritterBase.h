// Holder of a filter that writes a file named through IFileSinkFilter.
#pragma once

#include <Capturing/DSFilterBase.h>

class DSFileWritterBase : public DSFilterBase {
 public:
  explicit DSFileWritterBase(REFCLSID clsid) : DSFilterBase(clsid) {}
  DSFileWritterBase(IBaseFilter* filter, bool owner) : DSFilterBase(filter, owner) {}

  // Deletes an existing file of that name and hands the name to the filter's IFileSinkFilter.
  HRESULT SetFileName(LPCWSTR path);
};
