// The blocks a library handed out (callback handles, record parts, installer records): a value a
// caller hands back is used only when the table holds it, so unknown or freed values are refused
// without being read.
#pragma once

#include <mutex>
#include <set>

class CBlockTable {
 public:
  void Add(const void* block);
  void Remove(const void* block);
  bool Contains(const void* block) const;

 private:
  mutable std::mutex m_lock;
  std::set<const void*> m_blocks;
};
