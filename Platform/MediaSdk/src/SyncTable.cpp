/*
 * Tracks pending operations in a map guarded by one lock. Add issues an id, Complete or Abandon
 * stores its final status and wakes the waiters, and Wait hands that status out once and removes
 * the entry.
 */
#include "SyncTable.h"

#include <chrono>

namespace {
// Ids from Add start at 16, so this value never collides with one of them.
const std::uintptr_t kCompleted = 8;
}

mfxSyncPoint SyncTable::Completed()
{
    return reinterpret_cast<mfxSyncPoint>(kCompleted);
}

mfxSyncPoint SyncTable::Add()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const std::uintptr_t id = m_next;
    m_next += 8;
    m_points[id] = Entry{false, MFX_ERR_NONE};
    return reinterpret_cast<mfxSyncPoint>(id);
}

void SyncTable::Complete(mfxSyncPoint point, mfxStatus status)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_points.find(reinterpret_cast<std::uintptr_t>(point));
        // The first status stands; later completions of the same point are ignored.
        if (it == m_points.end() || it->second.done)
            return;
        it->second = Entry{true, status};
    }
    m_done.notify_all();
}

mfxStatus SyncTable::Wait(mfxSyncPoint point, mfxU32 waitMs)
{
    const std::uintptr_t id = reinterpret_cast<std::uintptr_t>(point);
    if (id == kCompleted)
        return MFX_ERR_NONE;
    std::unique_lock<std::mutex> guard(m_lock);
    auto it = m_points.find(id);
    if (it == m_points.end())
        return MFX_ERR_INVALID_HANDLE;
    if (!it->second.done && waitMs > 0) {
        // The entry is looked up afresh because another waiter may have erased it while the lock
        // was released.
        m_done.wait_for(guard, std::chrono::milliseconds(waitMs), [&] {
            auto found = m_points.find(id);
            return found == m_points.end() || found->second.done;
        });
        it = m_points.find(id);
        if (it == m_points.end())
            return MFX_ERR_INVALID_HANDLE;
    }
    if (!it->second.done)
        return MFX_WRN_IN_EXECUTION;
    const mfxStatus status = it->second.status;
    m_points.erase(it);
    return status;
}

void SyncTable::Abandon(mfxStatus status)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Entries stay in the map so that Wait can still fetch their status.
        for (auto& point : m_points) {
            if (!point.second.done)
                point.second = Entry{true, status};
        }
    }
    m_done.notify_all();
}
