/*
 * Makes the one updater on the first Instance() call, under g_lock, and deletes it when the static
 * objects are destroyed.
 */
#include "CMCConfigFactory.h"

#include <mutex>

namespace {

std::mutex g_lock;
CMCConfigFactory* g_updater = nullptr;

struct UpdaterOwner {
  ~UpdaterOwner() {
    std::lock_guard<std::mutex> guard(g_lock);
    delete g_updater;
  }
} g_owner;

}  // namespace

// Takes no lock: UpdaterOwner already holds g_lock, which is not recursive.
CMCConfigFactory::~CMCConfigFactory() { g_updater = nullptr; }

CMCConfigFactory* CMCConfigFactory::Instance() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_updater == nullptr) {
    g_updater = new CMCConfigFactory();
    ++g_updater->m_attachCount;
  }
  return g_updater;
}
