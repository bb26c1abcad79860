/*
 * Tests the list of scene objects, in which entries and objects don't match one to one: objects on
 * the same video plane share an entry. Checking, adding or removing sends a request to the owner,
 * and the pane keeps the change only if the answer is not 0. The fixture fills the object list and
 * records the requests as text. Hooks answer the file dialog and the message boxes, so the tests
 * run without an operator.
 */
#include "CObjectsPane.h"
#include "PaneMessages.h"
#include "PanesTestSupport.h"

#include <Shell/FileDialogHook.h>

namespace {

// A mesh path makes the object count as one the operator added, which is what allows its removal;
// without one it belongs to the set.
CSceneObject* NewObject(const wchar_t* name, bool visible, const wchar_t* mesh = nullptr) {
  auto* object = new CSceneObject;
  object->SetName(name);
  object->Visible = visible ? 1 : 0;
  if (mesh) object->SetMeshPath(mesh);
  return object;
}

struct ObjectsPaneTest : PaneOnOwner<CObjectsPane> {
  void SetUp() override {
    PaneOnOwner::SetUp();
    // The visibility message carries the name in wParam and the wanted state in lParam. Add and
    // remove carry a text in lParam, the mesh path or the object's name.
    owner.decode = [](UINT msg, WPARAM wParam, LPARAM lParam) {
      if (msg == WM_OBJECT_VISIBILITY_CHANGED)
        return std::string(CStringA(reinterpret_cast<LPCWSTR>(wParam))) + " " + std::to_string(lParam);
      if (msg == WM_ADD_SCENE_OBJECT || msg == WM_REMOVE_SCENE_OBJECT)
        return std::string(CStringA(reinterpret_cast<LPCWSTR>(lParam)));
      return std::string();
    };
    pane.m_hOwner = owner.m_hWnd;
    // The set's objects, two of them on source A's video plane; one mesh the operator added.
    objects.AddTail(NewObject(L"Floor", true));
    objects.AddTail(NewObject(L"VideoASource", false));
    objects.AddTail(NewObject(L"Desk", false));
    objects.AddTail(NewObject(L"VideoASource_Back", true));
    objects.AddTail(NewObject(L"Lamp", true, L"/meshes/lamp.mesh"));
  }
  void TearDown() override {
    // The hook is set through a free function rather than on the pane, so it is taken out here to
    // keep it from answering in later tests.
    SetFileDialogHook(nullptr);
    PaneOnOwner::TearDown();
  }
  // The list view sits inside its scroll frame, below the pane.
  static HWND Descendant(HWND parent, int id) {
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      // The type is checked along with the id, so a window that has the id but is no list view is
      // passed over and its children are searched instead.
      if (::GetDlgCtrlID(child) == id && dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(child))) return child;
      if (HWND found = Descendant(child, id)) return found;
    }
    return nullptr;
  }
  CListCtrl& List() { return *static_cast<CListCtrl*>(CWnd::FromHandlePermanent(Descendant(pane.m_hWnd, 1261))); }
  std::vector<std::string> Entries() {
    std::vector<std::string> all;
    // The item data holds the check state, so a visible Floor reads "Floor+" and a hidden Desk
    // "Desk-".
    for (int i = 0; i < List().GetItemCount(); ++i)
      all.push_back(std::string(CStringA(List().GetItemText(i, 0))) + (List().GetItemData(i) == 1 ? "+" : "-"));
    return all;
  }
  void Select(int item) {
    // The focus is set together with the selection because the space key acts on the focused row.
    List().SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Pump();
  }
  // Empties the record as it reads it, so the next call returns only what was sent in between.
  std::vector<std::pair<UINT, std::string>> Take() {
    std::vector<std::pair<UINT, std::string>> all;
    for (const Heard& h : owner.heard) all.emplace_back(h.msg, h.detail);
    owner.heard.clear();
    return all;
  }
  CObjectsList objects;
};

using Sent = std::vector<std::pair<UINT, std::string>>;

TEST_F(ObjectsPaneTest, VideoPlaneObjectsShareOneEntryAndChecksAskTheOwner) {
  pane.SetObjectsList(&objects);
  // Five objects give four entries, so index 3 is Lamp, the last one.
  ASSERT_NE(nullptr, pane.GetObjectAt(3)) << objects.GetCount();
  ASSERT_NE(nullptr, Descendant(pane.m_hWnd, 1261));
  EXPECT_EQ((std::vector<std::string>{"Floor+", "VideoASource+", "Desk-", "Lamp+"}), Entries());
  EXPECT_EQ(1, pane.GetMergedIndex());
  EXPECT_TRUE(Enabled(pane, 1263));
  EXPECT_FALSE(Enabled(pane, 1262));
  SaveScreenshot(pane.m_hWnd, "objects_pane");

  struct Row {
    int item;
    LRESULT answer;
    Sent sent;
    const char* after;
  };
  // An accepted change sends the request and then marks the project as modified. A refused one
  // sends the request alone, and the project stays unmodified.
  const Row rows[] = {
      {1, 1, {{WM_OBJECT_VISIBILITY_CHANGED, "VideoASource 0"}, {WM_PANE_PROJECT_MODIFIED, ""}}, "VideoASource-"},
      {2, 1, {{WM_OBJECT_VISIBILITY_CHANGED, "Desk 1"}, {WM_PANE_PROJECT_MODIFIED, ""}}, "Desk+"},
      {0, 0, {{WM_OBJECT_VISIBILITY_CHANGED, "Floor 0"}}, "Floor+"},  // refused: the mark goes back
  };
  for (const Row& row : rows) {
    owner.answer = [&](UINT, WPARAM, LPARAM) { return row.answer; };
    Select(row.item);
    // Cleared after Select, so that only what the space key causes is compared.
    owner.heard.clear();
    PressKey(List().m_hWnd, VK_SPACE);
    EXPECT_EQ(row.sent, Take()) << row.item;
    EXPECT_EQ(row.after, Entries()[row.item]);
  }
  owner.answer = nullptr;
  // The first row left this entry unchecked. The call checks it again from code, and so without
  // asking the owner.
  pane.CheckVideoPlaneEntry();
  EXPECT_EQ("VideoASource+", Entries()[1]);
  EXPECT_TRUE(owner.heard.empty());

  // Only added meshes can be removed.
  Select(2);
  EXPECT_FALSE(Enabled(pane, 1262)) << "an object of the set";
  Select(3);
  EXPECT_TRUE(Enabled(pane, 1262)) << "an added mesh";
}

TEST_F(ObjectsPaneTest, AddAndRemoveChangeTheEntriesOnlyWhenTheOwnerDid) {
  pane.SetObjectsList(&objects);
  SetFileDialogHook([](const FileDialogRequest& request) {
    FileDialogAnswer answer;
    // The answer is accepted only for the expected caption; a dialog with another one counts as
    // cancelled, and the add below would fail.
    answer.accepted = request.caption == L"Open Object Mesh...";
    answer.paths = {L"/meshes/chair.mesh"};
    return answer;
  });
  BoxAnswers boxes;
  // The owner adds two objects; the pane takes the last one without an entry.
  owner.answer = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_ADD_SCENE_OBJECT) {
      objects.AddTail(NewObject(L"Chair", true, L"/meshes/chair.mesh"));
      objects.AddTail(NewObject(L"Chair_2", false, L"/meshes/chair.mesh"));
    }
    if (msg == WM_REMOVE_SCENE_OBJECT) {
      CSceneObject* lamp = objects.Find(L"Lamp");
      // Remove only takes the object out of the list, so the owner still has to delete it. The
      // pointer must not be used after that.
      objects.Remove(lamp);
      delete lamp;
    }
    return 1;
  };
  Click(::GetDlgItem(pane.m_hWnd, 1263));
  EXPECT_EQ((Sent{{WM_ADD_SCENE_OBJECT, "/meshes/chair.mesh"}, {WM_PANE_PROJECT_MODIFIED, ""}}), Take());
  // Chair is in the object list but gets no entry; only Chair_2, the last object, does.
  EXPECT_EQ((std::vector<std::string>{"Floor+", "VideoASource+", "Desk-", "Lamp+", "Chair_2-"}), Entries());

  // The two clicks on remove use these in order, first No and then Yes, with Lamp still selected
  // for the second.
  boxes.answers = {IDNO, IDYES};
  Select(3);
  owner.heard.clear();
  Click(::GetDlgItem(pane.m_hWnd, 1262));
  EXPECT_TRUE(Take().empty()) << "No keeps the object";
  Click(::GetDlgItem(pane.m_hWnd, 1262));
  EXPECT_EQ((Sent{{WM_REMOVE_SCENE_OBJECT, "Lamp"}, {WM_PANE_PROJECT_MODIFIED, ""}}), Take());
  ASSERT_EQ(2u, boxes.texts.size());
  EXPECT_EQ(L"Following object: \"Lamp\" will be removed, continue?", boxes.texts[1]);
  EXPECT_EQ((std::vector<std::string>{"Floor+", "VideoASource+", "Desk-", "Chair_2-"}), Entries());
  EXPECT_FALSE(Enabled(pane, 1262));
  // Entry and object move together: Chair_2 slides from index 4 to 3, and the lookup must follow
  // or it would reach the deleted Lamp.
  EXPECT_EQ(objects.Find(L"Chair_2"), pane.GetObjectAt(3));

  // A refused add leaves the entries and tells the operator.
  owner.answer = [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  Click(::GetDlgItem(pane.m_hWnd, 1263));
  EXPECT_EQ(4, List().GetItemCount());
  ASSERT_EQ(3u, boxes.texts.size());
  EXPECT_EQ(L"Unable to add object from selected file.", boxes.texts[2]);

  pane.ResetToDefaults();
  EXPECT_EQ(0, List().GetItemCount());
  EXPECT_FALSE(Enabled(pane, 1263));
  EXPECT_FALSE(Enabled(pane, 1262));
  EXPECT_EQ(nullptr, pane.GetObjectAt(0));
}

}  // namespace
