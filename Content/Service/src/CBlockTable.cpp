/*
 * Keeps a set of block addresses under a mutex; addresses are compared without being dereferenced,
 * and null is neither stored nor found.
 */
#include <Content/CBlockTable.h>

void CBlockTable::Add(const void* block) {
  if (block == nullptr) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_blocks.insert(block);
}

void CBlockTable::Remove(const void* block) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_blocks.erase(block);
}

bool CBlockTable::Contains(const void* block) const {
  if (block == nullptr) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  return m_blocks.count(block) != 0;
}
