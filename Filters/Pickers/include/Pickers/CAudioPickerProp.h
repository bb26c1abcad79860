// The audio picker's property page: an empty page that, while connected, takes the picker's audio
// through a callback of its own that does nothing with it.
#pragma once

#include <DirectShow/BaseClasses/CBasePropertyPage.h>

#include "CAudioCallbackWrapper.h"
#include "PickerInterfaces.h"

class CAudioPickerProp : public CBasePropertyPage {
 public:
  // Resources of the page in the filter library.
  static constexpr int kDialogId = 105;
  static constexpr int kTitleId = 101;

  // The callback the page installs in the picker while connected.
  class CPropPageCallback : public CAudioCallbackWrapper {
   public:
    explicit CPropPageCallback(CAudioPickerProp* page) : m_page(page) {}
    // Passes a flush notice on to the page.
    virtual HRESULT OnFlushNotice() { return m_page ? m_page->OnFlushNotice() : S_OK; }
    // The page is going away.
    void Detach() { m_page = nullptr; }

   private:
    CAudioPickerProp* m_page;
  };

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CAudioPickerProp(LPUNKNOWN outer, HRESULT* phr);
  ~CAudioPickerProp() override;

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnApplyChanges() override { return S_OK; }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  // A flush notice from the callback: nothing to do.
  HRESULT OnFlushNotice() { return S_OK; }

 private:
  HWND m_dialog = nullptr;
  IAudioPicker* m_picker = nullptr;          // counted, while connected
  CPropPageCallback* m_pageCallback = nullptr;
  IAudioPickerCallback* m_callback = nullptr;  // counted: the page callback's face
};
