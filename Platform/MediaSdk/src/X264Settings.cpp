/*
 * Translates a set of encoder parameters into x264's own structure. MapToX264 loads a preset
 * first, then overwrites the picture, GOP, threading and rate-control fields, and lets the profile
 * restrict the result last, so the order of the steps matters. Nothing is kept between calls, and
 * when an error is returned the x264 structure may already be partly filled in.
 */
#include "X264Settings.h"

#include <algorithm>
#include <thread>

namespace {

// x264's own choice is one and a half threads a core.
int EncoderThreads()
{
    // The core count is 0 when the system cannot tell, and the lower bound turns that into one
    // thread. Two cores give 3 threads; four give 6, cut to 4.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores * 3 / 2, 1, 4);
}

mfxU32 Multiplier(const mfxVideoParam& par)
{
    return par.mfx.BRCParamMultiplier ? par.mfx.BRCParamMultiplier : 1;
}

// A null result makes MapToX264 skip the profile step, so an unset or unlisted profile is ignored
// instead of refused.
const char* ProfileName(mfxU16 profile)
{
    switch (profile) {
    case MFX_PROFILE_AVC_BASELINE:
    case MFX_PROFILE_AVC_CONSTRAINED_BASELINE:
        return "baseline";
    case MFX_PROFILE_AVC_MAIN:
        return "main";
    case MFX_PROFILE_AVC_HIGH:
        return "high";
    default:
        return nullptr;
    }
}

} // namespace

const char* PresetForTargetUsage(mfxU16 targetUsage)
{
    static const char* const kPresets[] = {"slower", "slow", "medium", "fast", "faster", "veryfast", "ultrafast"};
    if (targetUsage == 0 || targetUsage > 7)
        targetUsage = MFX_TARGETUSAGE_BALANCED;
    return kPresets[targetUsage - 1];
}

mfxU32 BufferKbits(const mfxVideoParam& par)
{
    if (par.mfx.RateControlMethod != MFX_RATECONTROL_CBR && par.mfx.RateControlMethod != MFX_RATECONTROL_VBR)
        return 0;
    // The field counts kilobytes in units of the multiplier: 125 with a multiplier of 1 is 1000
    // kilobits.
    if (par.mfx.BufferSizeInKB)
        return par.mfx.BufferSizeInKB * Multiplier(par) * 8;
    // One second of the peak rate.
    const mfxU32 peak = std::max(par.mfx.TargetKbps, par.mfx.MaxKbps) * Multiplier(par);
    return peak;
}

mfxStatus MapToX264(const mfxVideoParam& par, x264_param_t* x)
{
    const mfxFrameInfo& info = par.mfx.FrameInfo;
    // The preset resets the whole structure, so it has to come before the assignments below.
    if (x264_param_default_preset(x, PresetForTargetUsage(par.mfx.TargetUsage), nullptr) < 0)
        return MFX_ERR_INVALID_VIDEO_PARAM;

    x->i_csp = X264_CSP_NV12;
    x->i_width = info.CropW ? info.CropW : info.Width;
    x->i_height = info.CropH ? info.CropH : info.Height;
    // NV12 keeps one chroma sample pair for two by two pixels, so an odd size is refused.
    if (x->i_width <= 0 || x->i_height <= 0 || (x->i_width & 1) || (x->i_height & 1))
        return MFX_ERR_INVALID_VIDEO_PARAM;
    if (!info.FrameRateExtN || !info.FrameRateExtD)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    x->i_fps_num = info.FrameRateExtN;
    x->i_fps_den = info.FrameRateExtD;
    // The time base is the inverse of the frame rate, so one tick is one picture: 25/1 gives ticks
    // of 1/25 second.
    x->i_timebase_num = info.FrameRateExtD;
    x->i_timebase_den = info.FrameRateExtN;
    x->b_vfr_input = 0;
    x->b_repeat_headers = 1;
    x->b_annexb = 1;
    x->i_log_level = X264_LOG_NONE;
    if (info.AspectRatioW && info.AspectRatioH) {
        x->vui.i_sar_width = info.AspectRatioW;
        x->vui.i_sar_height = info.AspectRatioH;
    }
    if (info.PicStruct == MFX_PICSTRUCT_FIELD_TFF || info.PicStruct == MFX_PICSTRUCT_FIELD_BFF) {
        x->b_interlaced = 1;
        x->b_tff = info.PicStruct == MFX_PICSTRUCT_FIELD_TFF;
    }

    // The GOP follows the parameters exactly: no scene cuts, a fixed B-frame pattern.
    const mfxU16 gop = par.mfx.GopPicSize;
    // The encoder forces the I and IDR pictures of the schedule itself.
    if (gop) {
        // With a finite interval x264 would add key frames of its own between the forced ones.
        x->i_keyint_max = X264_KEYINT_MAX_INFINITE;
        x->i_scenecut_threshold = 0;
    }
    if (par.mfx.GopRefDist) {
        // A reference distance of 3 leaves two B-frames between references, and 1 leaves none; 0
        // keeps the preset's choice.
        x->i_bframe = std::min(par.mfx.GopRefDist - 1, 16);
        x->i_bframe_adaptive = X264_B_ADAPT_NONE;
        // A GOP of 2 with a distance of 5 asks for 4 B-frames and gets 1.
        if (gop && x->i_bframe >= gop)
            x->i_bframe = gop - 1;
    }
    x->b_open_gop = (par.mfx.GopOptFlag & MFX_GOP_CLOSED) ? 0 : x->b_open_gop;
    // Every picture x264 holds costs several times its size (the half-pel planes, the look-ahead's copy):
    // frame threads beyond four gain little beside the renderer, the look-ahead of a fixed GOP plans up to
    // the next I picture, and it runs on the encoding thread rather than buffering pictures for a thread
    // of its own.
    x->i_threads = EncoderThreads();
    if (gop)
        x->rc.i_lookahead = std::min(x->rc.i_lookahead, int(gop));
    x->i_sync_lookahead = 0;
    if (par.mfx.NumSlice)
        x->i_slice_count = par.mfx.NumSlice;
    if (par.mfx.NumRefFrame)
        x->i_frame_reference = par.mfx.NumRefFrame;
    if (par.mfx.CodecLevel)
        x->i_level_idc = par.mfx.CodecLevel == MFX_LEVEL_AVC_1b ? 9 : par.mfx.CodecLevel;

    const mfxU32 mult = Multiplier(par);
    switch (par.mfx.RateControlMethod) {
    case MFX_RATECONTROL_CQP:
        x->rc.i_rc_method = X264_RC_CQP;
        x->rc.i_qp_constant = par.mfx.QPI ? par.mfx.QPI : 26;
        x->rc.b_mb_tree = 0;
        break;
    case MFX_RATECONTROL_CBR:
    case MFX_RATECONTROL_VBR: {
        if (!par.mfx.TargetKbps)
            return MFX_ERR_INVALID_VIDEO_PARAM;
        const bool cbr = par.mfx.RateControlMethod == MFX_RATECONTROL_CBR;
        x->rc.i_rc_method = X264_RC_ABR;
        x->rc.i_bitrate = par.mfx.TargetKbps * mult;
        // A peak below the target is raised to it: target 1000 with an unset peak gives 1000.
        x->rc.i_vbv_max_bitrate = cbr ? x->rc.i_bitrate
                                      : std::max(par.mfx.MaxKbps * mult, par.mfx.TargetKbps * mult);
        x->rc.i_vbv_buffer_size = BufferKbits(par);
        // Both sizes share the multiplier, so it cancels out: 50 of 125 KB is 0.4. The cap matters
        // because x264 reads a value above 1 as kilobits, not as a fraction.
        if (par.mfx.BufferSizeInKB && par.mfx.InitialDelayInKB)
            x->rc.f_vbv_buffer_init = std::min(1.0f, float(par.mfx.InitialDelayInKB) / par.mfx.BufferSizeInKB);
        if (cbr)
            x->i_nal_hrd = X264_NAL_HRD_CBR;
        break;
    }
    case MFX_RATECONTROL_AVBR:
        if (!par.mfx.TargetKbps)
            return MFX_ERR_INVALID_VIDEO_PARAM;
        x->rc.i_rc_method = X264_RC_ABR;
        x->rc.i_bitrate = par.mfx.TargetKbps * mult;
        break;
    default:
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }

    const char* profile = ProfileName(par.mfx.CodecProfile);
    // This comes last because it switches off tools the profile lacks, whatever was set above.
    if (profile && x264_param_apply_profile(x, profile) < 0)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    return MFX_ERR_NONE;
}
