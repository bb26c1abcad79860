#pragma once
#include <mfxvideo.h>

struct SwsContext;

// The video-processing stage: copies or resizes NV12 pictures with libswscale, at once on the calling thread.
class SoftVpp
{
public:
    static mfxStatus QueryIOSurf(const mfxVideoParam* par, mfxFrameAllocRequest request[2]);

    SoftVpp() = default;
    ~SoftVpp();

    mfxStatus Init(const mfxVideoParam* par);
    mfxStatus GetVideoParam(mfxVideoParam* par) const;
    mfxStatus GetVPPStat(mfxVPPStat* stat) const;
    mfxStatus RunFrameVPPAsync(mfxFrameSurface1* in, mfxFrameSurface1* out, mfxSyncPoint* syncp);

private:
    mfxVideoParam m_par = {};
    SwsContext* m_scale = nullptr;
    mfxU32 m_frames = 0;
};
