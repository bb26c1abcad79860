// Base of the output options dialogs: edits a private copy of one output type's options; the opener
// copies the copy back on OK.
#pragma once

#include <Mfc/AfxWin.h>
#include <Options/Options.h>
#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/COptionsGroup.h>

#include <string>

class CAppSettings;

class COptionsDlg : public CDialog {
 public:
  // Takes ownership of copy, an options object without owner holding its type's defaults.
  COptionsDlg(UINT templateId, CWnd* parent, COptions* copy);
  ~COptionsDlg() override;

  // Nothing for null options; the copy takes their values when of the same type, then the controls
  // show them when the window exists.
  static void ApplyOptions(const COptions* options, COptionsDlg* dialog);
  // Shows the copy in the controls.
  virtual void UpdateControls() {}

  COptions* GetOptions() const { return m_pOptions; }
  // The application settings (not owned); the AVI dialog reads its codec lists from them.
  void SetSettings(CAppSettings* settings) { m_pSettings = settings; }

  // A bitrate box's text in bit/s: leading digits; none or 0 give -1; 1 to 99 are Mbit/s, 100 to 99999
  // kbit/s, larger values bit/s.
  static int ParseBitrate(const CString& text);
  // The box's text: the value when above 0, else empty.
  static CString FormatBitrate(int value);
  // A name in the ANSI code page, cut to at most limit bytes.
  static std::string AnsiText(LPCWSTR text, int limit = 200);

  static const COLORREF kBackColor = RGB(0x5A, 0x5A, 0x5A);

 protected:
  BOOL OnInitDialog() override;
  // Light text on the dialog's grey.
  void SetupLabel(CCustomStatic& label, UINT id);
  // A frame with its caption at the side.
  void SetupGroup(COptionsGroup& group, UINT id);

  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  CAppSettingsButton m_btnOK;
  CAppSettingsButton m_btnCancel;
  COptions* m_pOptions;
  CAppSettings* m_pSettings = nullptr;

 private:
  HBRUSH m_hBackBrush = nullptr;
};
