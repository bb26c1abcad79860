/*
 * Provides frame memory from the heap behind the C callback table of mfxFrameAllocator. The
 * constructor fills the table with functions that forward through pthis to the methods here. Init
 * has to run before AllocFrames, which creates one block per frame and uses a pointer to its
 * SysMemFrame as the memory id; LockFrame turns that id into plane pointers. Responses are
 * remembered by address, so each must stay where it is until FreeFrames or Close releases its
 * frames.
 */
#include "MediaSdk/SysMemFrameAllocator.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// One frame: the block and where its planes start.
struct SysMemFrame
{
    mfxFrameInfo info;
    mfxU8* block;
    mfxU32 pitch;
};

// Rounds up to a multiple of a non-zero step: 1080 to 32 gives 1111 / 32 * 32 = 1088.
mfxU32 Align(mfxU32 value, mfxU32 to) { return (value + to - 1) / to * to; }

} // namespace

struct SysMemFrameAllocator::Impl
{
    std::mutex lock;
    std::vector<mfxFrameAllocResponse*> responses;
    bool initialised = false;
};

namespace {

// The cast must name the same type the constructor stored in pthis, as a void pointer carries no
// conversion to a base class.
SysMemFrameAllocator* Self(mfxHDL pthis) { return static_cast<SysMemFrameAllocator*>(pthis); }

mfxStatus MFX_CDECL AllocCb(mfxHDL pthis, mfxFrameAllocRequest* request, mfxFrameAllocResponse* response)
{
    return pthis ? Self(pthis)->AllocFrames(request, response) : MFX_ERR_MEMORY_ALLOC;
}
mfxStatus MFX_CDECL LockCb(mfxHDL pthis, mfxMemId mid, mfxFrameData* data)
{
    return pthis ? Self(pthis)->LockFrame(mid, data) : MFX_ERR_INVALID_HANDLE;
}
mfxStatus MFX_CDECL UnlockCb(mfxHDL pthis, mfxMemId mid, mfxFrameData* data)
{
    return pthis ? Self(pthis)->UnlockFrame(mid, data) : MFX_ERR_INVALID_HANDLE;
}
mfxStatus MFX_CDECL GetHdlCb(mfxHDL pthis, mfxMemId mid, mfxHDL* handle)
{
    return pthis ? Self(pthis)->GetFrameHDL(mid, handle) : MFX_ERR_INVALID_HANDLE;
}
mfxStatus MFX_CDECL FreeCb(mfxHDL pthis, mfxFrameAllocResponse* response)
{
    return pthis ? Self(pthis)->FreeFrames(response) : MFX_ERR_INVALID_HANDLE;
}

// Bytes of one frame and the pitch of its first plane, 0 for a layout this allocator does not know.
mfxU32 FrameBytes(const mfxFrameInfo& info, mfxU32* pitch)
{
    // Both sizes are padded to 32, and LockFrame repeats the height padding to find the planes.
    // NV12 at 1920x1080 takes 1920 * 1088 * 3 / 2 = 3133440 bytes.
    const mfxU32 width = Align(info.Width, 32);
    const mfxU32 height = Align(info.Height, 32);
    switch (info.FourCC) {
    case MFX_FOURCC_NV12:
    case MFX_FOURCC_YV12:
        *pitch = width;
        return width * height * 3 / 2;
    case MFX_FOURCC_YUY2:
        *pitch = width * 2;
        return width * height * 2;
    case MFX_FOURCC_RGB4:
        *pitch = width * 4;
        return width * height * 4;
    default:
        return 0;
    }
}

} // namespace

SysMemFrameAllocator::SysMemFrameAllocator()
    : m_impl(new Impl)
{
    // Clears just the callback table of the base, so m_impl, already set, is left alone.
    std::memset(static_cast<mfxFrameAllocator*>(this), 0, sizeof(mfxFrameAllocator));
    pthis = this;
    Alloc = AllocCb;
    Lock = LockCb;
    Unlock = UnlockCb;
    GetHDL = GetHdlCb;
    Free = FreeCb;
}

SysMemFrameAllocator::~SysMemFrameAllocator()
{
    // Close uses the lock and list in m_impl, so it has to run before the delete.
    Close();
    delete m_impl;
}

mfxStatus SysMemFrameAllocator::Init(void*)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->initialised = true;
    return MFX_ERR_NONE;
}

// Releases all frames still outstanding and returns to the state before Init. The list is swapped
// out under the lock and freed outside it.
mfxStatus SysMemFrameAllocator::Close()
{
    std::vector<mfxFrameAllocResponse*> responses;
    {
        std::lock_guard<std::mutex> guard(m_impl->lock);
        responses.swap(m_impl->responses);
        m_impl->initialised = false;
    }
    for (mfxFrameAllocResponse* response : responses) {
        for (mfxU16 i = 0; i < response->NumFrameActual; ++i) {
            SysMemFrame* frame = static_cast<SysMemFrame*>(response->mids[i]);
            std::free(frame->block);
            delete frame;
        }
        delete[] response->mids;
        // With mids null, a later FreeFrames on this response returns MFX_ERR_NONE instead of
        // freeing again.
        response->mids = nullptr;
        response->NumFrameActual = 0;
    }
    return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::AllocFrames(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response)
{
    if (!request || !response)
        return MFX_ERR_NULL_PTR;
    if (!(request->Type & MFX_MEMTYPE_SYSTEM_MEMORY))
        return MFX_ERR_UNSUPPORTED;
    std::lock_guard<std::mutex> guard(m_impl->lock);
    if (!m_impl->initialised)
        return MFX_ERR_NOT_INITIALIZED;
    mfxU32 pitch = 0;
    const mfxU32 bytes = FrameBytes(request->Info, &pitch);
    if (bytes == 0)
        return MFX_ERR_UNSUPPORTED;
    // The suggested count wins, and the minimum is used only when no suggestion was given.
    const mfxU16 count = request->NumFrameSuggested ? request->NumFrameSuggested : request->NumFrameMin;
    if (count == 0)
        return MFX_ERR_UNSUPPORTED;

    mfxMemId* mids = new (std::nothrow) mfxMemId[count]();
    if (!mids)
        return MFX_ERR_MEMORY_ALLOC;
    for (mfxU16 i = 0; i < count; ++i) {
        SysMemFrame* frame = new (std::nothrow) SysMemFrame{request->Info, nullptr, pitch};
        // aligned_alloc expects a size that is a multiple of the alignment, hence the rounding.
        mfxU8* block = frame ? static_cast<mfxU8*>(std::aligned_alloc(32, Align(bytes, 32))) : nullptr;
        // Undoes the frames made so far, so a failure leaves nothing allocated and the response
        // untouched.
        if (!block) {
            delete frame;
            for (mfxU16 j = 0; j < i; ++j) {
                std::free(static_cast<SysMemFrame*>(mids[j])->block);
                delete static_cast<SysMemFrame*>(mids[j]);
            }
            delete[] mids;
            return MFX_ERR_MEMORY_ALLOC;
        }
        std::memset(block, 0, bytes);
        frame->block = block;
        mids[i] = frame;
    }
    response->mids = mids;
    response->NumFrameActual = count;
    m_impl->responses.push_back(response);
    return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::LockFrame(mfxMemId mid, mfxFrameData* data)
{
    if (!mid)
        return MFX_ERR_INVALID_HANDLE;
    if (!data)
        return MFX_ERR_LOCK_MEMORY;
    const SysMemFrame* frame = static_cast<const SysMemFrame*>(mid);
    // Must match the padding in FrameBytes, or the chroma pointers would miss their planes.
    const mfxU32 height = Align(frame->info.Height, 32);
    mfxU8* base = frame->block;
    // The pitch is split into two 16-bit halves: 65536 becomes 1 and 0, 7680 becomes 0 and 7680.
    data->PitchHigh = static_cast<mfxU16>(frame->pitch >> 16);
    data->PitchLow = static_cast<mfxU16>(frame->pitch & 0xFFFF);
    switch (frame->info.FourCC) {
    case MFX_FOURCC_NV12:
        data->Y = base;
        // For 1920x1080 the interleaved chroma starts at 1920 * 1088 = 2088960, with each V one
        // byte after its U.
        data->UV = base + frame->pitch * height;
        data->V = data->UV + 1;
        break;
    case MFX_FOURCC_YV12:
        data->Y = base;
        data->V = base + frame->pitch * height;
        // YV12 stores V before U, each at half pitch and half height: at 1920x1080, U follows V by
        // 960 * 1088 / 2 = 522240 bytes.
        data->U = data->V + frame->pitch / 2 * height / 2;
        break;
    case MFX_FOURCC_YUY2:
        data->Y = base;
        // Packed pixels repeat as Y, U, Y, V, so the pointers differ only by their byte within the
        // group.
        data->U = base + 1;
        data->V = base + 3;
        break;
    case MFX_FOURCC_RGB4:
        data->B = base;
        data->G = base + 1;
        data->R = base + 2;
        data->A = base + 3;
        break;
    default:
        return MFX_ERR_LOCK_MEMORY;
    }
    return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::UnlockFrame(mfxMemId mid, mfxFrameData* data)
{
    if (!mid)
        return MFX_ERR_INVALID_HANDLE;
    if (data) {
        // Only the caller's view is reset; the block remains allocated until its response is
        // freed.
        data->Y = data->U = data->V = data->A = nullptr;
        data->PitchHigh = data->PitchLow = 0;
    }
    return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::GetFrameHDL(mfxMemId, mfxHDL*)
{
    // Frames in system memory have no device handle to give out.
    return MFX_ERR_UNSUPPORTED;
}

// Frees the frames of a response this allocator handed out. Removing it from the list first keeps
// Close from releasing the same frames again.
mfxStatus SysMemFrameAllocator::FreeFrames(mfxFrameAllocResponse* response)
{
    if (!response)
        return MFX_ERR_NULL_PTR;
    std::lock_guard<std::mutex> guard(m_impl->lock);
    bool known = false;
    for (auto it = m_impl->responses.begin(); it != m_impl->responses.end(); ++it) {
        if (*it == response) {
            m_impl->responses.erase(it);
            known = true;
            break;
        }
    }
    // An unknown response with null mids holds nothing, for instance after an earlier free, and
    // counts as success; one with mids did not come from here.
    if (!known)
        return response->mids ? MFX_ERR_INVALID_HANDLE : MFX_ERR_NONE;
    for (mfxU16 i = 0; i < response->NumFrameActual; ++i) {
        SysMemFrame* frame = static_cast<SysMemFrame*>(response->mids[i]);
        std::free(frame->block);
        delete frame;
    }
    delete[] response->mids;
    response->mids = nullptr;
    response->NumFrameActual = 0;
    return MFX_ERR_NONE;
}
