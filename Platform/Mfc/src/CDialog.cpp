/*
 * Creates dialog windows from templates, ties each to its object and runs the modal ones.
 * CreateFrom leaves the object in t_pendingDialog, and the window's first message in AfxDlgProc
 * subclasses it, so later messages pass through the object's message map first. WM_INITDIALOG then
 * goes to HandleInitDialog, through Default back to AfxDlgProc, and on to OnInitDialog. DoModal
 * disables the owner and pumps messages until EndDialog records a result.
 */
#include <Mfc/CDialog.h>
#include <Mfc/CWinApp.h>

#include "ThreadState.h"

namespace {
// The dialog whose window is being created on this thread.
thread_local CDialog* t_pendingDialog = nullptr;

// Both ranges include their ends: WM_KEYDOWN (0x0100) passes, while WM_COMMAND (0x0111) falls
// between them and does not.
bool IsInputMessage(UINT message) {
  return (message >= WM_KEYDOWN && message <= 0x0109) || (message >= WM_MOUSEMOVE && message <= 0x020E);
}
}  // namespace

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd && t_pendingDialog) {
    // The dialog's first message: the object takes the window over from here on.
    CDialog* dialog = t_pendingDialog;
    // Cleared before subclassing, so that a window created from PreSubclassWindow is not bound to
    // this dialog as well.
    t_pendingDialog = nullptr;
    dialog->SubclassWindow(hwnd);
    wnd = dialog;
  }
  if (message == WM_INITDIALOG) {
    CDialog* dialog = dynamic_cast<CDialog*>(wnd);
    return dialog ? dialog->OnInitDialog() : TRUE;
  }
  // FALSE leaves the message to the system's default dialog handling; the object's own handlers
  // run earlier, from AfxWndProc.
  return FALSE;
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
  ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_lpszTemplateName(MAKEINTRESOURCEW(templateId)), m_pParentWnd(parent) {
  m_nIDHelp = templateId;
}

CDialog::CDialog(LPCTSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {
  if (IS_INTRESOURCE(templateName)) m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(templateName));
}

CDialog::~CDialog() {
  // Destroying the window here, not in ~CWnd, lets the closing messages still reach CDialog's
  // message map.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) DestroyWindow();
}

BOOL CDialog::CreateFrom(LPCTSTR templateName, LPCDLGTEMPLATE dialogTemplate, HWND parent) {
  if (m_hWnd) return FALSE;
  CDialog* outer = t_pendingDialog;
  t_pendingDialog = this;
  HWND hwnd;
  if (dialogTemplate) {
    hwnd = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), dialogTemplate, parent, &AfxDlgProc, 0);
  } else {
    hwnd = ::CreateDialogParamW(AfxFindResourceHandle(templateName, RT_DIALOG), templateName, parent, &AfxDlgProc, 0);
  }
  // Still set when no message reached AfxDlgProc. Left in place, it would bind the next dialog
  // window of this thread to this object.
  if (t_pendingDialog == this) t_pendingDialog = outer;
  if (!hwnd) return FALSE;
  if (!m_hWnd && !SubclassWindow(hwnd)) return FALSE;
  return m_hWnd == hwnd;
}

BOOL CDialog::Create(LPCTSTR templateName, CWnd* parent) {
  m_lpszTemplateName = templateName;
  if (IS_INTRESOURCE(templateName) && m_nIDHelp == 0)
    m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(templateName));
  if (parent) m_pParentWnd = parent;
  return CreateFrom(templateName, nullptr, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent) {
  if (parent) m_pParentWnd = parent;
  return CreateFrom(nullptr, dialogTemplate, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
}

// Only the pointer is stored, so the template has to stay valid until DoModal has created the
// window.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent) {
  m_lpDialogTemplate = dialogTemplate;
  m_lpszTemplateName = nullptr;
  if (parent) m_pParentWnd = parent;
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  // The owner: the given parent's top-level window, else the application's main window.
  HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!parent) {
    CWnd* main = AfxGetMainWnd();
    // When the dialog is itself the main window, it must not become its own owner.
    if (main && main != this) parent = main->m_hWnd;
  }
  if (parent) parent = ::GetAncestor(parent, GA_ROOT);
  bool enableParent = false;
  if (parent && ::IsWindowEnabled(parent)) {
    ::EnableWindow(parent, FALSE);
    // Remembered so that an owner that was already disabled, say by an outer modal dialog, stays
    // disabled afterwards.
    enableParent = true;
  }
  // This is the answer when the window cannot be created. The three fields are set before
  // CreateFrom because OnInitDialog may already call EndDialog.
  m_nModalResult = -1;
  m_bContinueModal = TRUE;
  modal_ = true;
  if (CreateFrom(m_lpszTemplateName, m_lpDialogTemplate, parent)) {
    // False when EndDialog was called during initialisation; the dialog is then neither shown nor
    // pumped.
    if (m_bContinueModal) {
      if (!(GetStyle() & WS_VISIBLE)) ShowWindow(SW_SHOWNORMAL);
      RunModalLoop();
    }
    if (m_hWnd)
      SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  m_bContinueModal = FALSE;
  modal_ = false;
  // The owner is enabled before the dialog is destroyed, since a disabled window cannot take the
  // activation over and another program's window could come forward.
  if (enableParent) ::EnableWindow(parent, TRUE);
  if (parent && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(parent);
  DestroyWindow();
  // The result is read from the object after its window is gone, so PostNcDestroy must not delete
  // a modal dialog.
  return m_nModalResult;
}

void CDialog::EndDialog(int result) {
  if (modal_) EndModalLoop(result);
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
  CRect before;
  GetWindowRect(&before);
  // Default reaches the dialog procedure, which calls OnInitDialog.
  LRESULT result = Default();
  // A dialog that its initialisation neither showed nor moved starts centred over its owner, when it is
  // modal (its owner disabled) or has no owner.
  if (m_hWnd && !(GetStyle() & (WS_VISIBLE | WS_CHILD))) {
    CRect after;
    GetWindowRect(&after);
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (after.left == before.left && after.top == before.top && (!owner || !::IsWindowEnabled(owner))) CenterWindow();
  }
  return result;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed exchange keeps the dialog open, with its result still unset.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!IsInputMessage(msg->message)) return FALSE;
  // F1 asks the application's main window for help (its ID_HELP command).
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 && ::GetKeyState(VK_SHIFT) >= 0 &&
      ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_MENU) >= 0 && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    CWnd* main = AfxGetMainWnd();
    // Without a main window on this thread the dialog receives the help command itself.
    HWND target = main && main->m_hWnd ? main->m_hWnd : m_hWnd;
    ::SendMessageW(target, WM_COMMAND, ID_HELP, 0);
    return TRUE;
  }
  // IsDialogMessageW dispatches what it handles, such as Tab and Enter, so its nonzero answer must
  // stop the pump from dispatching the message again.
  return ::IsDialogMessageW(m_hWnd, msg);
}
