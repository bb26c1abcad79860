// Undo history of key-frame edits: reference-counted actions kept in an undo list and a redo list with a
// size limit, and views on either list.
#pragma once

#include <Win32/Windows.h>

#include <list>

class CAnimation;

// {D89AB51F-48BC-4F0F-A1F3-D5B91B1F34DA}
MC_INTERFACE_IID(IActionBase, 0xD89AB51F, 0x48BC, 0x4F0F, 0xA1, 0xF3, 0xD5, 0xB9, 0x1B, 0x1F, 0x34, 0xDA);
struct IActionBase : public IUnknown {
  // -1: the action set a key frame; 0: it removed one.
  STDMETHOD_(int, GetKind)() = 0;
  STDMETHOD(SetKind)(int kind) = 0;
};

// {D3BF4517-E2B0-4509-87EC-E3124F66DA77}
MC_INTERFACE_IID(IActionsList, 0xD3BF4517, 0xE2B0, 0x4509, 0x87, 0xEC, 0xE3, 0x12, 0x4F, 0x66, 0xDA, 0x77);
struct IActionsList : public IUnknown {
  STDMETHOD_(int, GetCount)() = 0;
  STDMETHOD_(bool, IsEmpty)() = 0;
  STDMETHOD(GetAt)(int index, IActionBase** action) = 0;
  STDMETHOD(Clear)() = 0;
  STDMETHOD(Remove)(IActionBase* action) = 0;
  STDMETHOD(RemoveAt)(int index) = 0;
};

// {28542F0B-6ADC-4191-ABDA-2F3E6B503664}
MC_INTERFACE_IID(IActionsHistory, 0x28542F0B, 0x6ADC, 0x4191, 0xAB, 0xDA, 0x2F, 0x3E, 0x6B, 0x50, 0x36, 0x64);
struct IActionsHistory : public IUnknown {
  STDMETHOD_(int, GetLimit)() = 0;
  STDMETHOD(SetLimit)(int limit) = 0;
  STDMETHOD(Redo)(IActionBase** action) = 0;
  STDMETHOD(Undo)(IActionBase** action) = 0;
  STDMETHOD_(bool, CanRedo)() = 0;
  STDMETHOD_(bool, CanUndo)() = 0;
  STDMETHOD(ClearUndo)() = 0;
  STDMETHOD(ClearRedo)() = 0;
  STDMETHOD(Clear)() = 0;
  STDMETHOD(Add)(IActionBase* action) = 0;
  STDMETHOD(GetRedoList)(IActionsList** list) = 0;
  STDMETHOD(GetUndoList)(IActionsList** list) = 0;
};

// An action; its reference count starts at 1.
class CActionBase : public IActionBase {
 public:
  explicit CActionBase(int kind = -1) : m_kind(kind) {}
  STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD_(int, GetKind)() override { return m_kind; }
  STDMETHOD(SetKind)(int kind) override {
    m_kind = kind;
    return S_OK;
  }
  virtual ~CActionBase() = default;

 protected:
  LONG m_refs = 1;
  int m_kind;
};

struct KeyFramePose {
  float rotation[4] = {1, 0, 0, 0};  // w, x, y, z
  float position[3] = {0, 0, 0};
};

// Setting a key frame of an animation at a time of the renderer's time line.
class CAnimationAction : public CActionBase {
 public:
  CAnimationAction(CAnimation* animation, const KeyFramePose& pose, LONGLONG time, int kind = -1)
      : CActionBase(kind), m_animation(animation), m_pose(pose), m_time(time) {}
  // The animation's SetKeyFrame with this pose; E_POINTER without an animation.
  virtual HRESULT Apply();
  CAnimation* GetAnimation() const { return m_animation; }
  const KeyFramePose& GetPose() const { return m_pose; }
  LONGLONG GetTime() const { return m_time; }

 protected:
  CAnimation* m_animation;  // not owned
  KeyFramePose m_pose;
  LONGLONG m_time;
};

// Removing a key frame; holds the pose the key frame had.
class CRemoveAnimationAction : public CAnimationAction {
 public:
  CRemoveAnimationAction(CAnimation* animation, const KeyFramePose& pose, LONGLONG time)
      : CAnimationAction(animation, pose, time, 0) {}
};

class CHistory;

// A view on one of the history's lists; holds a reference to the history.
class CActionList : public IActionsList {
 public:
  CActionList(CHistory* history, std::list<IActionBase*>* list, CRITICAL_SECTION* lock);
  STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD_(int, GetCount)() override;
  STDMETHOD_(bool, IsEmpty)() override { return GetCount() <= 0; }
  STDMETHOD(GetAt)(int index, IActionBase** action) override;
  STDMETHOD(Clear)() override;
  STDMETHOD(Remove)(IActionBase* action) override;
  STDMETHOD(RemoveAt)(int index) override;
  virtual ~CActionList();

 private:
  LONG m_refs = 1;
  CHistory* m_history;
  std::list<IActionBase*>* m_list;
  CRITICAL_SECTION* m_lock;
};

class CHistory : public IActionsHistory {
 public:
  CHistory();
  STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD_(int, GetLimit)() override { return m_limit; }
  STDMETHOD(SetLimit)(int limit) override;
  STDMETHOD(Redo)(IActionBase** action) override;
  STDMETHOD(Undo)(IActionBase** action) override;
  STDMETHOD_(bool, CanRedo)() override;
  STDMETHOD_(bool, CanUndo)() override;
  STDMETHOD(ClearUndo)() override;
  STDMETHOD(ClearRedo)() override;
  STDMETHOD(Clear)() override;
  STDMETHOD(Add)(IActionBase* action) override;
  STDMETHOD(GetRedoList)(IActionsList** list) override;
  STDMETHOD(GetUndoList)(IActionsList** list) override;
  virtual ~CHistory();

 private:
  LONG m_refs = 1;
  int m_limit = 50;
  CRITICAL_SECTION m_undoLock;
  CRITICAL_SECTION m_redoLock;
  std::list<IActionBase*> m_undo;  // oldest at the head
  std::list<IActionBase*> m_redo;  // most recently undone at the head
};
