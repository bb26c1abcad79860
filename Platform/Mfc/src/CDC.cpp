/*
 * Wraps GDI device contexts in objects and finds the object for a handle through one map. Attach
 * enters an owned DC there and Detach takes it out; FromHandle can also supply temporary wrappers,
 * which DeleteTempMap clears. Drawing goes to m_hDC, while text measuring and font scaling read
 * m_hAttribDC. Selecting a pen, brush, font or bitmap returns a wrapper for the previous one, so
 * the caller can put it back.
 */
#include <Mfc/CDC.h>
#include <Mfc/CWnd.h>

#include "HandleMap.h"

#include <Controls/CommCtrl.h>
#include <User/WinUser.h>

#include <cstdlib>

#include <Win32/StringApi.h>

namespace {

HandleMap<CDC, HDC>& Map() {
  // Temporary wrappers do not own their DC: the second function clears the handles so that ~CDC
  // does not delete a DC that belongs to someone else. The map itself is never freed, so objects
  // destroyed at program exit can still reach it.
  static auto* map = new HandleMap<CDC, HDC>(
      [](HDC dc) {
        CDC* o = new CDC;
        o->m_hDC = o->m_hAttribDC = dc;
        return o;
      },
      [](CDC* o) { o->m_hDC = o->m_hAttribDC = nullptr; });
  return *map;
}

}  // namespace

CDC::~CDC() {
  // Deletes whatever is still attached, so a class holding a DC from GetDC must detach it first.
  if (m_hDC) DeleteDC();
}

HDC CDC::GetSafeHdc() const {
  // The volatile copy keeps the compiler from assuming that this is non-null and dropping the
  // test.
  const CDC* volatile self = this;
  return self ? self->m_hDC : nullptr;
}

CDC* PASCAL CDC::FromHandle(HDC dc) { return Map().FromHandle(dc); }

void PASCAL CDC::DeleteTempMap() { Map().DeleteTemps(); }

BOOL CDC::Attach(HDC dc) {
  // Lets the creating calls pass a failed GDI result straight in and return FALSE.
  if (!dc) return FALSE;
  ASSERT(m_hDC == nullptr);
  m_hDC = m_hAttribDC = dc;
  Map().SetPermanent(dc, this);
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  if (dc) Map().RemovePermanent(dc, this);
  m_hDC = m_hAttribDC = nullptr;
  return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // Detach runs first, so the map has forgotten the handle before GDI can reuse its value.
  return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::GetViewportOrg() const {
  POINT p{0, 0};
  ::GetViewportOrgEx(m_hDC, &p);
  return p;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT old{0, 0};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
  return old;
}

CPoint CDC::SetWindowOrg(int x, int y) {
  POINT old{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::GetWindowOrg() const {
  POINT p{0, 0};
  ::GetWindowOrgEx(m_hDC, &p);
  return p;
}

CPen* CDC::SelectObject(CPen* pen) { return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen->GetSafeHandle()))); }

CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->GetSafeHandle())));
}

CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->GetSafeHandle())));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->GetSafeHandle())));
}

// Sets the clip region; null removes clipping. The result is the region's complexity, not a
// previous object.
int CDC::SelectObject(CRgn* region) {
  return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr);
}

CGdiObject* CDC::SelectObject(CGdiObject* object) {
  HGDIOBJ handle = object->GetSafeHandle();
  // Regions are copied into the clip, so there is no previous object to return.
  if (handle && ::GetObjectType(handle) == OBJ_REGION) {
    ::SelectClipRgn(m_hDC, static_cast<HRGN>(handle));
    return nullptr;
  }
  return CGdiObject::FromHandle(::SelectObject(m_hDC, handle));
}

CGdiObject* CDC::SelectStockObject(int index) {
  HGDIOBJ stock = ::GetStockObject(index);
  if (!stock) return nullptr;
  return CGdiObject::FromHandle(::SelectObject(m_hDC, stock));
}

CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const {
  return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}
CFont* CDC::GetCurrentFont() const {
  return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CBitmap* CDC::GetCurrentBitmap() const {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

// Fills by drawing no text with an opaque background, which needs no brush. The DC's background
// colour stays set to color afterwards.
void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  CRect r(rect);
  // Accepts swapped edges, which Draw3dRect relies on for its negative widths and heights.
  r.NormalizeRect();
  ::SetBkColor(m_hDC, color);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  CRect r(x, y, x + cx, y + cy);
  FillSolidRect(&r, color);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  // With x = 0 and cx = 10 this spans 10 to 9, normalized to the column from 9 to 10, just inside
  // the right edge. The top line stops one pixel short, leaving that corner to bottomRight.
  FillSolidRect(x + cx, y, -1, cy, bottomRight);
  FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

BOOL CDC::DrawEdge(LPRECT rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }

BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

CPoint CDC::MoveTo(int x, int y) {
  POINT old{0, 0};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

CSize CDC::GetTextExtent(LPCTSTR text, int count) const {
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(m_hAttribDC, text, count, &size);
  return size;
}

BOOL CFont::CreatePointFont(int pointSize, LPCTSTR face, CDC* dc) {
  LOGFONT font{};
  font.lfCharSet = DEFAULT_CHARSET;
  // Tenths of a point at this stage, not logical units; CreatePointFontIndirect converts them.
  font.lfHeight = pointSize;
  lstrcpynW(font.lfFaceName, face ? face : L"", LF_FACESIZE);
  return CreatePointFontIndirect(&font, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* font, CDC* dc) {
  HDC hdc = dc ? dc->m_hAttribDC : ::GetDC(nullptr);
  LOGFONT scaled = *font;
  int dpi = ::GetDeviceCaps(hdc, LOGPIXELSY);
  if (dpi <= 0) dpi = 96;
  // 720 is 72 points per inch times ten, and 360 rounds to nearest. At 96 dpi, 100 (10 points)
  // gives 9960 / 720 = 13, stored as -13: a negative height asks for character height without
  // internal leading.
  scaled.lfHeight = -std::abs((dpi * font->lfHeight + 360) / 720);
  if (!dc) ::ReleaseDC(nullptr, hdc);
  return CreateFontIndirect(&scaled);
}

// dc must not be null. A fresh memory DC holds a monochrome bitmap and yields a monochrome result,
// so pass a window or screen DC for colour.
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height));
}
