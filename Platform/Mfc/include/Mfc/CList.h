// A doubly linked list walked with POSITIONs. The block size is accepted for compatibility; nodes are
// allocated one by one. A POSITION stays valid until its element is removed.
#pragma once

#include <Mfc/AfxDef.h>

#include <cstddef>

// Keeps elements in separately allocated nodes linked both ways, with head_, tail_ and count_
// describing the chain. A POSITION is the node's address in disguise, so null means no element and
// lookups need no search. Additions go through InsertBefore or InsertAfter and removals through
// Unlink, which are the places that keep links, ends and count in step. An empty list has both
// ends null and a count of 0.
template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CList {
 public:
  explicit CList(INT_PTR blockSize = 10) { (void)blockSize; }
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;
  ~CList() { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }

  TYPE& GetHead() {
    ASSERT(head_);
    return head_->data;
  }
  const TYPE& GetHead() const {
    ASSERT(head_);
    return head_->data;
  }
  TYPE& GetTail() {
    ASSERT(tail_);
    return tail_->data;
  }
  const TYPE& GetTail() const {
    ASSERT(tail_);
    return tail_->data;
  }

  TYPE RemoveHead() {
    ASSERT(head_);
    // The value is copied out first because Unlink deletes the node that holds it.
    TYPE value = head_->data;
    Unlink(head_);
    return value;
  }
  TYPE RemoveTail() {
    ASSERT(tail_);
    TYPE value = tail_->data;
    Unlink(tail_);
    return value;
  }

  POSITION AddHead(ARG_TYPE value) { return InsertBefore(ToPos(head_), value); }
  POSITION AddTail(ARG_TYPE value) { return InsertAfter(ToPos(tail_), value); }
  void AddHead(const CList* other) {
    // Walks other backwards so that its order survives: putting 1, 2 in front of 3 adds 2, then 1,
    // and gives 1, 2, 3. The argument must be a different list.
    for (POSITION p = other->GetTailPosition(); p;) AddHead(other->GetPrev(p));
  }
  void AddTail(const CList* other) {
    for (POSITION p = other->GetHeadPosition(); p;) AddTail(other->GetNext(p));
  }
  void RemoveAll() {
    while (head_) Unlink(head_);
  }

  POSITION GetHeadPosition() const { return ToPos(head_); }
  POSITION GetTailPosition() const { return ToPos(tail_); }
  // Returns the element at pos and moves pos to the next (null after the tail).
  TYPE& GetNext(POSITION& pos) {
    // pos must not be null. It moves on before the element is returned, so a caller that saved the
    // old position can remove that element and continue the walk.
    Node* n = FromPos(pos);
    pos = ToPos(n->next);
    return n->data;
  }
  const TYPE& GetNext(POSITION& pos) const {
    Node* n = FromPos(pos);
    pos = ToPos(n->next);
    return n->data;
  }
  TYPE& GetPrev(POSITION& pos) {
    Node* n = FromPos(pos);
    pos = ToPos(n->prev);
    return n->data;
  }
  const TYPE& GetPrev(POSITION& pos) const {
    Node* n = FromPos(pos);
    pos = ToPos(n->prev);
    return n->data;
  }
  TYPE& GetAt(POSITION pos) { return FromPos(pos)->data; }
  const TYPE& GetAt(POSITION pos) const { return FromPos(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE value) { FromPos(pos)->data = value; }
  void RemoveAt(POSITION pos) { Unlink(FromPos(pos)); }

  // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
  POSITION InsertBefore(POSITION pos, ARG_TYPE value) {
    Node* at = FromPos(pos);
    if (!at) at = head_;
    // The new node gets both links before its neighbours change. Inserting B before C in A, C
    // gives B the links A and C, then points A's next and C's prev at B.
    Node* n = new Node{value, at ? at->prev : nullptr, at};
    if (!at) {
      head_ = tail_ = n;
    } else {
      if (at->prev)
        at->prev->next = n;
      else
        head_ = n;
      at->prev = n;
    }
    ++count_;
    return ToPos(n);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE value) {
    Node* at = FromPos(pos);
    // Mirror of InsertBefore; at stays null only when the list is empty, and then the new node
    // becomes both ends.
    if (!at) at = tail_;
    Node* n = new Node{value, at, at ? at->next : nullptr};
    if (!at) {
      head_ = tail_ = n;
    } else {
      if (at->next)
        at->next->prev = n;
      else
        tail_ = n;
      at->next = n;
    }
    ++count_;
    return ToPos(n);
  }

  // First element equal to value at or after start (null: from the head).
  POSITION Find(ARG_TYPE value, POSITION start = nullptr) const {
    // A given start is itself skipped, so passing the last match finds the following one.
    for (Node* n = start ? FromPos(start)->next : head_; n; n = n->next)
      if (n->data == value) return ToPos(n);
    return nullptr;
  }
  POSITION FindIndex(INT_PTR index) const {
    // An index outside 0 to count_ - 1 gives null; a valid one costs a walk from the head.
    if (index < 0 || index >= count_) return nullptr;
    Node* n = head_;
    while (index-- > 0) n = n->next;
    return ToPos(n);
  }

 private:
  struct Node {
    TYPE data;
    Node* prev;
    Node* next;
  };
  static POSITION ToPos(Node* n) { return reinterpret_cast<POSITION>(n); }
  static Node* FromPos(POSITION p) { return reinterpret_cast<Node*>(p); }
  // Needs a non-null node of this list. A missing neighbour means the node was an end, so head_ or
  // tail_ moves instead; removing the sole node leaves both null. Positions of other nodes stay
  // usable.
  void Unlink(Node* n) {
    if (n->prev)
      n->prev->next = n->next;
    else
      head_ = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      tail_ = n->prev;
    --count_;
    delete n;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
};
