/*
 * Holds what the output options dialogs share: the owned options copy, the grey look and the
 * bitrate text conversions. ApplyOptions may run before the window exists; the copy then waits
 * until a derived OnInitDialog calls UpdateControls. Derived versions call the base OnInitDialog
 * first, then attach their own controls.
 */
#include <OptionsDialogs/COptionsDlg.h>

#include <Win32/StringApi.h>

#include <vector>

BEGIN_MESSAGE_MAP(COptionsDlg, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

COptionsDlg::COptionsDlg(UINT templateId, CWnd* parent, COptions* copy)
    : CDialog(templateId, parent), m_pOptions(copy) {}

COptionsDlg::~COptionsDlg() {
  delete m_pOptions;
  if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
}

void COptionsDlg::ApplyOptions(const COptions* options, COptionsDlg* dialog) {
  if (!options || !dialog) return;
  // Derived dialogs cast m_pOptions to their own options class, so values of another type are not
  // taken over.
  if (dialog->m_pOptions && dialog->m_pOptions->GetType() == options->GetType())
    dialog->m_pOptions->Assign(options, FALSE);
  if (::IsWindow(dialog->GetSafeHwnd())) dialog->UpdateControls();
}

int COptionsDlg::ParseBitrate(const CString& text) {
  long long n = 0;
  LPCWSTR p = text;
  while (*p == L' ' || *p == L'\t') ++p;
  // Beyond 10 digits the value only grows out of range: saturate instead of overflowing.
  for (; *p >= L'0' && *p <= L'9'; ++p) n = n < 1000000000000LL ? n * 10 + (*p - L'0') : n;
  if (n <= 0) return -1;
  // The order matters: 5 becomes 5000 and then 5000000, 128 becomes 128000 and stops there, and
  // 1500 skips the first step and becomes 1500000.
  if (n < 1000) n *= 1000;
  if (n < 100000) n *= 1000;
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

CString COptionsDlg::FormatBitrate(int value) {
  CString text;
  // The default, -1, gives an empty box, which ParseBitrate reads back as -1.
  if (value > 0) text.Format(L"%d", value);
  return text;
}

std::string COptionsDlg::AnsiText(LPCWSTR text, int limit) {
  if (!text || !*text || limit <= 1) return std::string();
  // The limit counts the terminator, so 200 leaves room for 199 bytes of text.
  std::vector<char> buffer(limit, '\0');
  int length = ::WideCharToMultiByte(CP_ACP, 0, text, -1, buffer.data(), limit, nullptr, nullptr);
  if (length <= 0) {
    // Too long for the buffer: keep what fits.
    buffer[limit - 1] = '\0';
    return std::string(buffer.data());
  }
  return std::string(buffer.data());
}

BOOL COptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_btnOK.SubclassDlgItem(IDOK, this);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);
  return TRUE;
}

void COptionsDlg::SetupLabel(CCustomStatic& label, UINT id) {
  label.SubclassDlgItem(id, this);
  label.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  label.SetBackColor(kBackColor);
}

void COptionsDlg::SetupGroup(COptionsGroup& group, UINT id) {
  group.SubclassDlgItem(id, this);
  group.SetCentered(FALSE);
}

HBRUSH COptionsDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) {
    // Created on first use and kept for later paints; the destructor deletes it.
    if (!m_hBackBrush) m_hBackBrush = ::CreateSolidBrush(kBackColor);
    return m_hBackBrush;
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
