/*
 * Checks the undo/redo history by return codes, reference counts and list contents. Actions go in
 * through Add, move between the undo and redo lists, and come back from Undo, Redo and GetAt with
 * a reference the caller must release. The list tests keep their own reference to each action, so
 * a count of 2 means the history still holds it and 1 means it let go. The last test covers
 * animation actions built on a null pointer.
 */
#include <Rendering/History.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An action that counts the references it holds and tells when it is deleted.
class CountedAction : public CActionBase {
 public:
  explicit CountedAction(int* deleted) : m_deleted(deleted) {}
  ~CountedAction() override { ++*m_deleted; }
  LONG Refs() const { return m_refs; }

 private:
  int* m_deleted;
};

struct Actions {
  explicit Actions(int n) {
    for (int i = 0; i < n; ++i) items.push_back(new CountedAction(&deleted));
  }
  // The history must be gone before this runs: an action it still held would later add to a
  // deleted counter that no longer exists. Hence the tests release it first or declare it after
  // the actions.
  ~Actions() {
    for (auto* a : items) a->Release();
  }
  int deleted = 0;
  std::vector<CountedAction*> items;
};

TEST(History, AddUndoRedoMoveActionsBetweenTheLists) {
  Actions a(3);
  CHistory* history = new CHistory;
  for (auto* action : a.items) ASSERT_EQ(S_OK, history->Add(action));
  EXPECT_EQ(2, a.items[0]->Refs());

  IActionBase* out = nullptr;
  EXPECT_EQ(S_OK, history->Undo(&out));
  EXPECT_EQ(a.items[2], out);
  out->Release();
  EXPECT_TRUE(history->CanRedo());
  EXPECT_EQ(S_FALSE, history->Redo(&out));  // the same action again, back at the undo tail; none left
  EXPECT_EQ(a.items[2], out);
  out->Release();
  EXPECT_FALSE(history->CanRedo());

  EXPECT_EQ(S_OK, history->Undo(&out));
  out->Release();
  EXPECT_EQ(S_OK, history->Undo(&out));
  out->Release();
  EXPECT_EQ(S_FALSE, history->Undo(&out));  // the last one empties the list
  EXPECT_EQ(a.items[0], out);
  out->Release();
  EXPECT_EQ(E_FAIL, history->Undo(&out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_POINTER, history->Undo(nullptr));

  IActionsList* redo = nullptr;
  ASSERT_EQ(S_OK, history->GetRedoList(&redo));
  ASSERT_EQ(3, redo->GetCount());
  ASSERT_EQ(S_OK, redo->GetAt(0, &out));  // the most recently undone first
  EXPECT_EQ(a.items[0], out);
  out->Release();
  EXPECT_EQ(S_OK, history->Redo(&out));
  out->Release();
  EXPECT_EQ(2, redo->GetCount());

  Actions b(1);
  history->Add(b.items[0]);  // any add empties the redo list
  EXPECT_EQ(0, redo->GetCount());
  EXPECT_TRUE(redo->IsEmpty());
  // Only the test's own reference is left, so emptying the redo list released what it held.
  EXPECT_EQ(1, a.items[1]->Refs());
  EXPECT_EQ(1, history->Release());  // the view keeps the history alive
  EXPECT_EQ(0u, redo->Release());
  EXPECT_EQ(0, a.deleted);
  EXPECT_EQ(1, a.items[0]->Refs());
}

TEST(History, LimitDropsTheOldestActions) {
  Actions a(51);
  CHistory history;
  EXPECT_EQ(50, history.GetLimit());
  for (auto* action : a.items) history.Add(action);
  EXPECT_EQ(1, a.items[0]->Refs());  // the 51st released the first
  EXPECT_EQ(2, a.items[1]->Refs());
  EXPECT_EQ(E_INVALIDARG, history.SetLimit(0));
  EXPECT_EQ(50, history.GetLimit());

  IActionBase* out = nullptr;
  // Ten undos move items 50 down to 41, which leaves 1 to 40 for undo and puts 41 at the head of
  // redo. A limit of 5 then keeps 36 to 40 and 41 to 45.
  for (int i = 0; i < 10; ++i) {
    history.Undo(&out);
    out->Release();
  }
  ASSERT_EQ(S_OK, history.SetLimit(5));
  IActionsList* undo = nullptr;
  IActionsList* redo = nullptr;
  history.GetUndoList(&undo);
  history.GetRedoList(&redo);
  EXPECT_EQ(5, undo->GetCount());
  EXPECT_EQ(5, redo->GetCount());
  ASSERT_EQ(S_OK, undo->GetAt(4, &out));  // the newest kept
  EXPECT_EQ(a.items[40], out);
  out->Release();
  EXPECT_EQ(E_INVALIDARG, undo->GetAt(5, &out));
  EXPECT_EQ(E_INVALIDARG, undo->GetAt(-1, &out));
  ASSERT_EQ(S_OK, redo->GetAt(4, &out));  // the redo list lost its far end
  EXPECT_EQ(a.items[45], out);
  out->Release();

  // The list holds 36 to 40; without 38 and then 36 it is 37, 39, 40, so index 3 is already out of
  // range.
  EXPECT_EQ(S_OK, undo->Remove(a.items[38]));
  EXPECT_EQ(E_INVALIDARG, undo->Remove(a.items[38]));
  EXPECT_EQ(E_POINTER, undo->Remove(nullptr));
  EXPECT_EQ(S_OK, undo->RemoveAt(0));
  EXPECT_EQ(E_INVALIDARG, undo->RemoveAt(3));
  EXPECT_EQ(3, undo->GetCount());
  undo->Release();
  redo->Release();
}

TEST(History, ActionsApplyToTheirAnimation) {
  CAnimationAction lost(nullptr, KeyFramePose(), 0);
  EXPECT_EQ(E_POINTER, lost.Apply());
  EXPECT_EQ(-1, lost.GetKind());
  CRemoveAnimationAction removal(nullptr, KeyFramePose(), 0);
  EXPECT_EQ(0, removal.GetKind());
  IActionBase* base = nullptr;
  // The count goes from 1 to 2 and back, so this Release does not reach zero on an object that
  // lives on the stack.
  ASSERT_EQ(S_OK, removal.QueryInterface(IID_IActionBase, reinterpret_cast<void**>(&base)));
  EXPECT_EQ(1u, base->Release());
  EXPECT_EQ(E_NOINTERFACE, removal.QueryInterface(IID_IActionsHistory, reinterpret_cast<void**>(&base)));
}

}  // namespace
