/*
 * Shows one sample record as a child dialog and reports clicks on its button to the owner.
 * Creation subclasses the template's controls, then fills them from the record and lays them out;
 * SetRecord later repeats those last two steps. The picture is drawn on request by the sample
 * library, with a placeholder bitmap from the resources when the library does not deliver. The
 * record and the library object are borrowed pointers that the tile does not free.
 */
#include "CSample.h"

#include <Com/Com.h>
#include <SkinControls/SkinPaint.h>

#include <cstring>

#include "BrowserMessages.h"
#include "CMCSamples.h"

BEGIN_MESSAGE_MAP(CSample, CDialog)
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_DRAWITEM()
  ON_BN_CLICKED(CSample::IDC_INSTALL, &CSample::OnInstall)
END_MESSAGE_MAP()

CSample::CSample(SAMPLE_INFO* record, CMCSamples* samples)
    : CBaseControl<CDialog>(0xFF6E6E6E, 0xFFFFFFFF), m_pRecord(record), m_pSamples(samples) {}

CSample::~CSample() = default;

BOOL CSample::Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

BOOL CSample::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect picture;
  GetDlgItem(IDC_PICTURE)->GetWindowRect(&picture);
  // Taken before the first layout, which moves the picture but keeps this width.
  m_nPictureWidth = picture.Width();
  m_lblTitle.SubclassDlgItem(IDC_TITLE, this);
  m_lblDescription.SubclassDlgItem(IDC_DESCRIPTION, this);
  m_lblVersion.SubclassDlgItem(IDC_VERSION, this);
  m_lblType.SubclassDlgItem(IDC_TYPE, this);
  m_btnInstall.SubclassDlgItem(IDC_INSTALL, this);
  OnBackColorChanged();
  // Sizes that arrive before this point are ignored by OnSize; if InitControls returns FALSE, they
  // stay ignored and the tile is left unfilled.
  if (!m_bInitialized && InitControls()) {
    m_bInitialized = TRUE;
    UpdateFromRecord();
    RecalcLayout();
  }
  return TRUE;
}

BOOL CSample::InitControls() {
  m_lblTitle.SetFontSize(12.0f);
  m_lblTitle.SetFontStyle(Gdiplus::FontStyleBold);
  m_lblTitle.SetAlignment(CLabel::AlignNear, CLabel::AlignCenter);
  m_lblType.SetAlignment(CLabel::AlignNear, CLabel::AlignCenter);
  m_lblVersion.SetFontStyle(Gdiplus::FontStyleItalic);
  m_lblVersion.SetAlignment(CLabel::AlignCenter, CLabel::AlignCenter);
  LoadPlaceholder();
  return TRUE;
}

void CSample::LoadPlaceholder() {
  m_pPlaceholder.reset();
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDB_PLACEHOLDER), L"BIN");
  if (!found) return;
  HGLOBAL data = ::LoadResource(nullptr, found);
  const DWORD size = ::SizeofResource(nullptr, found);
  const void* bytes = data ? ::LockResource(data) : nullptr;
  if (!bytes || size == 0) return;
  // CreateStreamOnHGlobal needs movable global memory, which the locked resource is not, so the
  // bytes are copied.
  HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!copy) return;
  std::memcpy(::GlobalLock(copy), bytes, size);
  ::GlobalUnlock(copy);
  IStream* stream = nullptr;
  // TRUE hands the copy to the stream, which frees it on its last release; only the failure branch
  // frees it by hand.
  if (FAILED(::CreateStreamOnHGlobal(copy, TRUE, &stream))) {
    ::GlobalFree(copy);
    return;
  }
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
  stream->Release();
  // FromStream can return an object even when decoding failed, so the status is checked too.
  if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok) m_pPlaceholder = std::move(bitmap);
}

void CSample::FreeResources() { m_pPlaceholder.reset(); }

void CSample::SetRecord(SAMPLE_INFO* record) {
  m_pRecord = record;
  if (::IsWindow(m_hWnd) && UpdateFromRecord()) RecalcLayout();
}

BOOL CSample::UpdateFromRecord() {
  m_lblTitle.SetWindowText(L"");
  m_lblDescription.SetWindowText(L"");
  m_lblVersion.SetWindowText(L"");
  m_lblType.SetWindowText(L"");
  m_btnInstall.SetWindowText(L"Install");
  if (m_pRecord) {
    m_lblTitle.SetWindowText(m_pRecord->szName);
    if (m_pRecord->pszDescription) m_lblDescription.SetWindowText(m_pRecord->pszDescription);
    CString text;
    if (m_pRecord->szVersion[0]) {
      text.Format(L"Version: %s", m_pRecord->szVersion);
      m_lblVersion.SetWindowText(text);
    }
    if (m_pRecord->szType[0]) {
      text.Format(L"Type: \"%s\"", m_pRecord->szType);
      m_lblType.SetWindowText(text);
    }
  }
  if (m_pRecord && m_pSamples) {
    if (m_pSamples->CanInstallSample(m_pRecord) != S_OK) {
      if (m_pRecord->szLink[0]) m_btnInstall.SetWindowText(L"Browse");
      else m_btnInstall.EnableWindow(FALSE);
    }
  } else {
    m_btnInstall.EnableWindow(FALSE);
  }
  if (CWnd* picture = GetDlgItem(IDC_PICTURE)) picture->Invalidate(FALSE);
  return TRUE;
}

// With W=400, H=130, P=120, Bw=80 and Bh=24, the title runs from x=124 to 312 and the button
// starts at 316, leaving 4 pixels between them. The description spans y=30 to 74 and the button
// begins at y=102.
void CSample::RecalcLayout() {
  CRect client, button;
  GetClientRect(&client);
  m_btnInstall.GetWindowRect(&button);
  const int W = client.Width(), H = client.Height(), P = m_nPictureWidth, Bw = button.Width(), Bh = button.Height();
  GetDlgItem(IDC_PICTURE)->MoveWindow(2, 2, P, H - 4);
  m_lblTitle.MoveWindow(P + 4, 4, W - Bw - P - 12, Bh - 2);
  m_lblVersion.MoveWindow(W - Bw - 4, 4, Bw - 4, Bh - 4);
  m_btnInstall.MoveWindow(W - Bw - 4, H - Bh - 4, Bw, Bh);
  m_lblType.MoveWindow(P + 4, H - Bh - 4, W - Bw - P - 12, Bh - 4);
  m_lblDescription.MoveWindow(P + 4, Bh + 6, W - P - 6, H - 3 * Bh - 14);
}

void CSample::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_bInitialized && type != SIZE_MINIMIZED) RecalcLayout();
}

BOOL CSample::OnBackColorChanged() {
  for (CLabel* label : {&m_lblTitle, &m_lblDescription, &m_lblVersion, &m_lblType}) label->SetBackColor(m_crBack);
  return FALSE;
}

BOOL CSample::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  skin::Fill(dc->m_hDC, client, skin::ToColorRef(m_crBack));
  return TRUE;
}

void CSample::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  if (id != IDC_PICTURE) {
    CDialog::OnDrawItem(id, item);
    return;
  }
  // The library gets the window, not item->hDC. Any result but S_OK falls through to the
  // placeholder, and with neither the picture stays undrawn.
  if (m_pRecord && m_pSamples && m_pSamples->DisplaySampleImage(m_pRecord, item->hwndItem) == S_OK) return;
  if (!m_pPlaceholder) return;
  RECT r;
  ::GetClientRect(item->hwndItem, &r);
  Gdiplus::Graphics g(item->hDC);
  g.DrawImage(m_pPlaceholder.get(), Gdiplus::Rect(0, 0, r.right, r.bottom));
}

// Sends the record's own address, so the record must outlive the handling. Install and Browse send
// the same message.
void CSample::OnInstall() {
  if (m_pRecord) NotifyOwner(WM_INSTALL_SAMPLE, reinterpret_cast<LPARAM>(m_pRecord));
}
