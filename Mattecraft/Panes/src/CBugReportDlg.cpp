/*
 * Lets the operator choose what a bug report contains and keeps the choice for the caller. Each
 * check box stands for one bit: kBoxes ties control ids to bits, and Box ties bits to the member
 * controls. OnInitDialog turns the stored flags and texts into control states, OnCommand changes
 * them and has UpdateButtons judge the result, and OnOK turns them back into flags, path and
 * description. The values stay in the object, so showing it again starts from the last accepted
 * choice.
 */
#include "CBugReportDlg.h"

#include <Mfc/AfxDlgs.h>
#include <Recovery/BugReport.h>

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
enum {
  IDC_BROWSE = 1174, IDC_CLEAR = 1175, IDC_PATH = 1176, IDC_LOG = 1233, IDC_INTRO = 1234,
  IDC_REGARDS = 1235, IDC_GROUP_INFO = 1236, IDC_GROUP_TOP = 1237, IDC_SYSTEM = 1238, IDC_MEDIA = 1239,
  IDC_SESSION = 1240, IDC_DESCRIPTION = 1241, IDC_FILE = 1242, IDC_DETAILS = 1243,
};
struct BoxBit {
  UINT id;
  DWORD bit;
};
const BoxBit kBoxes[] = {
    {IDC_LOG, BUGREPORT_LOG},     {IDC_SYSTEM, BUGREPORT_SYSTEMINFO}, {IDC_SESSION, BUGREPORT_SESSION},
    {IDC_MEDIA, BUGREPORT_MEDIAINFO}, {IDC_FILE, BUGREPORT_FILE},     {IDC_DETAILS, BUGREPORT_DETAILS},
};
}  // namespace

BEGIN_MESSAGE_MAP(CBugReportDlg, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CBugReportDlg::CBugReportDlg(CWnd* parent) : CDialog(IDD, parent) {}

CBugReportDlg::~CBugReportDlg() {
  if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
}

// Every bit without a case of its own ends at the details box. A new row in kBoxes therefore needs
// a case here, or two ids would share one control object.
CMCCheck* CBugReportDlg::Box(DWORD bit) {
  switch (bit) {
    case BUGREPORT_LOG: return &m_chkLog;
    case BUGREPORT_SYSTEMINFO: return &m_chkSystem;
    case BUGREPORT_SESSION: return &m_chkSession;
    case BUGREPORT_MEDIAINFO: return &m_chkMedia;
    case BUGREPORT_FILE: return &m_chkFile;
    default: return &m_chkDetails;
  }
}

// Works before and after the window exists: the flag is picked up by OnInitDialog, while an open
// dialog gets its new caption at once.
void CBugReportDlg::SetOkMode() {
  m_bSubmitMode = FALSE;
  if (::IsWindow(m_btnOk.GetSafeHwnd())) m_btnOk.SetWindowText(L"&Ok");
}

BOOL CBugReportDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_grpTop.SubclassDlgItem(IDC_GROUP_TOP, this);
  m_grpInfo.SubclassDlgItem(IDC_GROUP_INFO, this);
  m_grpInfo.SetCentered(FALSE);
  for (CCustomStatic* s : {&m_stIntro, &m_stRegards}) {
    s->SubclassDlgItem(s == &m_stIntro ? IDC_INTRO : IDC_REGARDS, this);
    s->SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    s->SetBackColor(kBack);
  }
  m_btnBrowse.SubclassDlgItem(IDC_BROWSE, this);
  m_btnBrowse.AddIcon(132);
  m_btnClear.SubclassDlgItem(IDC_CLEAR, this);
  m_btnClear.AddIcon(135);
  m_edPath.SubclassDlgItem(IDC_PATH, this);
  m_edDescription.SubclassDlgItem(IDC_DESCRIPTION, this);
  m_btnOk.SubclassDlgItem(IDOK, this);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);

  // With a recovery object, empty flags mean that nothing was chosen yet and the default parts are
  // ticked. Without one, they stay empty.
  if (m_pRecovery && m_dwFlags == 0) m_dwFlags = kDefaultFlags;
  for (const BoxBit& b : kBoxes) {
    Box(b.bit)->SubclassDlgItem(b.id, this);
    Box(b.bit)->SetCheck((m_dwFlags & b.bit) ? BST_CHECKED : BST_UNCHECKED);
  }
  // This and UpdateButtons read the check boxes, so they have to follow the loop that sets them.
  m_edDescription.SetReadOnly(m_chkDetails.GetCheck() != BST_CHECKED);
  m_edPath.SetWindowText(m_filePath.c_str());
  m_edDescription.SetWindowText(m_description.c_str());
  m_btnOk.SetWindowText(m_bSubmitMode ? L"&Submit" : L"&Ok");
  UpdateButtons();
  return TRUE;
}

// File and details count only together with their text: if File is the only ticked box and the
// path is empty, OK stays disabled. Browse needs just the tick, since it is the way to get a path.
void CBugReportDlg::UpdateButtons() {
  const bool file = m_chkFile.GetCheck() == BST_CHECKED;
  const bool details = m_chkDetails.GetCheck() == BST_CHECKED;
  const bool hasPath = m_edPath.GetWindowTextLength() > 0;
  m_btnBrowse.EnableWindow(file);
  m_btnClear.EnableWindow(file && hasPath);
  const bool any = m_chkLog.GetCheck() == BST_CHECKED || m_chkSystem.GetCheck() == BST_CHECKED ||
                   m_chkSession.GetCheck() == BST_CHECKED || m_chkMedia.GetCheck() == BST_CHECKED ||
                   (file && hasPath) || (details && m_edDescription.GetWindowTextLength() > 0);
  m_btnOk.EnableWindow(any);
}

BOOL CBugReportDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (code == BN_CLICKED) {
    for (const BoxBit& b : kBoxes)
      if (b.id == id) {
        // The tick is flipped by this code, and the description becomes editable only while its
        // box is ticked. Returning TRUE ends the handling, so the base class does not see the
        // click.
        CMCCheck* box = Box(b.bit);
        box->SetCheck(box->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        if (id == IDC_DETAILS) m_edDescription.SetReadOnly(box->GetCheck() != BST_CHECKED);
        UpdateButtons();
        return TRUE;
      }
    if (id == IDC_BROWSE) {
      CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                         L"All files (*.*)|*.*||", this);
      dialog.m_ofn.lpstrTitle = L"Open File...";
      // Cancelling the file dialog leaves the earlier path as it was.
      if (dialog.DoModal() == IDOK) m_edPath.SetWindowText(dialog.GetPathName());
      UpdateButtons();
      return TRUE;
    }
    if (id == IDC_CLEAR) {
      m_edPath.SetWindowText(L"");
      UpdateButtons();
      return TRUE;
    }
  }
  // Edit changes are still passed on, as are the clicks on OK and Cancel, which the base class
  // turns into OnOK and OnCancel.
  if (code == EN_CHANGE && (id == IDC_PATH || id == IDC_DESCRIPTION)) UpdateButtons();
  return CDialog::OnCommand(wParam, lParam);
}

void CBugReportDlg::OnOK() {
  DWORD flags = 0;
  for (const BoxBit& b : kBoxes)
    if (Box(b.bit)->GetCheck() == BST_CHECKED) flags |= b.bit;
  m_dwFlags = flags;
  CString path, description;
  m_edPath.GetWindowText(path);
  m_edDescription.GetWindowText(description);
  // Both texts are kept even if their boxes are not ticked, so a caller must go by the flags: a
  // typed path with File unticked still comes back from GetFilePath, but without its bit.
  m_filePath = static_cast<LPCWSTR>(path);
  m_description = static_cast<LPCWSTR>(description);
  EndDialog(IDOK);
}

// The background brush is made once, on the first request, and stays owned by the dialog until the
// destructor deletes it.
HBRUSH CBugReportDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) {
    if (!m_hBackBrush) m_hBackBrush = ::CreateSolidBrush(kBack);
    return m_hBackBrush;
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
