// Holder of one DirectShow filter: creates it by CLSID, by a CLSID string or by a moniker display
// name, or adopts an existing one; finds its pins and shows its property pages.
#pragma once

#include <Capturing/DSObjectBase.h>

class DSFilterBase : public virtual DSObjectBase {
 public:
  // Creates the filter in process; a class that cannot be created leaves the filter null.
  explicit DSFilterBase(REFCLSID clsid);
  // A CLSID string ("{...}") creates by class, falling back to the text as a moniker display name;
  // any other text is bound as a display name. The string of GUID_NULL creates nothing.
  explicit DSFilterBase(LPCWSTR text);
  // Adopts filter without adding a reference; owner: release it when this holder is destroyed.
  DSFilterBase(IBaseFilter* filter, bool owner);
  ~DSFilterBase() override;

  // Releases the held filter when this holder owns it, and forgets it.
  void Free() override;
  HRESULT QueryInterface(REFIID riid, void** ppv) override;

  IBaseFilter* GetFilter() const { return m_filter; }
  // The index-th pin (from 0) of the direction, with a reference; null when there are fewer.
  IPin* GetPin(int index, PIN_DIRECTION direction);
  bool HasPropertyPages();
  // Shows the filter's pages in a modal property frame owned by the window.
  HRESULT ShowPropertyPages(HWND owner);
  // Binds the moniker display name to a filter; -1 when the binding gave no filter.
  HRESULT BindDisplayName(LPCWSTR name);

 protected:
  DSFilterBase();
  void Create(REFCLSID clsid);

  IBaseFilter* m_filter;
};
