#pragma once
#include <mfxvideo.h>

// Frame allocator in system memory: NV12, YV12, YUY2 and RGB4 frames, one block per frame,
// handed out through the mfxFrameAllocator callbacks or called directly.
class SysMemFrameAllocator : public mfxFrameAllocator
{
public:
    SysMemFrameAllocator();
    virtual ~SysMemFrameAllocator();

    // No parameters are needed; any pointer is accepted.
    virtual mfxStatus Init(void* params);
    // Frees every response still allocated.
    virtual mfxStatus Close();
    virtual mfxStatus AllocFrames(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response);
    virtual mfxStatus LockFrame(mfxMemId mid, mfxFrameData* data);
    virtual mfxStatus UnlockFrame(mfxMemId mid, mfxFrameData* data);
    virtual mfxStatus GetFrameHDL(mfxMemId mid, mfxHDL* handle);
    virtual mfxStatus FreeFrames(mfxFrameAllocResponse* response);

private:
    struct Impl;
    Impl* m_impl;

    SysMemFrameAllocator(const SysMemFrameAllocator&) = delete;
    SysMemFrameAllocator& operator=(const SysMemFrameAllocator&) = delete;
};
