#pragma once
#include <mfxvideo.h>
#include <stdint.h>
#include <x264.h>

// Maps encoder parameters onto x264's: target usage to preset, rate control with its buffer,
// GOP size and reference distance, profile and level, slices, frame rate and aspect; at most four frame
// threads and a look-ahead of at most one GOP, run on the encoding thread.
// Returns MFX_ERR_INVALID_VIDEO_PARAM for parameters x264 cannot take.
mfxStatus MapToX264(const mfxVideoParam& par, x264_param_t* x264);

// The x264 preset name for a target usage (1 best quality .. 7 best speed; 0 counts as 4).
const char* PresetForTargetUsage(mfxU16 targetUsage);

// Kilobits of the rate-control buffer the parameters ask for (0 when none).
mfxU32 BufferKbits(const mfxVideoParam& par);
