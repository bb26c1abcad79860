/*
 * Runs pictures through the Media SDK preprocessor and encoder and hands the results to an
 * INotifier from a thread of its own. EncodeFrame submits on the caller's thread and queues a
 * bitstream with its sync point; OutputThreadProc completes the queue in order, notifies and
 * recycles the buffers. m_lock guards the queues and m_stop ends the waits on both sides. The
 * output thread needs m_lock to finish, so Open and CloseLocked join it before they take the lock.
 */
#include "H264/CMfxEncoder.h"

#include <DirectShow/DShow.h>

#include <chrono>
#include <cstring>
#include <new>

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Other positive warnings pass through unchanged; the callers compare with MFX_ERR_NONE by order,
// so those do not count as failures either.
mfxStatus WarningsAsSuccess(mfxStatus status)
{
    return (status == MFX_WRN_PARTIAL_ACCELERATION || status == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) ? MFX_ERR_NONE
                                                                                                  : status;
}

// Media SDK changes the count from its own threads. The acquire load ensures that whoever sees
// zero also sees the work done before it, and may then reuse or free the surface.
mfxU16 LockedCount(const mfxFrameSurface1* surface)
{
    return __atomic_load_n(&surface->Data.Locked, __ATOMIC_ACQUIRE);
}

bool AllZero(const mfxFrameInfo& info)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&info);
    for (size_t i = 0; i < sizeof(info); ++i)
        if (bytes[i])
            return false;
    return true;
}

} // namespace

// The list names filters the preprocessor must leave out, and NumAlg limits it to the first two.
// m_doNotUse and m_vppExtList point at members, so the object must stay where it is. A failed
// session leaves m_encoder null, which later calls answer with MFX_ERR_NOT_INITIALIZED.
CMfxEncoder::CMfxEncoder()
{
    m_algorithms[0] = MFX_EXTBUFF_VPP_DENOISE;
    m_algorithms[1] = MFX_EXTBUFF_VPP_SCENE_ANALYSIS;
    m_algorithms[2] = MFX_EXTBUFF_VPP_DETAIL;
    m_algorithms[3] = MFX_EXTBUFF_VPP_PROCAMP;
    m_doNotUse.Header.BufferId = MFX_EXTBUFF_VPP_DONOTUSE;
    m_doNotUse.Header.BufferSz = 16;
    m_doNotUse.NumAlg = 2;
    m_doNotUse.AlgList = m_algorithms;
    m_vppExtList[0] = &m_doNotUse.Header;
    InitSession(MFX_IMPL_AUTO);
}

// The encoder and preprocessor objects work through the session, so they go before it is closed.
CMfxEncoder::~CMfxEncoder()
{
    CloseLocked();
    delete m_encoder;
    delete m_vpp;
    delete m_allocator;
    m_session.Close();
}

// Tears down what hangs on the old session, then opens a new one and builds both components on it.
// Frames are freed before the allocator that owns them is deleted.
mfxStatus CMfxEncoder::InitSession(mfxIMPL implementation)
{
    delete m_encoder;
    m_encoder = nullptr;
    delete m_vpp;
    m_vpp = nullptr;
    m_session.Close();
    DeletePool();
    if (m_allocator) {
        m_allocator->Free(m_allocator->pthis, &m_response);
        delete m_allocator;
        m_allocator = nullptr;
    }
    mfxVersion version = {{1, 1}};
    const mfxStatus status = m_session.Init(implementation, &version);
    if (status == MFX_ERR_NONE) {
        m_encoder = new (std::nothrow) MFXVideoENCODE(m_session);
        m_vpp = new (std::nothrow) MFXVideoVPP(m_session);
        if (!m_encoder || !m_vpp)
            return MFX_ERR_MEMORY_ALLOC;
    }
    return status;
}

// Must not be called from the output thread, nor with m_lock held while that thread runs, or the
// join would never return. m_stop goes back to false for the next thread, and also when the thread
// had ended by itself and set it.
void CMfxEncoder::StopOutputThread()
{
    if (!m_outputThread.joinable())
        return;
    m_stop = true;
    m_outputThread.join();
    m_stop = false;
}

// encoderParams also serves as output: on success it holds the values the encoder really uses. The
// notifier is not owned and must outlive the output thread.
mfxStatus CMfxEncoder::Open(mfxVideoParam* encoderParams, mfxVideoParam* vppParams, INotifier* notifier)
{
    StopOutputThread();
    if (!encoderParams)
        return MFX_ERR_NULL_PTR;
    mfxStatus status;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        status = Init(encoderParams, vppParams);
        if (status < MFX_ERR_NONE)
            Close();
        else
            m_notifier = notifier;
        m_encoderParams = *encoderParams;
    }
    return status;
}

// Sets up in order of dependence: frame memory, encoder, preprocessor, pool surfaces and, last,
// the output thread. Failures after the first Close go through Close again, which copes with a
// partly finished setup.
mfxStatus CMfxEncoder::Init(mfxVideoParam* encoderParams, mfxVideoParam* vppParams)
{
    if (!encoderParams || !vppParams)
        return MFX_ERR_NULL_PTR;
    if (!m_encoder || !m_vpp)
        return MFX_ERR_NOT_INITIALIZED;
    Close();

    m_encoderParams = *encoderParams;
    m_vppParams = *vppParams;
    // An input description of all zeros means no preprocessing; surfaces then go straight to the
    // encoder.
    m_vppInUse = !AllZero(m_vppParams.vpp.In);
    if (m_vppInUse) {
        m_encoderParams.mfx.FrameInfo = m_vppParams.vpp.Out;
        m_vppParams.ExtParam = m_vppExtList;
        m_vppParams.NumExtParam = 1;
    }
    m_encoderParams.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    m_vppParams.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;

    mfxStatus status = MFX_ERR_NONE;
    mfxFrameAllocRequest poolRequest = {};
    if (m_vppInUse) {
        mfxFrameAllocRequest vppRequest[2] = {};
        mfxFrameAllocRequest encRequest = {};
        status = WarningsAsSuccess(m_vpp->QueryIOSurf(&m_vppParams, vppRequest));
        if (status >= MFX_ERR_NONE)
            status = WarningsAsSuccess(m_encoder->QueryIOSurf(&m_encoderParams, &encRequest));
        if (status < MFX_ERR_NONE) {
            Close();
            return status;
        }
        // One pool serves as preprocessor output and encoder input, so both needs are added:
        // suggestions of 5 and 3 give 8 surfaces. Entry 0 of vppRequest concerns input surfaces,
        // which the caller supplies.
        const mfxU16 count = static_cast<mfxU16>((encRequest.NumFrameSuggested ? encRequest.NumFrameSuggested : 1)
                                                 + (vppRequest[1].NumFrameSuggested ? vppRequest[1].NumFrameSuggested : 1));
        poolRequest.Info = m_encoderParams.mfx.FrameInfo;
        poolRequest.NumFrameMin = poolRequest.NumFrameSuggested = count;
        poolRequest.Type = MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_FROM_VPPOUT | MFX_MEMTYPE_EXTERNAL_FRAME
                           | MFX_MEMTYPE_SYSTEM_MEMORY;
        // The allocator survives Close, which frees only its frames, so a later Open can use it
        // again.
        if (!m_allocator) {
            m_allocator = new (std::nothrow) SysMemFrameAllocator;
            if (!m_allocator) {
                Close();
                return MFX_ERR_MEMORY_ALLOC;
            }
            m_allocator->Init(nullptr);
        }
        status = m_allocator->Alloc(m_allocator->pthis, &poolRequest, &m_response);
        if (status < MFX_ERR_NONE) {
            Close();
            return status;
        }
    }

    mfxVideoParam corrected = {};
    corrected.mfx.CodecId = m_encoderParams.mfx.CodecId;
    status = WarningsAsSuccess(m_encoder->Query(&m_encoderParams, &corrected));
    if (status >= MFX_ERR_NONE) {
        status = WarningsAsSuccess(m_encoder->Init(&corrected));
        if (status >= MFX_ERR_NONE) {
            m_encoderOpen = true;
            // Reads back the values in force, among them the bitstream buffer size that
            // EncodeFrame relies on.
            m_encoder->GetVideoParam(encoderParams);
            m_encoderParams = *encoderParams;
        }
    }
    if (status >= MFX_ERR_NONE && m_vppInUse)
        status = WarningsAsSuccess(m_vpp->Init(&m_vppParams));
    if (status >= MFX_ERR_NONE && m_vppInUse) {
        m_pool = new (std::nothrow) mfxFrameSurface1*[m_response.NumFrameActual]();
        if (!m_pool)
            status = MFX_ERR_MEMORY_ALLOC;
        for (mfxU16 i = 0; status >= MFX_ERR_NONE && i < m_response.NumFrameActual; ++i) {
            mfxFrameSurface1* surface = new (std::nothrow) mfxFrameSurface1();
            if (!surface) {
                status = MFX_ERR_MEMORY_ALLOC;
                break;
            }
            m_pool[i] = surface;
            // The count grows with each surface, so after a failure part-way DeletePool deletes
            // exactly those that exist.
            m_poolCount = static_cast<mfxU16>(i + 1);
            surface->Info = m_encoderParams.mfx.FrameInfo;
            status = m_allocator->Lock(m_allocator->pthis, m_response.mids[i], &surface->Data);
        }
    }
    if (status >= MFX_ERR_NONE) {
        m_initialized = true;
        m_stop = false;
        // std::thread reports failure by throwing, while callers here expect a status.
        try {
            m_outputThread = std::thread(&CMfxEncoder::OutputThreadProc, this);
        } catch (...) {
            status = MFX_ERR_UNKNOWN;
        }
    }
    if (status < MFX_ERR_NONE)
        Close();
    return status;
}

// Looks for a spare buffer that is large enough and frees the smaller ones it meets, so old spares
// disappear after the required size grows. On success the caller owns the pair until it is queued
// or recycled.
mfxStatus CMfxEncoder::AllocBitstream(PendingOutput* pair, mfxU32 size)
{
    if (!pair)
        return MFX_ERR_NULL_PTR;
    pair->first = nullptr;
    pair->second = nullptr;
    while (!m_spareOutputs.empty()) {
        PendingOutput spare = m_spareOutputs.front();
        m_spareOutputs.pop_front();
        if (spare.first->MaxLength >= size) {
            *pair = spare;
            return MFX_ERR_NONE;
        }
        FreeBitstream(spare);
    }
    mfxBitstream* bs = new (std::nothrow) mfxBitstream();
    mfxU8* data = bs ? new (std::nothrow) mfxU8[size] : nullptr;
    mfxSyncPoint* sync = data ? new (std::nothrow) mfxSyncPoint() : nullptr;
    // Each allocation is tried only if the one before it worked, so a null sync covers all three
    // failures. Deleting a null pointer does nothing.
    if (!sync) {
        delete[] data;
        delete bs;
        return MFX_ERR_MEMORY_ALLOC;
    }
    bs->MaxLength = size;
    bs->Data = data;
    pair->first = bs;
    pair->second = sync;
    return MFX_ERR_NONE;
}

// Resets the bitstream but keeps its memory and capacity. The caller's pointers are cleared, so
// each buffer has one owner.
void CMfxEncoder::RecycleBitstream(PendingOutput& pair)
{
    // Pictures in flight at once: the encoder's queue and the outputs waiting for their turn.
    const size_t kSpares = 8;
    if (!pair.first || m_spareOutputs.size() >= kSpares) {
        FreeBitstream(pair);
        return;
    }
    mfxU8* data = pair.first->Data;
    const mfxU32 length = pair.first->MaxLength;
    *pair.first = mfxBitstream();
    pair.first->Data = data;
    pair.first->MaxLength = length;
    *pair.second = nullptr;
    m_spareOutputs.push_back(pair);
    pair.first = nullptr;
    pair.second = nullptr;
}

void CMfxEncoder::FreeBitstream(PendingOutput& pair)
{
    if (pair.first)
        delete[] pair.first->Data;
    delete pair.first;
    delete pair.second;
    pair.first = nullptr;
    pair.second = nullptr;
}

// Takes ownership of surface on every path. A null surface drains the encoder: each call fetches
// one picture it holds until MFX_ERR_MORE_DATA. With a surface, that status only means there is no
// output yet.
mfxStatus CMfxEncoder::EncodeFrame(IMediaSample* sample, mfxFrameSurface1* surface)
{
    if (!m_encoder || !m_vpp) {
        delete surface;
        return MFX_ERR_NOT_INITIALIZED;
    }
    // Here 255 means that no free pool surface was found. The wait runs without m_lock, because
    // the output thread needs the lock to complete the work that frees surfaces.
    mfxU16 index = 255;
    if (m_vppInUse && surface) {
        for (;;) {
            for (mfxU16 i = 0; i < m_poolCount; ++i) {
                if (LockedCount(m_pool[i]) == 0) {
                    index = i;
                    break;
                }
            }
            if (index != 255 || m_stop)
                break;
            SleepMs(1);
        }
    }

    std::unique_lock<std::recursive_mutex> guard(m_lock);
    // The encoder may have been closed during the wait above, so the state is tested again under
    // the lock.
    if (m_stop || !m_initialized) {
        delete surface;
        return MFX_ERR_ABORTED;
    }
    // A multiplier of zero counts as one: BufferSizeInKB 500 gives 500,000 bytes. If the encoder
    // names no size, four bytes per pixel are used, or 8,355,840 for 1920x1088.
    mfxU32 size = m_encoderParams.mfx.BufferSizeInKB * 1000u
                  * (m_encoderParams.mfx.BRCParamMultiplier ? m_encoderParams.mfx.BRCParamMultiplier : 1u);
    if (size == 0)
        size = mfxU32(m_encoderParams.mfx.FrameInfo.Width) * m_encoderParams.mfx.FrameInfo.Height * 4;
    PendingOutput pair(nullptr, nullptr);
    mfxStatus status = AllocBitstream(&pair, size);
    if (status != MFX_ERR_NONE) {
        delete surface;
        return status;
    }
    bool appended = false;
    for (;;) {
        if (m_vppInUse) {
            mfxFrameSurface1* work = index < m_poolCount ? m_pool[index] : nullptr;
            mfxSyncPoint vppSync = nullptr;
            // When draining there is nothing to preprocess; setting MFX_ERR_MORE_DATA selects the
            // call with a null surface, which makes the encoder release what it holds.
            status = surface ? m_vpp->RunFrameVPPAsync(surface, work, nullptr, &vppSync) : MFX_ERR_MORE_DATA;
            if (status == MFX_ERR_NONE)
                status = m_encoder->EncodeFrameAsync(nullptr, work, pair.first, pair.second);
            else if (status == MFX_ERR_MORE_DATA)
                status = m_encoder->EncodeFrameAsync(nullptr, nullptr, pair.first, pair.second);
        } else {
            status = m_encoder->EncodeFrameAsync(nullptr, surface, pair.first, pair.second);
        }
        if (status == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM)
            status = MFX_ERR_NONE;
        if (status == MFX_ERR_NONE) {
            m_pendingOutputs.push_back(pair);
            appended = true;
            break;
        }
        // A busy device is the one result worth a retry. Everything else leaves the loop and goes
        // back to the caller.
        if (status != MFX_WRN_DEVICE_BUSY)
            break;
        SleepMs(5);
    }
    if (surface) {
        // The encoder may go on reading the picture after this call, and its planes lie in the
        // sample's buffer. The extra reference keeps that buffer from being reused until the
        // output thread finds the surface unlocked.
        if (LockedCount(surface) != 0) {
            if (sample)
                sample->AddRef();
            m_heldInputs.emplace_back(sample, surface);
        } else {
            delete surface;
        }
    }
    if (!appended)
        RecycleBitstream(pair);
    guard.unlock();

    // The end of a drain waits until every queued picture has been notified, which lets a caller
    // send an end marker straight afterwards. m_stop breaks the wait if the output thread is gone.
    if (!surface && status == MFX_ERR_MORE_DATA) {
        for (;;) {
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                if (m_pendingOutputs.empty())
                    break;
            }
            if (m_stop)
                break;
            SleepMs(1);
        }
    }
    return status;
}

// Each pass gives back at most one input the encoder has finished with, then looks at the oldest
// pending output. Pictures therefore reach the notifier in the order they were submitted.
void CMfxEncoder::OutputThreadProc()
{
    while (!m_stop) {
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            for (auto it = m_heldInputs.begin(); it != m_heldInputs.end(); ++it) {
                if (LockedCount(it->second) == 0) {
                    if (it->first)
                        it->first->Release();
                    delete it->second;
                    m_heldInputs.erase(it);
                    // Erasing may invalidate the iterator, so the scan stops here and the next
                    // pass finds any others.
                    break;
                }
            }
        }
        mfxStatus status = MFX_ERR_NONE;
        PendingOutput first(nullptr, nullptr);
        bool nothing = true;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            if (!m_pendingOutputs.empty()) {
                first = m_pendingOutputs.front();
                nothing = false;
                // A wait of zero only polls, so m_lock is held briefly. An unfinished operation
                // answers MFX_WRN_IN_EXECUTION and is tried again after the sleep below.
                status = MFXVideoCORE_SyncOperation(m_session, *first.second, 0);
            }
        }
        if (!nothing) {
            if ((status != MFX_ERR_NONE && status != MFX_WRN_IN_EXECUTION && status != MFX_ERR_MORE_DATA) || m_stop)
                break;
            if (status == MFX_ERR_NONE && first.first->DataLength != 0 && m_notifier) {
                // Called without m_lock, so a slow receiver does not stop EncodeFrame from
                // queueing more. The entry stays at the front meanwhile, so an empty queue means
                // that the last picture has been handed over.
                if (m_notifier->Notify(first.first) != MFX_ERR_NONE)
                    break;
            }
            if (status == MFX_ERR_NONE || status == MFX_ERR_MORE_DATA) {
                std::lock_guard<std::recursive_mutex> guard(m_lock);
                RecycleBitstream(m_pendingOutputs.front());
                m_pendingOutputs.pop_front();
            }
        }
        if (nothing || status == MFX_WRN_IN_EXECUTION)
            SleepMs(1);
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_stop) {
        // Ended on its own: the encoder is closed here, and submissions answer MFX_ERR_ABORTED.
        CloseEncoderOnce();
        // The waiting loops in EncodeFrame watch this flag and would otherwise never end.
        m_stop = true;
    }
}

// Both the output thread and Close can get here; m_encoderOpen lets only the first of them close
// the encoder.
void CMfxEncoder::CloseEncoderOnce()
{
    if (m_encoderOpen && m_encoder) {
        m_encoder->Close();
        m_encoderOpen = false;
    }
}

// Deletes the surface descriptions only; the picture memory belongs to the allocator. Clearing the
// pointer and the count makes a second call harmless.
void CMfxEncoder::DeletePool()
{
    for (mfxU16 i = 0; i < m_poolCount; ++i)
        delete m_pool[i];
    delete[] m_pool;
    m_pool = nullptr;
    m_poolCount = 0;
}

// Stops the users before freeing what they use: thread and components first, then held samples,
// buffers, pool and frames. It also runs at the start of Init and after failures, so it accepts
// parts that were never set up.
mfxStatus CMfxEncoder::Close()
{
    StopOutputThread();
    CloseEncoderOnce();
    if (m_vpp)
        m_vpp->Close();
    // With the encoder closed nothing reads the pictures any more: every held sample goes back.
    for (HeldInput& held : m_heldInputs) {
        if (held.first)
            held.first->Release();
        delete held.second;
    }
    m_heldInputs.clear();
    for (PendingOutput& pending : m_pendingOutputs)
        FreeBitstream(pending);
    m_pendingOutputs.clear();
    for (PendingOutput& spare : m_spareOutputs)
        FreeBitstream(spare);
    m_spareOutputs.clear();
    DeletePool();
    mfxStatus status = MFX_ERR_NONE;
    if (m_allocator && m_response.mids)
        status = m_allocator->Free(m_allocator->pthis, &m_response);
    m_initialized = false;
    return status;
}

mfxStatus CMfxEncoder::CloseLocked()
{
    // Joining comes before locking, because the thread takes m_lock on its way out. Close locks
    // nothing itself and finds no thread left to join.
    StopOutputThread();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Close();
    return MFX_ERR_NONE;
}

// Reports the values the encoder works with, which can differ from those requested.
mfxStatus CMfxEncoder::GetVideoParam(mfxVideoParam* params)
{
    if (!params)
        return MFX_ERR_NULL_PTR;
    if (!m_encoder)
        return MFX_ERR_NOT_INITIALIZED;
    return m_encoder->GetVideoParam(params);
}

mfxStatus CMfxEncoder::GetEncodeStat(mfxEncodeStat* stat)
{
    if (!stat)
        return MFX_ERR_NULL_PTR;
    if (!m_encoder)
        return MFX_ERR_NOT_INITIALIZED;
    return m_encoder->GetEncodeStat(stat);
}
