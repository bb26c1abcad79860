// The appearance and notification base of the painted controls: ARGB colours, a GDI+ font, and a
// CCallbackWnd part that notifies the owner or, without one, the control's parent window.
// CBaseControl<T> is always placed after the window class T; TBaseControl<T> joins the two.
#pragma once

#include <GdiPlus/GdiPlus.h>
#include <Mfc/AfxWin.h>
#include <SkinControls/CCallbackWnd.h>

#include <cwchar>
#include <cwctype>
#include <memory>

namespace skin {
// The library's default font: "Arial" 8 points regular, or the generic sans-serif family.
Gdiplus::Font* MakeFont(const WCHAR* family, Gdiplus::REAL size, INT style);
// GDI+ colour (0xAARRGGBB) as a GDI COLORREF: alpha dropped, red and blue swapped.
inline COLORREF ToColorRef(Gdiplus::ARGB argb) {
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}
}  // namespace skin

template <class T>
class CBaseControl : public CCallbackWnd {
 public:
  CBaseControl(Gdiplus::ARGB back, Gdiplus::ARGB text)
      : m_crBack(back), m_crText(text), m_crBackDisabled(back), m_crTextDisabled(text),
        m_pFont(skin::MakeFont(L"Arial", 8.0f, Gdiplus::FontStyleRegular)) {}
  ~CBaseControl() override { delete m_pFont; }

  // Without an owner, the parent of the control's window, looked up at every send.
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (m_hOwner) return CCallbackWnd::Send(msg, wParam, lParam);
    HWND parent = Window() ? ::GetParent(Window()->GetSafeHwnd()) : nullptr;
    return parent ? ::SendMessageW(parent, msg, wParam, lParam) : 0;
  }
  // Redraw hooks: TRUE means the control redraws itself and the setter does not.
  virtual BOOL OnFontChanged() { return FALSE; }
  virtual BOOL OnForeColorChanged() { return FALSE; }
  virtual BOOL OnBackColorChanged() { return FALSE; }
  // Sends msg with WPARAM = the control's window object.
  virtual LRESULT NotifyOwner(UINT msg, LPARAM lParam) {
    return Send(msg, reinterpret_cast<WPARAM>(Window()), lParam);
  }

  void SetFont(const Gdiplus::Font& font) {
    delete m_pFont;
    m_pFont = font.Clone();
    if (OnFontChanged()) return;
    CWnd* wnd = Window();
    if (wnd && ::IsWindow(wnd->GetSafeHwnd()) && wnd->GetWindowTextLength() > 0) wnd->Invalidate(FALSE);
  }
  void SetFontSize(Gdiplus::REAL size) {
    if (m_pFont && m_pFont->GetSize() == size) return;
    std::unique_ptr<Gdiplus::Font> font(skin::MakeFont(GetFontName(), size, FontStyle()));
    SetFont(*font);
  }
  void SetFontStyle(INT style) {
    if (m_pFont && m_pFont->GetStyle() == style) return;
    std::unique_ptr<Gdiplus::Font> font(skin::MakeFont(GetFontName(), FontSize(), style));
    SetFont(*font);
  }
  void SetFontName(const WCHAR* family) {
    if (!family || !*family || Same(family, GetFontName())) return;
    Gdiplus::FontFamily wanted(family);
    if (wanted.GetLastStatus() != Gdiplus::Ok) return;
    Gdiplus::Font font(&wanted, FontSize(), FontStyle(), Gdiplus::UnitPoint);
    if (font.GetLastStatus() == Gdiplus::Ok) SetFont(font);
  }
  const WCHAR* GetFontName() {
    m_szFontName[0] = 0;
    Gdiplus::FontFamily family;
    if (m_pFont && m_pFont->GetFamily(&family) == Gdiplus::Ok) family.GetFamilyName(m_szFontName);
    return m_szFontName;
  }
  const Gdiplus::Font* GetFont() const { return m_pFont; }

  void SetBackColor(Gdiplus::ARGB colour) {
    if (colour == m_crBack) return;
    m_crBack = colour;
    if (!OnBackColorChanged()) Redraw(TRUE);
  }
  void SetForeColor(Gdiplus::ARGB colour) {
    if (colour == m_crText) return;
    m_crText = colour;
    if (!OnForeColorChanged()) Redraw(TRUE);
  }
  // A text of the control's own (not its window text); the window is redrawn when it changes.
  void SetText(LPCWSTR text) {
    CString value(text ? text : L"");
    if (value == m_strText) return;
    m_strText = value;
    Redraw(FALSE);
  }
  const CString& GetText() const { return m_strText; }
  Gdiplus::ARGB GetBackColor() const { return m_crBack; }
  Gdiplus::ARGB GetForeColor() const { return m_crText; }

  Gdiplus::ARGB m_crBack;
  Gdiplus::ARGB m_crText;
  Gdiplus::ARGB m_crBackDisabled;
  Gdiplus::ARGB m_crTextDisabled;

 protected:
  CWnd* Window() { return dynamic_cast<CWnd*>(this); }
  void Redraw(BOOL erase) {
    CWnd* wnd = Window();
    if (wnd && ::IsWindow(wnd->GetSafeHwnd())) wnd->Invalidate(erase);
  }
  Gdiplus::REAL FontSize() const { return m_pFont ? m_pFont->GetSize() : 8.0f; }
  INT FontStyle() const { return m_pFont ? m_pFont->GetStyle() : Gdiplus::FontStyleRegular; }
  static bool Same(const WCHAR* a, const WCHAR* b) {
    for (; *a && *b; ++a, ++b)
      if (std::towlower(*a) != std::towlower(*b)) return false;
    return *a == *b;
  }

  Gdiplus::Font* m_pFont;
  CString m_strText;
  WCHAR m_szFontName[32] = {0};
};

// A window class T with the base above; colours default to opaque black and opaque white.
template <class T>
class TBaseControl : public T, public CBaseControl<T> {
 public:
  explicit TBaseControl(Gdiplus::ARGB back = 0xFF000000, Gdiplus::ARGB text = 0xFFFFFFFF)
      : CBaseControl<T>(back, text) {}
};
