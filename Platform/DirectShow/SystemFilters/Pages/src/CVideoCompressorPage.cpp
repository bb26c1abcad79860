/*
 * Lets the user edit a compressor's quality and key-frame interval through its IAMVideoCompression
 * interface. Connecting takes the interface and asks whether key frames can be set; activating
 * fills the two edits from the current values or the defaults. An edit by the user marks the page
 * dirty, and applying writes the edits back. The interface pointer is held from connect to
 * disconnect, so activating or applying without it returns E_UNEXPECTED.
 */
#include "CVideoCompressorPage.h"

#include <Controls/CommCtrl.h>
#include <User/WinDialogs.h>

#include <algorithm>
#include <cmath>
#include <new>

CUnknown* WINAPI CVideoCompressorPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* page = new (std::nothrow) CVideoCompressorPage(pUnk);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CVideoCompressorPage::CVideoCompressorPage(LPUNKNOWN pUnk)
    : CBasePropertyPage(L"Video compressor settings", pUnk, kDialogId, kTitleId) {}

CVideoCompressorPage::~CVideoCompressorPage() { SafeRelease(m_compression); }

HRESULT CVideoCompressorPage::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  // A repeated connect drops the earlier object first, so its reference is not lost when the
  // pointer is overwritten.
  SafeRelease(m_compression);
  if (FAILED(pUnknown->QueryInterface(IID_IAMVideoCompression, reinterpret_cast<void**>(&m_compression))) ||
      !m_compression)
    return E_NOINTERFACE;
  LONG capabilities = 0;
  m_compression->GetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &capabilities);
  m_keyFrames = (capabilities & CompressionCaps_CanKeyFrame) != 0;
  return S_OK;
}

HRESULT CVideoCompressorPage::OnDisconnect() {
  SafeRelease(m_compression);
  return S_OK;
}

HRESULT CVideoCompressorPage::OnActivate() {
  if (!m_compression) return E_UNEXPECTED;
  LONG defaultKeyFrames = 0;
  double defaultQuality = 0;
  m_compression->GetInfo(nullptr, nullptr, nullptr, nullptr, &defaultKeyFrames, nullptr, &defaultQuality, nullptr);
  double quality = -1;
  // A negative value means the compressor has no setting of its own, so the default is shown, as
  // it is when the getter fails.
  if (FAILED(m_compression->get_Quality(&quality)) || quality < 0) quality = defaultQuality;
  LONG keyFrames = -1;
  if (!m_keyFrames || FAILED(m_compression->get_KeyFrameRate(&keyFrames)) || keyFrames < 0) keyFrames = defaultKeyFrames;
  // Setting an edit's text sends EN_CHANGE to the page before the call returns; without the flag,
  // opening the page would already mark it dirty.
  m_filling = true;
  // Quality runs from 0.0 to 1.0 and is shown as a percentage. Rounding matters: 0.29 * 100 lands
  // just under 29 and truncation would show 28.
  SetDlgItemInt(m_hwnd, kQualityEdit, static_cast<UINT>(std::lround(quality * 100)), FALSE);
  SetDlgItemInt(m_hwnd, kKeyFrameEdit, static_cast<UINT>(keyFrames), FALSE);
  m_filling = false;
  EnableWindow(GetDlgItem(m_hwnd, kKeyFrameEdit), m_keyFrames ? TRUE : FALSE);
  return S_OK;
}

HRESULT CVideoCompressorPage::OnApplyChanges() {
  if (!m_compression || !m_hwnd) return E_UNEXPECTED;
  BOOL read = FALSE;
  const UINT quality = GetDlgItemInt(m_hwnd, kQualityEdit, &read, FALSE);
  HRESULT hr = S_OK;
  // Entries above 100 are capped, so 150 is applied as 1.0.
  if (read) hr = m_compression->put_Quality(std::min<UINT>(quality, 100) / 100.0);
  if (SUCCEEDED(hr) && m_keyFrames) {
    const UINT keyFrames = GetDlgItemInt(m_hwnd, kKeyFrameEdit, &read, FALSE);
    // The cap keeps a large unsigned entry from turning negative in the cast to LONG, which would
    // read as a request for the default.
    if (read) hr = m_compression->put_KeyFrameRate(static_cast<LONG>(std::min<UINT>(keyFrames, 0x7FFFFFFF)));
  }
  return hr;
}

INT_PTR CVideoCompressorPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && !m_filling &&
      (LOWORD(wParam) == kQualityEdit || LOWORD(wParam) == kKeyFrameEdit)) {
    SetDirty();
    return TRUE;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
