/*
 * Shows the scene objects as a checked list and asks the owner to carry out each change of
 * visibility, addition or removal. m_entries runs parallel to the list rows, so both must be
 * changed at the same index. Objects whose names start with the video plane's name share a single
 * row, whose index is m_nMerged, or -1 when there is none. SetObjectsList rebuilds all of this; a
 * refused tick is put back, and rows are added or removed only after the owner has agreed.
 */
#include "CObjectsPane.h"

#include "PaneMessages.h"

#include <Mfc/CFileDialog.h>
#include <Settings/AppSettings.h>
#include <SkinControls/OwnerMessages.h>

#include <algorithm>
#include <cwchar>

namespace {
enum { IDC_LIST = 1261, IDC_REMOVE = 1262, IDC_ADD = 1263, IDC_OBJECT_BOX = 1136, IDC_OBJECT_LABEL = 1255, IDC_VISIBLE = 1256 };
const wchar_t kCaption[] = L"Mattecraft";

// Only objects with a mesh path can be removed through this pane; this test controls both the
// Remove button and RemoveObject.
bool HasMesh(const CSceneObject* object) { return object && object->MeshPath && *object->MeshPath; }
}  // namespace

BEGIN_MESSAGE_MAP(CObjectsPane, CBaseTaskPage)
END_MESSAGE_MAP()

CObjectsPane::CObjectsPane(CWnd* parent) : CBaseTaskPage(IDD, parent) {}

BOOL CObjectsPane::OnInitDialog() {
  CBaseTaskPage::OnInitDialog();
  CRect box, list;
  GetDlgItem(IDC_OBJECT_BOX)->GetWindowRect(&box);
  ScreenToClient(&box);
  GetDlgItem(IDC_LIST)->GetWindowRect(&list);
  ScreenToClient(&list);
  // The list is stretched up to the top of the object box, taking the room of the three controls
  // hidden below.
  list.top = box.top;
  GetDlgItem(IDC_LIST)->MoveWindow(&list);
  for (UINT id : {IDC_OBJECT_BOX, IDC_OBJECT_LABEL, IDC_VISIBLE}) GetDlgItem(id)->ShowWindow(SW_HIDE);
  m_list.SubclassDlgItem(IDC_LIST, this);
  // Makes the pane the list's owner, so check changes reach WindowProc.
  m_list.m_hOwner = m_hWnd;
  m_list.Init();
  m_btnAdd.SubclassDlgItem(IDC_ADD, this);
  m_btnRemove.SubclassDlgItem(IDC_REMOVE, this);
  m_btnAdd.EnableWindow(FALSE);
  m_btnRemove.EnableWindow(FALSE);
  return TRUE;
}

CString CObjectsPane::VideoPlaneName() const {
  if (m_pSettings && m_pSettings->SourceTexture[0] && *m_pSettings->SourceTexture[0]) return m_pSettings->SourceTexture[0];
  return L"VideoASource";
}

// Without a window only the pointer is kept and m_entries stays empty. For a prefix "VideoASource"
// and objects "Floor", "VideoASource1" and "VideoASource2", the rows are "Floor" and
// "VideoASource", m_nMerged is 1 and m_entries[1] is the first plane object. Null objects get no
// row, so a row number need not equal the index in the objects list.
void CObjectsPane::SetObjectsList(CObjectsList* objects) {
  m_pObjects = objects;
  m_entries.clear();
  m_nMerged = -1;
  if (!::IsWindow(m_hWnd)) return;
  m_list.DeleteAllItems();
  m_btnRemove.EnableWindow(FALSE);
  m_btnAdd.EnableWindow(objects != nullptr);
  if (!objects) return;
  const CString prefix = VideoPlaneName();
  const size_t prefixLength = static_cast<size_t>(prefix.GetLength());
  bool planeVisible = false;
  for (int i = 0; i < objects->GetCount(); ++i) {
    CSceneObject* object = objects->GetAt(i);
    if (!object) continue;
    CString label = object->Name ? object->Name : L"";
    if (prefixLength && object->Name && std::wcsncmp(object->Name, prefix.GetString(), prefixLength) == 0) {
      planeVisible = planeVisible || object->Visible;
      if (m_nMerged >= 0) continue;
      m_nMerged = static_cast<int>(m_entries.size());
      label = prefix;
    }
    m_entries.push_back(object);
    m_list.AddItem(label, object->Visible ? 1 : 0);
  }
  // The tick can be set only after the loop, since a later plane object may be the visible one;
  // one visible object is enough to tick the row.
  if (m_nMerged >= 0) m_list.SetItemCheck(m_nMerged, planeVisible);
  m_list.Invalidate();
}

void CObjectsPane::CheckVideoPlaneEntry() {
  if (m_nMerged < 0 || !::IsWindow(m_hWnd) || m_list.GetItemData(m_nMerged) == 1) return;
  m_list.SetItemCheck(m_nMerged, TRUE);
  m_list.RedrawItems(m_nMerged, m_nMerged);
}

// An index outside the rows gives null, which HasMesh accepts, so callers can pass a selection of
// -1. For the merged row the result is only the first of the plane's objects.
CSceneObject* CObjectsPane::GetObjectAt(int index) const {
  if (!m_pObjects || index < 0 || index >= static_cast<int>(m_entries.size())) return nullptr;
  return m_entries[index];
}

void CObjectsPane::EnableControls(BOOL enable) {
  if (!::IsWindow(m_hWnd)) return;
  m_list.EnableWindow(enable && m_list.GetItemCount() > 0);
  m_btnAdd.EnableWindow(enable && m_pObjects != nullptr);
  m_btnRemove.EnableWindow(enable && HasMesh(GetObjectAt(m_list.GetSelectedItem())));
}

void CObjectsPane::OnCheckChanged(int item, BOOL state) {
  if (!m_pObjects) return;
  CString name;
  // The merged row stands for several objects, so the owner is sent the shared prefix instead of
  // one object's name.
  if (item == m_nMerged) {
    name = VideoPlaneName();
  } else {
    CSceneObject* object = GetObjectAt(item);
    if (!object || !object->Name) return;
    name = object->Name;
  }
  if (m_hOwner && ::SendMessageW(m_hOwner, WM_OBJECT_VISIBILITY_CHANGED, reinterpret_cast<WPARAM>(name.GetString()), state ? 1 : 0)) {
    NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
    return;
  }
  // The owner refused or there is none: the list already shows the new state, so the old one is
  // restored.
  m_list.SetItemCheck(item, !state);
  m_list.RedrawItems(item, item);
}

void CObjectsPane::AddObject() {
  if (!m_pObjects) return;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER,
                     L"Object files|*.mesh|All files|*.*||", this);
  dialog.m_ofn.lpstrTitle = L"Open Object Mesh...";
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  if (!NotifyOwner(WM_ADD_SCENE_OBJECT, reinterpret_cast<LPARAM>(path.GetString()))) {
    ::MessageBoxW(m_hWnd, L"Unable to add object from selected file.", kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  // The new object is found as the one nearest the end that has no entry. The direction matters
  // because plane objects folded into the merged row are missing from m_entries too.
  for (int i = m_pObjects->GetCount() - 1; i >= 0; --i) {
    CSceneObject* object = m_pObjects->GetAt(i);
    if (!object || std::find(m_entries.begin(), m_entries.end(), object) != m_entries.end()) continue;
    m_entries.push_back(object);
    m_list.AddItem(object->Name ? object->Name : L"", object->Visible ? 1 : 0);
    NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
    break;
  }
}

void CObjectsPane::RemoveObject() {
  if (!m_pObjects) return;
  const int index = m_list.GetSelectedItem();
  CSceneObject* object = GetObjectAt(index);
  if (!HasMesh(object) || !object->Name || !*object->Name) return;
  CString question;
  question.Format(L"Following object: \"%s\" will be removed, continue?", object->Name);
  if (::MessageBoxW(m_hWnd, question, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The copy keeps the name valid while the owner removes the object that holds the original.
  const CString name = object->Name;
  if (!NotifyOwner(WM_REMOVE_SCENE_OBJECT, reinterpret_cast<LPARAM>(name.GetString()))) {
    ::MessageBoxW(m_hWnd, L"Unable to remove selected object.", kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  m_entries.erase(m_entries.begin() + index);
  // The merged entry keeps standing for the video plane when an entry before it goes.
  if (m_nMerged > index) --m_nMerged;
  m_list.DeleteItem(index);
  m_btnRemove.EnableWindow(FALSE);
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

LRESULT CObjectsPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LIST_CHECK_CHANGED) {
    OnCheckChanged(static_cast<int>(wParam), static_cast<BOOL>(lParam));
    return 1;
  }
  return CBaseTaskPage::WindowProc(message, wParam, lParam);
}

BOOL CObjectsPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == IDC_LIST && header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    // An item of -1 means that the change applies to the whole list, so there is no single object
    // to test.
    if (change->iItem >= 0) m_btnRemove.EnableWindow(HasMesh(GetObjectAt(change->iItem)));
    *result = 0;
    return TRUE;
  }
  return CBaseTaskPage::OnNotify(wParam, lParam, result);
}

BOOL CObjectsPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == IDC_ADD) return AddObject(), TRUE;
    if (LOWORD(wParam) == IDC_REMOVE) return RemoveObject(), TRUE;
  }
  return CBaseTaskPage::OnCommand(wParam, lParam);
}
