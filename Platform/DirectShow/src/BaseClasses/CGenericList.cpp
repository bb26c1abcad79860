/*
 * Doubly linked list of untyped pointers in which a POSITION is a node pointer and null means no
 * node. Insertions all end in AddAfterI and single removals in RemoveI, which keep both ends and
 * the count right. The list owns its nodes but not the objects they point to.
 */
#include <DirectShow/BaseClasses/CGenericList.h>

void* CBaseList::GetNextI(POSITION& rp) const {
  if (!rp) return nullptr;
  CNode* n = ToNode(rp);
  rp = ToPosition(n->m_pNext);
  return n->m_pObject;
}

void* CBaseList::GetPrevI(POSITION& rp) const {
  if (!rp) return nullptr;
  CNode* n = ToNode(rp);
  rp = ToPosition(n->m_pPrev);
  return n->m_pObject;
}

// Null means "before the start" here and yields the first node, whereas GetNextI returns null for
// it.
POSITION CBaseList::Next(POSITION pos) const {
  if (!pos) return ToPosition(m_pFirst);
  return ToPosition(ToNode(pos)->m_pNext);
}

POSITION CBaseList::Prev(POSITION pos) const {
  if (!pos) return ToPosition(m_pLast);
  return ToPosition(ToNode(pos)->m_pPrev);
}

POSITION CBaseList::FindI(void* pObj) const {
  for (CNode* n = m_pFirst; n; n = n->m_pNext)
    if (n->m_pObject == pObj) return ToPosition(n);
  return nullptr;
}

// A null position inserts at the head. On an empty list both else branches run, so the new node
// becomes first and last.
POSITION CBaseList::AddAfterI(POSITION p, void* pObj) {
  CNode* after = ToNode(p);
  auto* n = new CNode{after, after ? after->m_pNext : m_pFirst, pObj};
  if (n->m_pNext) n->m_pNext->m_pPrev = n;
  else m_pLast = n;
  if (after) after->m_pNext = n;
  else m_pFirst = n;
  m_Count++;
  return ToPosition(n);
}

POSITION CBaseList::AddBeforeI(POSITION p, void* pObj) {
  if (!p) return AddTailI(pObj);
  CNode* before = ToNode(p);
  // The head has no predecessor, so null is passed and the node becomes the new head.
  return AddAfterI(ToPosition(before->m_pPrev), pObj);
}

POSITION CBaseList::AddTailI(void* pObj) { return AddAfterI(ToPosition(m_pLast), pObj); }

POSITION CBaseList::AddHeadI(void* pObj) { return AddAfterI(nullptr, pObj); }

// The node is freed, so a saved position for it is no longer valid; step on before removing.
void* CBaseList::RemoveI(POSITION p) {
  if (!p) return nullptr;
  CNode* n = ToNode(p);
  if (n->m_pPrev) n->m_pPrev->m_pNext = n->m_pNext;
  else m_pFirst = n->m_pNext;
  if (n->m_pNext) n->m_pNext->m_pPrev = n->m_pPrev;
  else m_pLast = n->m_pPrev;
  void* pObj = n->m_pObject;
  delete n;
  m_Count--;
  return pObj;
}

void* CBaseList::RemoveHeadI() { return RemoveI(ToPosition(m_pFirst)); }

void* CBaseList::RemoveTailI() { return RemoveI(ToPosition(m_pLast)); }

void* CBaseList::ReplaceI(POSITION p, void* pObj) {
  if (!p) return nullptr;
  CNode* n = ToNode(p);
  void* old = n->m_pObject;
  n->m_pObject = pObj;
  return old;
}

void CBaseList::RemoveAllNodes() {
  CNode* n = m_pFirst;
  while (n) {
    CNode* next = n->m_pNext;
    delete n;
    n = next;
  }
  m_pFirst = m_pLast = nullptr;
  m_Count = 0;
}
