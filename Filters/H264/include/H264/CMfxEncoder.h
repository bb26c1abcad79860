#pragma once
// The Media SDK pipeline of the H.264 encoder filter: session, VPP, encoder, a pool of VPP output
// surfaces, the input samples whose pictures the SDK still reads, and an output thread that collects
// finished pictures and hands them to the notifier.
#include <H264/INotifier.h>
#include <MediaSdk/MediaSdk.h>
#include <MediaSdk/SysMemFrameAllocator.h>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

struct IMediaSample;

class CMfxEncoder
{
public:
    CMfxEncoder();
    ~CMfxEncoder();

    mfxStatus Open(mfxVideoParam* encoderParams, mfxVideoParam* vppParams, INotifier* notifier);
    // Submits one picture; with both null drains the encoder. Owns the surface from the call on.
    mfxStatus EncodeFrame(IMediaSample* sample, mfxFrameSurface1* surface);
    mfxStatus CloseLocked();
    mfxStatus GetVideoParam(mfxVideoParam* params);
    mfxStatus GetEncodeStat(mfxEncodeStat* stat);

    bool IsInitialized() const { return m_initialized; }
    mfxSession Session() { return m_session; }

private:
    using HeldInput = std::pair<IMediaSample*, mfxFrameSurface1*>;
    using PendingOutput = std::pair<mfxBitstream*, mfxSyncPoint*>;

    mfxStatus InitSession(mfxIMPL implementation);
    mfxStatus Init(mfxVideoParam* encoderParams, mfxVideoParam* vppParams);
    mfxStatus Close();
    void StopOutputThread();
    void OutputThreadProc();
    void CloseEncoderOnce();
    // A bitstream of at least size bytes, a spare one when there is one.
    mfxStatus AllocBitstream(PendingOutput* pair, mfxU32 size);
    // Keeps a delivered bitstream for the next picture, or frees it when enough are kept.
    void RecycleBitstream(PendingOutput& pair);
    static void FreeBitstream(PendingOutput& pair);
    void DeletePool();

    mfxVideoParam m_encoderParams = {};
    mfxVideoParam m_vppParams = {};
    mfxExtBuffer* m_vppExtList[1];
    mfxExtVPPDoNotUse m_doNotUse = {};
    mfxU32 m_algorithms[4];
    MFXVideoSession m_session;
    MFXVideoENCODE* m_encoder = nullptr;
    MFXVideoVPP* m_vpp = nullptr;
    std::list<HeldInput> m_heldInputs;
    std::list<PendingOutput> m_pendingOutputs;
    std::list<PendingOutput> m_spareOutputs;
    mfxFrameSurface1** m_pool = nullptr;
    mfxU16 m_poolCount = 0;
    SysMemFrameAllocator* m_allocator = nullptr;
    mfxFrameAllocResponse m_response = {};
    INotifier* m_notifier = nullptr;
    std::thread m_outputThread;
    std::atomic<bool> m_stop{false};
    std::recursive_mutex m_lock;
    bool m_vppInUse = false;
    std::atomic<bool> m_initialized{false};
    bool m_encoderOpen = false; // closed exactly once, by whichever side gets there first
};
