/*
 * Decides whether several openings of one file within this process may coexist, following Win32
 * share modes. Open checks a newcomer against the recorded handles, then records it and issues a
 * token, which Close needs to remove that same record. Allows asks whether the recorded handles
 * tolerate some rights, without recording anything.
 */
#include "ShareRegistry.h"

#include <Win32/FileApi.h>

#include "ProcessWide.h"

namespace mc::win32 {

ShareRegistry& ShareRegistry::Instance() { return ProcessWide<ShareRegistry>(); }

DWORD RightsOfAccess(DWORD access) {
  DWORD rights = 0;
  if (access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA)) rights |= kRead;
  if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) rights |= kWrite;
  if (access & (GENERIC_ALL | DELETE)) rights |= kDelete;
  return rights;
}

bool ShareRegistry::Open(const FileId& id, DWORD rights, DWORD share, uint64_t* token) {
  std::lock_guard<std::mutex> guard(lock_);
  auto& entries = open_[id];
  // Handles without data access neither check nor restrict sharing.
  for (const auto& e : entries) {
    if (rights == 0 || e.rights == 0) continue;
    // Sharing must hold both ways: a reader that shares only reading conflicts with an open
    // writer, even if that writer shares everything.
    if ((rights & ~e.share & (kRead | kWrite | kDelete)) != 0) return false;
    if ((e.rights & ~share & (kRead | kWrite | kDelete)) != 0) return false;
  }
  *token = next_++;
  entries.push_back({*token, rights, share});
  return true;
}

void ShareRegistry::Close(const FileId& id, uint64_t token) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = open_.find(id);
  if (it == open_.end()) return;
  auto& entries = it->second;
  for (auto e = entries.begin(); e != entries.end(); ++e) {
    if (e->token == token) {
      entries.erase(e);
      break;
    }
  }
  // Dropping the key with its last handle keeps the map from growing with each file ever opened.
  if (entries.empty()) open_.erase(it);
}

bool ShareRegistry::Allows(const FileId& id, DWORD rights) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = open_.find(id);
  if (it == open_.end()) return true;
  for (const auto& e : it->second)
    if (e.rights != 0 && (rights & ~e.share) != 0) return false;
  return true;
}

}  // namespace mc::win32
