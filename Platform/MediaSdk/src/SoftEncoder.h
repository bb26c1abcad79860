#pragma once
#include <mfxvideo.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class SyncTable;
struct x264_t;

// The H.264 encoder of a session on x264. Pictures are queued and encoded by a worker thread;
// each input surface stays locked until the worker has read it. A bitstream is bound to a sync
// point for every picture that will come out, the first ones answering MFX_ERR_MORE_DATA while
// x264 holds pictures back.
class SoftEncoder
{
public:
    static mfxStatus Query(const mfxVideoParam* in, mfxVideoParam* out);
    static mfxStatus QueryIOSurf(const mfxVideoParam* par, mfxFrameAllocRequest* request);

    explicit SoftEncoder(SyncTable& sync);
    // Stops the worker; surfaces still queued are unlocked and pending sync points finish aborted.
    ~SoftEncoder();

    mfxStatus Init(const mfxVideoParam* par);
    mfxStatus GetVideoParam(mfxVideoParam* par);
    mfxStatus GetEncodeStat(mfxEncodeStat* stat);
    mfxStatus EncodeFrameAsync(mfxEncodeCtrl* ctrl, mfxFrameSurface1* surface, mfxBitstream* bs, mfxSyncPoint* syncp);

private:
    struct Job { mfxFrameSurface1* surface; mfxU16 frameType; };
    struct Slot { mfxBitstream* bs; mfxSyncPoint point; };
    struct Coded { std::vector<mfxU8> bytes; mfxU16 frameType; mfxU64 timeStamp; mfxI64 dts; };

    void Run();
    void EncodeJob(const Job& job);
    void Write(const Slot& slot, const Coded& coded);
    mfxU16 ScheduledType(mfxU64 index) const;

    SyncTable& m_sync;
    mfxVideoParam m_par = {};
    x264_t* m_x264 = nullptr;
    int m_delay = 0;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::deque<Slot> m_slots;      // bitstreams waiting for a picture, in submission order
    std::deque<Coded> m_early;     // pictures that came out before their bitstream was bound
    std::map<std::int64_t, mfxU64> m_timeStamps;
    std::int64_t m_nextIndex = 0;    // display index of the next picture the worker reads
    std::uint64_t m_submitted = 0; // pictures given to EncodeFrameAsync
    std::uint64_t m_bound = 0;     // bitstreams promised a picture
    std::uint64_t m_encodedFrames = 0;
    std::uint64_t m_encodedBits = 0;
    bool m_stop = false;
    std::thread m_worker;
};
