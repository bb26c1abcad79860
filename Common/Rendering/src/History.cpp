/*
 * Keeps undoable actions in two reference-counted lists and hands them out to be applied by the
 * caller. m_undo runs from oldest to newest, and m_redo starts with the action to redo next, so
 * Undo and Redo move one action between the back of the first and the front of the second. Each
 * list has its own lock; code that holds both takes the undo lock first, which prevents deadlock.
 * CActionList gives callers a live view of either list.
 */
#include <Rendering/History.h>

#include <Rendering/Animation.h>

#include <iterator>

#include "LockGuard.h"

namespace {

// Answers for IUnknown and the one interface given; the caller receives a counted reference, or
// null with E_NOINTERFACE.
template <class Interface>
HRESULT AnswerQuery(Interface* self, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, __uuidof(Interface))) {
    *object = self;
    self->AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

template <class T>
ULONG ReleaseObject(T* self, LONG* refs) {
  // Only the returned count is used from here on, because after the decrement another thread may
  // delete the object.
  const LONG left = InterlockedDecrement(refs);
  if (left == 0) delete self;
  return static_cast<ULONG>(left);
}

void ReleaseAll(std::list<IActionBase*>& list) {
  while (!list.empty()) {
    IActionBase* action = list.front();
    // Taken off the list before its release, so the list never holds a pointer to a deleted
    // action.
    list.pop_front();
    action->Release();
  }
}

}  // namespace

// Actions

HRESULT CActionBase::QueryInterface(REFIID iid, void** object) {
  return AnswerQuery<IActionBase>(this, iid, object);
}
ULONG CActionBase::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
ULONG CActionBase::Release() { return ReleaseObject(this, &m_refs); }

// Writes the stored pose into the key at m_time, creating that key if needed. The rotation array
// is in w, x, y, z order.
HRESULT CAnimationAction::Apply() {
  if (!m_animation) return E_POINTER;
  const Ogre::Vector3 position(m_pose.position[0], m_pose.position[1], m_pose.position[2]);
  const Ogre::Quaternion rotation(m_pose.rotation[0], m_pose.rotation[1], m_pose.rotation[2], m_pose.rotation[3]);
  return m_animation->SetKeyFrame(m_time, position, rotation);
}

// History

CHistory::CHistory() {
  InitializeCriticalSection(&m_undoLock);
  InitializeCriticalSection(&m_redoLock);
}

CHistory::~CHistory() {
  // The locks must still exist here, as clearing takes them.
  Clear();
  DeleteCriticalSection(&m_redoLock);
  DeleteCriticalSection(&m_undoLock);
}

HRESULT CHistory::QueryInterface(REFIID iid, void** object) {
  return AnswerQuery<IActionsHistory>(this, iid, object);
}
ULONG CHistory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
ULONG CHistory::Release() { return ReleaseObject(this, &m_refs); }

// Trims what is furthest from the present: the oldest undo steps and the last redo steps. With A,
// B, C in the undo list, a limit of 2 drops A.
HRESULT CHistory::SetLimit(int limit) {
  if (limit <= 0) return E_INVALIDARG;
  m_limit = limit;
  {
    CLockGuard undo(&m_undoLock);
    while (static_cast<int>(m_undo.size()) > limit) {
      m_undo.front()->Release();
      m_undo.pop_front();
    }
  }
  CLockGuard redo(&m_redoLock);
  while (static_cast<int>(m_redo.size()) > limit) {
    m_redo.back()->Release();
    m_redo.pop_back();
  }
  return S_OK;
}

HRESULT CHistory::Add(IActionBase* action) {
  if (!action) return E_POINTER;
  CLockGuard undo(&m_undoLock);
  // The history's own reference; the caller keeps theirs.
  action->AddRef();
  m_undo.push_back(action);
  if (static_cast<int>(m_undo.size()) > m_limit) {
    m_undo.front()->Release();
    m_undo.pop_front();
  }
  // A new action makes the undone ones unreachable, so they are dropped.
  return ClearRedo();
}

// Returns the action without applying it. S_FALSE tells the caller that this was the last one,
// while an empty list gives E_FAIL and a null action.
HRESULT CHistory::Undo(IActionBase** action) {
  if (!action) return E_POINTER;
  CLockGuard undo(&m_undoLock);
  if (m_undo.empty()) {
    *action = nullptr;
    return E_FAIL;
  }
  IActionBase* last = m_undo.back();
  m_undo.pop_back();
  {
    CLockGuard redo(&m_redoLock);
    m_redo.push_front(last);
  }
  // The list keeps its reference across the move, so the caller gets an additional one to release.
  last->AddRef();
  *action = last;
  return m_undo.empty() ? S_FALSE : S_OK;
}

// The reverse of Undo with the same return codes: S_FALSE means nothing is left to redo.
HRESULT CHistory::Redo(IActionBase** action) {
  if (!action) return E_POINTER;
  CLockGuard undo(&m_undoLock);
  CLockGuard redo(&m_redoLock);
  if (m_redo.empty()) {
    *action = nullptr;
    return E_FAIL;
  }
  IActionBase* next = m_redo.front();
  m_redo.pop_front();
  m_undo.push_back(next);
  next->AddRef();
  *action = next;
  return m_redo.empty() ? S_FALSE : S_OK;
}

bool CHistory::CanUndo() {
  CLockGuard undo(&m_undoLock);
  return !m_undo.empty();
}

bool CHistory::CanRedo() {
  CLockGuard redo(&m_redoLock);
  return !m_redo.empty();
}

HRESULT CHistory::ClearUndo() {
  CLockGuard undo(&m_undoLock);
  ReleaseAll(m_undo);
  return S_OK;
}

HRESULT CHistory::ClearRedo() {
  CLockGuard redo(&m_redoLock);
  ReleaseAll(m_redo);
  return S_OK;
}

HRESULT CHistory::Clear() {
  ClearUndo();
  return ClearRedo();
}

HRESULT CHistory::GetUndoList(IActionsList** list) {
  if (!list) return E_POINTER;
  *list = new CActionList(this, &m_undo, &m_undoLock);
  return S_OK;
}

HRESULT CHistory::GetRedoList(IActionsList** list) {
  if (!list) return E_POINTER;
  *list = new CActionList(this, &m_redo, &m_redoLock);
  return S_OK;
}

// List views

CActionList::CActionList(CHistory* history, std::list<IActionBase*>* list, CRITICAL_SECTION* lock)
    : m_history(history), m_list(list), m_lock(lock) {
  // The view points at a list and a lock inside the history, so it keeps the history alive.
  m_history->AddRef();
}

CActionList::~CActionList() { m_history->Release(); }

HRESULT CActionList::QueryInterface(REFIID iid, void** object) {
  return AnswerQuery<IActionsList>(this, iid, object);
}
ULONG CActionList::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
ULONG CActionList::Release() { return ReleaseObject(this, &m_refs); }

int CActionList::GetCount() {
  CLockGuard lock(m_lock);
  return static_cast<int>(m_list->size());
}

// Index 0 is the oldest action in the undo view and the next one in the redo view. The caller must
// release the result.
HRESULT CActionList::GetAt(int index, IActionBase** action) {
  if (!action) return E_POINTER;
  CLockGuard lock(m_lock);
  if (index < 0 || index >= static_cast<int>(m_list->size())) return E_INVALIDARG;
  *action = *std::next(m_list->begin(), index);
  (*action)->AddRef();
  return S_OK;
}

HRESULT CActionList::Clear() {
  CLockGuard lock(m_lock);
  ReleaseAll(*m_list);
  return S_OK;
}

// Compares pointers and removes the first match only, so an action added twice stays once.
HRESULT CActionList::Remove(IActionBase* action) {
  if (!action) return E_POINTER;
  CLockGuard lock(m_lock);
  for (auto it = m_list->begin(); it != m_list->end(); ++it) {
    if (*it == action) {
      m_list->erase(it);
      action->Release();
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

HRESULT CActionList::RemoveAt(int index) {
  CLockGuard lock(m_lock);
  if (index < 0 || index >= static_cast<int>(m_list->size())) return E_INVALIDARG;
  auto it = std::next(m_list->begin(), index);
  IActionBase* action = *it;
  m_list->erase(it);
  // The list's reference is given up only after the entry is gone.
  action->Release();
  return S_OK;
}
