#include "CMCSamplesFactory.h"

#include <mutex>

namespace {

std::mutex g_lock;
CMCSamplesFactory* g_engine = nullptr;

// Tears the engine down when the library leaves the process.
struct EngineOwner {
  ~EngineOwner() {
    std::lock_guard<std::mutex> guard(g_lock);
    delete g_engine;
  }
} g_owner;

}  // namespace

CMCSamplesFactory::~CMCSamplesFactory() { g_engine = nullptr; }

CMCSamplesFactory* CMCSamplesFactory::Instance() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_engine == nullptr) {
    g_engine = new CMCSamplesFactory();
    ++g_engine->m_attachCount;
  }
  return g_engine;
}
