// Settings page of the system video compressors: quality (0 to 100) and the key-frame interval, edited
// through the compressor's IAMVideoCompression.
#pragma once

#include <DirectShow/BaseClasses/CBasePropertyPage.h>

class CVideoCompressorPage : public CBasePropertyPage {
 public:
  static constexpr int kDialogId = 300;
  static constexpr int kTitleId = 301;
  static constexpr int kQualityEdit = 1002;
  static constexpr int kKeyFrameEdit = 1004;

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit CVideoCompressorPage(LPUNKNOWN pUnk);
  ~CVideoCompressorPage() override;

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  // Shows the compressor's values, its defaults where it has none of its own.
  HRESULT OnActivate() override;
  // Hands the edited values to the compressor; text that is no number leaves that value.
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  IAMVideoCompression* m_compression = nullptr;
  bool m_keyFrames = false;  // the compressor sets key frames
  bool m_filling = false;    // the page fills its edits; no change of the user
};
