#pragma once
#include <mfxvideo.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

// Sync points of one session: each names an operation that is pending or has finished with a status.
class SyncTable
{
public:
    // A sync point for an operation that finished when it was submitted.
    static mfxSyncPoint Completed();

    mfxSyncPoint Add();
    void Complete(mfxSyncPoint point, mfxStatus status);
    // MFX_WRN_IN_EXECUTION while pending after waiting up to waitMs; the status once finished (the point is then gone).
    mfxStatus Wait(mfxSyncPoint point, mfxU32 waitMs);
    // Finishes every pending operation with the status (the encoder closed under them).
    void Abandon(mfxStatus status);

private:
    struct Entry { bool done; mfxStatus status; };
    std::mutex m_lock;
    std::condition_variable m_done;
    std::map<std::uintptr_t, Entry> m_points;
    std::uintptr_t m_next = 16;
};
