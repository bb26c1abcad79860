// A doubly linked list of object pointers walked with POSITION cursors; the list never owns its objects.
#pragma once

#include <Win32/WinTypes.h>

#include <cstddef>

// One opaque place type for the framework's and the media lists, so that both can be included together.
#ifndef MC_POSITION_DEFINED
#define MC_POSITION_DEFINED
struct __POSITION {
  int unused;
};
typedef __POSITION* POSITION;
#endif

class CBaseList {
 public:
  explicit CBaseList(LPCTSTR pName = nullptr, INT iItems = 10) {}
  CBaseList(const CBaseList&) = delete;
  CBaseList& operator=(const CBaseList&) = delete;
  ~CBaseList() { RemoveAllNodes(); }

  int GetCount() const { return m_Count; }
  POSITION GetHeadPosition() const { return ToPosition(m_pFirst); }
  POSITION GetTailPosition() const { return ToPosition(m_pLast); }
  // Moves the cursor on and returns the object it was at; the cursor becomes null after the tail.
  void* GetNextI(POSITION& rp) const;
  void* GetPrevI(POSITION& rp) const;
  void* GetI(POSITION p) const { return p ? ToNode(p)->m_pObject : nullptr; }
  // Positions next to p without moving it (null at the ends; a null p gives the head or tail).
  POSITION Next(POSITION pos) const;
  POSITION Prev(POSITION pos) const;
  POSITION FindI(void* pObj) const;
  POSITION AddTailI(void* pObj);
  POSITION AddHeadI(void* pObj);
  POSITION AddAfterI(POSITION p, void* pObj);
  POSITION AddBeforeI(POSITION p, void* pObj);
  void* RemoveHeadI();
  void* RemoveTailI();
  void* RemoveI(POSITION p);
  void* ReplaceI(POSITION p, void* pObj);
  void RemoveAllNodes();

 private:
  struct CNode {
    CNode* m_pPrev;
    CNode* m_pNext;
    void* m_pObject;
  };
  static POSITION ToPosition(CNode* n) { return reinterpret_cast<POSITION>(n); }
  static CNode* ToNode(POSITION p) { return reinterpret_cast<CNode*>(p); }

  CNode* m_pFirst = nullptr;
  CNode* m_pLast = nullptr;
  int m_Count = 0;
};

template <class OBJECT>
class CGenericList : public CBaseList {
 public:
  explicit CGenericList(LPCTSTR pName = nullptr, INT iItems = 10, BOOL bLock = TRUE, BOOL bAlert = FALSE)
      : CBaseList(pName, iItems) {}

  POSITION GetHeadPosition() const { return CBaseList::GetHeadPosition(); }
  POSITION GetTailPosition() const { return CBaseList::GetTailPosition(); }
  int GetCount() const { return CBaseList::GetCount(); }
  OBJECT* GetNext(POSITION& rp) const { return static_cast<OBJECT*>(GetNextI(rp)); }
  OBJECT* GetPrev(POSITION& rp) const { return static_cast<OBJECT*>(GetPrevI(rp)); }
  OBJECT* Get(POSITION p) const { return static_cast<OBJECT*>(GetI(p)); }
  OBJECT* GetHead() const { return Get(GetHeadPosition()); }
  OBJECT* GetTail() const { return Get(GetTailPosition()); }
  OBJECT* RemoveHead() { return static_cast<OBJECT*>(RemoveHeadI()); }
  OBJECT* RemoveTail() { return static_cast<OBJECT*>(RemoveTailI()); }
  OBJECT* Remove(POSITION p) { return static_cast<OBJECT*>(RemoveI(p)); }
  OBJECT* Replace(POSITION p, OBJECT* pObj) { return static_cast<OBJECT*>(ReplaceI(p, pObj)); }
  POSITION AddBefore(POSITION p, OBJECT* pObj) { return AddBeforeI(p, pObj); }
  POSITION AddAfter(POSITION p, OBJECT* pObj) { return AddAfterI(p, pObj); }
  POSITION AddHead(OBJECT* pObj) { return AddHeadI(pObj); }
  POSITION AddTail(OBJECT* pObj) { return AddTailI(pObj); }
  POSITION Find(OBJECT* pObj) const { return FindI(pObj); }
  // Drops the nodes, not the objects.
  void RemoveAll() { RemoveAllNodes(); }
};
