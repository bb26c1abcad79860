// Atomic operations on aligned 32-bit, 64-bit and pointer-sized values (sequentially consistent).
#pragma once

#include "WinTypes.h"

// Increment and decrement return the new value, so when several threads drop a count, just the one
// that reaches 0 sees 0 and may free the object.
inline LONG InterlockedIncrement(LONG volatile* v) { return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* v) { return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* v, LONG value) {
  return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST);
}
// Returns the value before the addition, where InterlockedAdd returns the one after: with 5 in *v
// and 3 added, both leave 8, but this gives 5 and InterlockedAdd gives 8.
inline LONG InterlockedExchangeAdd(LONG volatile* v, LONG value) {
  return __atomic_fetch_add(v, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedAdd(LONG volatile* v, LONG value) { return __atomic_add_fetch(v, value, __ATOMIC_SEQ_CST); }
// Stores exchange when *v equals comparand; returns the previous value either way.
inline LONG InterlockedCompareExchange(LONG volatile* v, LONG exchange, LONG comparand) {
  // On a mismatch the builtin copies the current value into comparand; on a match the two were
  // equal already. Either way comparand ends as the previous value: with 7 in *v and comparand 5,
  // nothing is stored and 7 comes back. The false asks for the strong form, which does not fail
  // spuriously, so callers can take a result equal to their comparand as success.
  __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
// The bit operations return the value before the change: 4 OR 1 stores 5 and returns 4.
inline LONG InterlockedOr(LONG volatile* v, LONG value) { return __atomic_fetch_or(v, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedAnd(LONG volatile* v, LONG value) { return __atomic_fetch_and(v, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedXor(LONG volatile* v, LONG value) { return __atomic_fetch_xor(v, value, __ATOMIC_SEQ_CST); }

inline LONGLONG InterlockedIncrement64(LONGLONG volatile* v) { return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* v) { return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedExchange64(LONGLONG volatile* v, LONGLONG value) {
  return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile* v, LONGLONG value) {
  return __atomic_fetch_add(v, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedAdd64(LONGLONG volatile* v, LONGLONG value) {
  return __atomic_add_fetch(v, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* v, LONGLONG exchange, LONGLONG comparand) {
  __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

inline PVOID InterlockedExchangePointer(PVOID volatile* v, PVOID value) {
  return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST);
}
// Compares addresses, not what they point to, so a pointer that was changed and then changed back
// still matches.
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* v, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// Unsigned 32-bit counters (ULONG/DWORD) are common in COM reference counts.
inline ULONG InterlockedIncrement(ULONG volatile* v) { return __atomic_add_fetch(v, 1u, __ATOMIC_SEQ_CST); }
inline ULONG InterlockedDecrement(ULONG volatile* v) { return __atomic_sub_fetch(v, 1u, __ATOMIC_SEQ_CST); }

// "long" counters are 64-bit here (LONGLONG is long); these keep such code building and atomic.
inline LONGLONG InterlockedIncrement(LONGLONG volatile* v) { return InterlockedIncrement64(v); }
inline LONGLONG InterlockedDecrement(LONGLONG volatile* v) { return InterlockedDecrement64(v); }
inline LONGLONG InterlockedExchange(LONGLONG volatile* v, LONGLONG value) { return InterlockedExchange64(v, value); }
inline LONGLONG InterlockedExchangeAdd(LONGLONG volatile* v, LONGLONG value) {
  return InterlockedExchangeAdd64(v, value);
}
inline LONGLONG InterlockedCompareExchange(LONGLONG volatile* v, LONGLONG exchange, LONGLONG comparand) {
  return InterlockedCompareExchange64(v, exchange, comparand);
}

// Orders plain loads and stores around it for both compiler and processor; the operations above
// are already sequentially consistent themselves.
inline void MemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
