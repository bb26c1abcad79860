/*
 * Copies or scales the crop area of one NV12 surface into that of another, finishing before the
 * call returns. Init validates both formats and creates a scaler only when the crop sizes differ;
 * RunFrameVPPAsync then takes the scaling or the plain copy path depending on m_scale. Since the
 * work is done at once, callers get the shared completed sync point and no surface is kept. The
 * object has no lock of its own around m_par, m_scale and m_frames.
 */
#include "SoftVpp.h"

#include "SyncTable.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// A crop size of 0 means the full surface, so a non-zero offset with it fails: Width 1920, CropW 0
// and CropX 16 reach 1936.
bool Valid(const mfxFrameInfo& f)
{
    const mfxU16 w = f.CropW ? f.CropW : f.Width;
    const mfxU16 h = f.CropH ? f.CropH : f.Height;
    return f.FourCC == MFX_FOURCC_NV12 && w > 0 && h > 0 && f.CropX + w <= f.Width && f.CropY + h <= f.Height;
}

mfxU16 CropW(const mfxFrameInfo& f) { return f.CropW ? f.CropW : f.Width; }
mfxU16 CropH(const mfxFrameInfo& f) { return f.CropH ? f.CropH : f.Height; }

} // namespace

mfxStatus SoftVpp::QueryIOSurf(const mfxVideoParam* par, mfxFrameAllocRequest request[2])
{
    if (!par || !request)
        return MFX_ERR_NULL_PTR;
    if (!Valid(par->vpp.In) || !Valid(par->vpp.Out))
        return MFX_ERR_INVALID_VIDEO_PARAM;
    std::memset(request, 0, 2 * sizeof(mfxFrameAllocRequest));
    request[0].Info = par->vpp.In;
    // One surface on each side is enough, because no picture is held between calls.
    request[0].NumFrameMin = request[0].NumFrameSuggested = 1;
    request[0].Type = MFX_MEMTYPE_FROM_VPPIN | MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY;
    request[1].Info = par->vpp.Out;
    request[1].NumFrameMin = request[1].NumFrameSuggested = 1;
    request[1].Type = MFX_MEMTYPE_FROM_VPPOUT | MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY;
    return MFX_ERR_NONE;
}

SoftVpp::~SoftVpp()
{
    sws_freeContext(m_scale);
}

mfxStatus SoftVpp::Init(const mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    // m_par starts zeroed and is filled only at the end of a successful Init, where the format
    // must be NV12. A non-zero FourCC therefore marks an initialised object, and a failed Init can
    // be tried again.
    if (m_par.vpp.In.FourCC)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    if (!Valid(par->vpp.In) || !Valid(par->vpp.Out))
        return MFX_ERR_INVALID_VIDEO_PARAM;
    if (par->IOPattern & (MFX_IOPATTERN_IN_VIDEO_MEMORY | MFX_IOPATTERN_OUT_VIDEO_MEMORY))
        return MFX_ERR_INVALID_VIDEO_PARAM;
    // Extension buffers are only checked for null entries; their contents are not read, and the
    // list is dropped from m_par below.
    for (mfxU16 i = 0; i < par->NumExtParam; ++i) {
        if (!par->ExtParam || !par->ExtParam[i])
            return MFX_ERR_NULL_PTR;
    }
    const mfxFrameInfo& in = par->vpp.In;
    const mfxFrameInfo& out = par->vpp.Out;
    // Compares the effective crop sizes, not the surface sizes, so differing padding alone needs
    // no scaler.
    if (CropW(in) != CropW(out) || CropH(in) != CropH(out)) {
        m_scale = sws_getContext(CropW(in), CropH(in), AV_PIX_FMT_NV12, CropW(out), CropH(out), AV_PIX_FMT_NV12,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_scale)
            return MFX_ERR_MEMORY_ALLOC;
    }
    m_par = *par;
    m_par.ExtParam = nullptr;
    m_par.NumExtParam = 0;
    return MFX_ERR_NONE;
}

mfxStatus SoftVpp::GetVideoParam(mfxVideoParam* par) const
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    // Keeps the caller's extension buffer list, which the struct copy would replace with the null
    // one in m_par.
    mfxExtBuffer** ext = par->ExtParam;
    const mfxU16 numExt = par->NumExtParam;
    *par = m_par;
    par->ExtParam = ext;
    par->NumExtParam = numExt;
    return MFX_ERR_NONE;
}

mfxStatus SoftVpp::GetVPPStat(mfxVPPStat* stat) const
{
    if (!stat)
        return MFX_ERR_NULL_PTR;
    std::memset(stat, 0, sizeof(*stat));
    stat->NumFrame = m_frames;
    return MFX_ERR_NONE;
}

mfxStatus SoftVpp::RunFrameVPPAsync(mfxFrameSurface1* in, mfxFrameSurface1* out, mfxSyncPoint* syncp)
{
    if (!in)
        return MFX_ERR_MORE_DATA; // nothing is held back
    if (!out || !syncp)
        return MFX_ERR_NULL_PTR;
    if (!in->Data.Y || !in->Data.UV || !out->Data.Y || !out->Data.UV || !in->Data.Pitch || !out->Data.Pitch)
        return MFX_ERR_NULL_PTR;
    const mfxFrameInfo& fi = in->Info;
    const mfxFrameInfo& fo = out->Info;
    // The scaler was built for the crop sizes given to Init, so both surfaces must still match
    // them. Crop offsets may differ from call to call.
    if (fi.FourCC != MFX_FOURCC_NV12 || fo.FourCC != MFX_FOURCC_NV12 || CropW(fi) != CropW(m_par.vpp.In)
        || CropH(fi) != CropH(m_par.vpp.In) || CropW(fo) != CropW(m_par.vpp.Out) || CropH(fo) != CropH(m_par.vpp.Out))
        return MFX_ERR_INVALID_VIDEO_PARAM;

    // With CropX 5, CropY 4 and a pitch of 64, luma starts at 4 * 64 + 5 = 261 and chroma at 2 *
    // 64 + 4 = 132.
    const mfxU8* srcPlanes[2] = {in->Data.Y + fi.CropY * in->Data.Pitch + fi.CropX,
                                 in->Data.UV + fi.CropY / 2 * in->Data.Pitch + (fi.CropX & ~1)};
    mfxU8* dstPlanes[2] = {out->Data.Y + fo.CropY * out->Data.Pitch + fo.CropX,
                           out->Data.UV + fo.CropY / 2 * out->Data.Pitch + (fo.CropX & ~1)};
    if (m_scale) {
        const int srcStride[2] = {in->Data.Pitch, in->Data.Pitch};
        const int dstStride[2] = {out->Data.Pitch, out->Data.Pitch};
        sws_scale(m_scale, srcPlanes, srcStride, 0, CropH(fi), dstPlanes, dstStride);
    } else {
        const mfxU16 w = CropW(fi);
        const mfxU16 h = CropH(fi);
        for (mfxU16 y = 0; y < h; ++y)
            std::memcpy(dstPlanes[0] + y * out->Data.Pitch, srcPlanes[0] + y * in->Data.Pitch, w);
        // Odd sizes round up so the last chroma samples are included: a 5x5 area copies 3 rows of
        // 6 bytes.
        for (mfxU16 y = 0; y < (h + 1) / 2; ++y)
            std::memcpy(dstPlanes[1] + y * out->Data.Pitch, srcPlanes[1] + y * in->Data.Pitch, (w + 1) & ~1);
    }
    out->Data.TimeStamp = in->Data.TimeStamp;
    out->Data.FrameOrder = in->Data.FrameOrder;
    // An input without a picture structure leaves the output's own value in place.
    out->Info.PicStruct = fi.PicStruct ? fi.PicStruct : fo.PicStruct;
    ++m_frames;
    *syncp = SyncTable::Completed();
    return MFX_ERR_NONE;
}
