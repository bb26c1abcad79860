/*
 * Checks and corrects encoding parameters, opens x264 with them and turns NV12 surfaces into H.264
 * bitstreams on a worker thread. Init has to come first, since it opens x264, fills m_par and
 * starts the worker. EncodeFrameAsync then queues jobs, Run passes them in order to EncodeJob, and
 * Write copies a coded picture into its bitstream on whichever thread brings the two together.
 * m_lock guards the queues, counters and timestamps both threads use, and it is released while
 * x264 encodes. The outcome reaches the application through sync points in the shared SyncTable.
 */
#include "SoftEncoder.h"

#include "SyncTable.h"
#include "X264Settings.h"

#include <algorithm>
#include <cstring>

namespace {

// Pictures queued for the worker before submission answers MFX_WRN_DEVICE_BUSY.
const size_t kQueueDepth = 4;

// Atomic because the submitting thread raises the count while the worker may be lowering it for
// the same surface.
void LockSurface(mfxFrameSurface1* s) { __atomic_add_fetch(&s->Data.Locked, 1, __ATOMIC_ACQ_REL); }
void UnlockSurface(mfxFrameSurface1* s) { __atomic_sub_fetch(&s->Data.Locked, 1, __ATOMIC_ACQ_REL); }

mfxU16 FrameTypeOf(int x264Type, bool idr)
{
    if (idr || x264Type == X264_TYPE_IDR)
        return MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF | MFX_FRAMETYPE_IDR;
    switch (x264Type) {
    case X264_TYPE_I:
        return MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF;
    case X264_TYPE_P:
        return MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF;
    case X264_TYPE_BREF:
        return MFX_FRAMETYPE_B | MFX_FRAMETYPE_REF;
    default:
        return MFX_FRAMETYPE_B;
    }
}

// A ChromaFormat of 0 counts as unset and passes; Query later fills in 4:2:0 for it.
bool Supported(const mfxFrameInfo& info)
{
    return info.FourCC == MFX_FOURCC_NV12 && (info.ChromaFormat == 0 || info.ChromaFormat == MFX_CHROMAFORMAT_YUV420);
}

} // namespace

// Works in two modes. Without an input it marks the configurable fields with 1; with one it copies
// the input and repairs the copy. Values that cannot be served are zeroed and give
// MFX_ERR_UNSUPPORTED, while values with a usable neighbour are replaced and give only a warning.
// Init relies on this split to decide whether it can go on.
mfxStatus SoftEncoder::Query(const mfxVideoParam* in, mfxVideoParam* out)
{
    if (!out)
        return MFX_ERR_NULL_PTR;
    if (!in) {
        // Mark what can be configured.
        std::memset(&out->mfx, 0, sizeof(out->mfx));
        out->mfx.CodecId = 1;
        out->mfx.CodecProfile = out->mfx.CodecLevel = out->mfx.TargetUsage = 1;
        out->mfx.GopPicSize = out->mfx.GopRefDist = out->mfx.GopOptFlag = out->mfx.IdrInterval = 1;
        out->mfx.RateControlMethod = out->mfx.TargetKbps = out->mfx.MaxKbps = out->mfx.BufferSizeInKB = 1;
        out->mfx.NumSlice = out->mfx.NumRefFrame = 1;
        out->mfx.FrameInfo.FourCC = out->mfx.FrameInfo.Width = out->mfx.FrameInfo.Height = 1;
        out->mfx.FrameInfo.CropW = out->mfx.FrameInfo.CropH = 1;
        out->mfx.FrameInfo.FrameRateExtN = out->mfx.FrameInfo.FrameRateExtD = 1;
        out->mfx.FrameInfo.AspectRatioW = out->mfx.FrameInfo.AspectRatioH = 1;
        out->mfx.FrameInfo.PicStruct = out->mfx.FrameInfo.ChromaFormat = 1;
        out->IOPattern = 1;
        out->AsyncDepth = 1;
        return MFX_ERR_NONE;
    }
    // The struct copy below would overwrite the caller's own extension buffer list, so it is saved
    // here and put back afterwards.
    mfxExtBuffer** ext = out->ExtParam;
    const mfxU16 numExt = out->NumExtParam;
    *out = *in;
    out->ExtParam = ext;
    out->NumExtParam = numExt;
    mfxInfoMFX& m = out->mfx;
    mfxFrameInfo& f = m.FrameInfo;
    bool corrected = false;
    bool unsupported = false;

    if (m.CodecId != MFX_CODEC_AVC) {
        m.CodecId = 0;
        unsupported = true;
    }
    if (f.FourCC && !Supported(f)) {
        f.FourCC = 0;
        unsupported = true;
    }
    if (f.ChromaFormat == 0 && f.FourCC) {
        f.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    }
    // Sizes are coded sizes in whole macroblocks: 1920x1088 passes, but 1920x1080 fails because
    // 1080 % 16 is 8. A size of 0 passes as unset.
    if ((f.Width % 16) || f.Width > 4096 || (f.Height % 16) || f.Height > 4096) {
        f.Width = f.Height = 0;
        unsupported = true;
    }
    // The sums are computed as int, so large 16-bit crop values cannot wrap around and pass. If
    // the size was zeroed just above, any non-zero crop is cleared here as well.
    if (f.CropW > f.Width || f.CropH > f.Height || f.CropX + f.CropW > f.Width || f.CropY + f.CropH > f.Height) {
        f.CropX = f.CropY = f.CropW = f.CropH = 0;
        unsupported = true;
    }
    if (out->IOPattern & MFX_IOPATTERN_IN_VIDEO_MEMORY) {
        out->IOPattern = 0;
        unsupported = true;
    }
    if (m.TargetUsage > 7) {
        m.TargetUsage = MFX_TARGETUSAGE_BALANCED;
        corrected = true;
    }
    if (m.GopRefDist > 16) {
        m.GopRefDist = 16;
        corrected = true;
    }
    // Runs after the cap at 16, so both limits hold: a GopRefDist of 20 with a GopPicSize of 8
    // goes to 16 and then to 8.
    if (m.GopPicSize && m.GopRefDist > m.GopPicSize) {
        m.GopRefDist = m.GopPicSize;
        corrected = true;
    }
    switch (m.RateControlMethod) {
    case 0:
    case MFX_RATECONTROL_CBR:
    case MFX_RATECONTROL_VBR:
    case MFX_RATECONTROL_CQP:
    case MFX_RATECONTROL_AVBR:
        break;
    default:
        m.RateControlMethod = MFX_RATECONTROL_CBR;
        corrected = true;
    }
    // Comes after the switch so that an unknown method replaced by CBR also gets matching rates. A
    // target of 3000 with a maximum of 5000 ends with both at 3000.
    if (m.RateControlMethod == MFX_RATECONTROL_CBR && m.MaxKbps != m.TargetKbps && m.TargetKbps) {
        m.MaxKbps = m.TargetKbps;
        corrected = true;
    }
    if (m.RateControlMethod == MFX_RATECONTROL_VBR && m.MaxKbps && m.MaxKbps < m.TargetKbps) {
        m.MaxKbps = m.TargetKbps;
        corrected = true;
    }
    switch (m.CodecProfile) {
    case 0:
    case MFX_PROFILE_AVC_BASELINE:
    case MFX_PROFILE_AVC_CONSTRAINED_BASELINE:
    case MFX_PROFILE_AVC_MAIN:
    case MFX_PROFILE_AVC_HIGH:
        break;
    default:
        m.CodecProfile = MFX_PROFILE_AVC_HIGH;
        corrected = true;
    }
    // Level 1b lies outside the numeric range from 1 to 5.2, so it needs its own test.
    if (m.CodecLevel && (m.CodecLevel < MFX_LEVEL_AVC_1 || m.CodecLevel > MFX_LEVEL_AVC_52) && m.CodecLevel != MFX_LEVEL_AVC_1b) {
        m.CodecLevel = 0;
        corrected = true;
    }
    if (f.PicStruct != 0 && f.PicStruct != MFX_PICSTRUCT_PROGRESSIVE && f.PicStruct != MFX_PICSTRUCT_FIELD_TFF
        && f.PicStruct != MFX_PICSTRUCT_FIELD_BFF) {
        f.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
        corrected = true;
    }
    // An unsupported value outweighs any correction made along the way.
    if (unsupported)
        return MFX_ERR_UNSUPPORTED;
    return corrected ? MFX_WRN_INCOMPATIBLE_VIDEO_PARAM : MFX_ERR_NONE;
}

mfxStatus SoftEncoder::QueryIOSurf(const mfxVideoParam* par, mfxFrameAllocRequest* request)
{
    if (!par || !request)
        return MFX_ERR_NULL_PTR;
    if (par->mfx.CodecId != MFX_CODEC_AVC || !Supported(par->mfx.FrameInfo))
        return MFX_ERR_INVALID_VIDEO_PARAM;
    std::memset(request, 0, sizeof(*request));
    request->Info = par->mfx.FrameInfo;
    // A full queue keeps this many surfaces locked; the suggested extra one lets the caller fill a
    // picture meanwhile.
    request->NumFrameMin = kQueueDepth;
    request->NumFrameSuggested = kQueueDepth + 1;
    request->Type = MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY;
    return MFX_ERR_NONE;
}

SoftEncoder::SoftEncoder(SyncTable& sync)
    : m_sync(sync)
{
}

SoftEncoder::~SoftEncoder()
{
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // wait condition and going to sleep.
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // The join must precede the cleanup below, because the worker may still be inside x264 and
    // using a surface. Once it has returned, the queues and the encoder belong to this thread
    // alone.
    if (m_worker.joinable())
        m_worker.join();
    for (const Job& job : m_jobs) {
        if (job.surface)
            UnlockSurface(job.surface);
    }
    for (const Slot& slot : m_slots)
        m_sync.Complete(slot.point, MFX_ERR_ABORTED);
    if (m_x264)
        x264_encoder_close(m_x264);
}

// Runs the parameters through Query, fills in defaults, opens x264 and then records the values
// actually in use. A correction warning from Query does not stop it and is returned at the end.
mfxStatus SoftEncoder::Init(const mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    if (m_x264)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    mfxVideoParam checked = {};
    mfxStatus status = Query(par, &checked);
    // Errors are negative and warnings positive, so corrected parameters go on from here.
    if (status < MFX_ERR_NONE)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    checked.ExtParam = nullptr;
    checked.NumExtParam = 0;
    if (checked.mfx.RateControlMethod == 0)
        checked.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
    if (checked.mfx.TargetUsage == 0)
        checked.mfx.TargetUsage = MFX_TARGETUSAGE_BALANCED;
    if (checked.mfx.FrameInfo.PicStruct == 0)
        checked.mfx.FrameInfo.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    if (checked.IOPattern == 0)
        checked.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;

    x264_param_t x;
    const mfxStatus mapped = MapToX264(checked, &x);
    if (mapped != MFX_ERR_NONE)
        return mapped;
    m_x264 = x264_encoder_open(&x);
    if (!m_x264)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    // The largest number of pictures x264 may hold back; EncodeFrameAsync uses it to decide from
    // which picture on a bitstream can be promised.
    m_delay = x264_encoder_maximum_delayed_frames(m_x264);

    // What the encoder runs with, as GetVideoParam reports it.
    x264_encoder_parameters(m_x264, &x);
    const mfxU32 bufferKbits = BufferKbits(checked);
    if (bufferKbits && !checked.mfx.BufferSizeInKB) {
        const mfxU32 mult = checked.mfx.BRCParamMultiplier ? checked.mfx.BRCParamMultiplier : 1;
        // Kilobits are rounded up to kilobytes, then divided by the multiplier and capped to 16
        // bits: 4001 kbit gives 4008 / 8 = 501 with a multiplier of 1.
        checked.mfx.BufferSizeInKB = static_cast<mfxU16>(std::min<mfxU32>((bufferKbits + 7) / 8 / mult, 0xFFFF));
    }
    // GopRefDist is the distance between reference pictures, one more than the B pictures between
    // them: 2 B pictures give 3.
    if (!checked.mfx.GopRefDist)
        checked.mfx.GopRefDist = static_cast<mfxU16>(x.i_bframe + 1);
    if (!checked.mfx.GopPicSize)
        checked.mfx.GopPicSize = static_cast<mfxU16>(std::min(x.i_keyint_max, 0xFFFF));
    if (!checked.mfx.NumRefFrame)
        checked.mfx.NumRefFrame = static_cast<mfxU16>(x.i_frame_reference);
    if (!checked.mfx.CodecLevel && x.i_level_idc > 0)
        checked.mfx.CodecLevel = static_cast<mfxU16>(x.i_level_idc);
    if (!checked.mfx.CodecProfile)
        checked.mfx.CodecProfile = MFX_PROFILE_AVC_HIGH;
    if (!checked.AsyncDepth)
        checked.AsyncDepth = static_cast<mfxU16>(kQueueDepth);
    m_par = checked;

    // Started last, so the worker sees m_x264 and m_par complete. Neither changes again while it
    // runs, which is why they are read elsewhere without m_lock.
    m_worker = std::thread(&SoftEncoder::Run, this);
    return status;
}

mfxStatus SoftEncoder::GetVideoParam(mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    std::lock_guard<std::mutex> guard(m_lock);
    mfxExtBuffer** ext = par->ExtParam;
    const mfxU16 numExt = par->NumExtParam;
    *par = m_par;
    par->ExtParam = ext;
    par->NumExtParam = numExt;
    return MFX_ERR_NONE;
}

mfxStatus SoftEncoder::GetEncodeStat(mfxEncodeStat* stat)
{
    if (!stat)
        return MFX_ERR_NULL_PTR;
    std::lock_guard<std::mutex> guard(m_lock);
    std::memset(stat, 0, sizeof(*stat));
    stat->NumFrame = static_cast<mfxU32>(m_encodedFrames);
    stat->NumBit = m_encodedBits;
    // Covers pictures still queued as well as those inside x264: 10 submitted and 7 coded give 3.
    stat->NumCachedFrame = static_cast<mfxU32>(m_submitted - m_encodedFrames);
    return MFX_ERR_NONE;
}

// Picks the forced type from the display index, or 0 to leave the choice to x264. With a
// GopPicSize of 30 and an IdrInterval of 1, pictures 0 and 60 become IDR and 30 and 90 become I.
// An IdrInterval of 0 makes each GOP start an IDR.
mfxU16 SoftEncoder::ScheduledType(mfxU64 index) const
{
    const mfxU64 gop = m_par.mfx.GopPicSize;
    if (!gop)
        return 0;
    if (index % (gop * (m_par.mfx.IdrInterval + 1)) == 0)
        return MFX_FRAMETYPE_IDR;
    return index % gop == 0 ? MFX_FRAMETYPE_I : 0;
}

// Queues a picture, or a flush request when surface is null, and binds the bitstream if a coded
// picture can be promised for it. MFX_ERR_MORE_DATA with a surface still means the picture was
// accepted; with a null surface it means nothing is left to drain.
mfxStatus SoftEncoder::EncodeFrameAsync(mfxEncodeCtrl* ctrl, mfxFrameSurface1* surface, mfxBitstream* bs,
                                        mfxSyncPoint* syncp)
{
    if (!bs || !syncp)
        return MFX_ERR_NULL_PTR;
    if (!bs->Data || bs->MaxLength == 0)
        return MFX_ERR_NULL_PTR;
    if (surface) {
        const mfxFrameInfo& f = surface->Info;
        if (!surface->Data.Y || !surface->Data.UV || !surface->Data.Pitch)
            return MFX_ERR_NULL_PTR;
        if (f.FourCC != MFX_FOURCC_NV12 || f.CropW != m_par.mfx.FrameInfo.CropW || f.CropH != m_par.mfx.FrameInfo.CropH)
            return MFX_ERR_INVALID_VIDEO_PARAM;
    }

    std::unique_lock<std::mutex> guard(m_lock);
    if (m_stop)
        return MFX_ERR_ABORTED;
    // Tested before any state changes, so the caller can repeat the same call after a busy answer.
    // The job being encoded still counts, since Run removes it only afterwards.
    if (m_jobs.size() >= kQueueDepth)
        return MFX_WRN_DEVICE_BUSY;

    // With m_delay at 2, pictures 1 and 2 get no bitstream and picture 3 is the first to get one.
    // After 5 pictures m_bound is 3, so two null-surface calls are promised the remaining pictures
    // and a third is not.
    bool promised;
    if (surface) {
        ++m_submitted;
        promised = m_submitted > static_cast<std::uint64_t>(m_delay);
        LockSurface(surface);
        m_jobs.push_back(Job{surface, ctrl ? ctrl->FrameType : mfxU16(0)});
    } else {
        promised = m_bound < m_submitted;
        if (promised)
            m_jobs.push_back(Job{nullptr, 0});
    }
    if (!promised) {
        guard.unlock();
        m_wake.notify_all();
        return MFX_ERR_MORE_DATA;
    }
    ++m_bound;
    const Slot slot{bs, m_sync.Add()};
    *syncp = slot.point;
    // x264 may deliver sooner than its maximum delay, so the picture can already be here. At most
    // one of m_early and m_slots holds entries, which keeps pictures and bitstreams paired in
    // order.
    if (!m_early.empty()) {
        Coded coded = std::move(m_early.front());
        m_early.pop_front();
        Write(slot, coded);
    } else {
        m_slots.push_back(slot);
    }
    guard.unlock();
    m_wake.notify_all();
    return MFX_ERR_NONE;
}

void SoftEncoder::Run()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return;
        const Job job = m_jobs.front();
        // EncodeJob takes m_lock itself and the mutex is not recursive, so it must be free here.
        // This also lets submissions continue during the encode.
        guard.unlock();
        EncodeJob(job);
        guard.lock();
        // The job leaves the queue before its surface is unlocked, both under m_lock, so the
        // destructor never finds and unlocks it a second time.
        m_jobs.pop_front();
        if (job.surface)
            UnlockSurface(job.surface);
    }
}

// Feeds one surface to x264, or flushes it when the job has none, then pairs any coded picture
// with the oldest waiting bitstream. Must be called without m_lock held.
void SoftEncoder::EncodeJob(const Job& job)
{
    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    x264_picture_t out;
    x264_picture_init(&out);
    int bytes;
    if (job.surface) {
        const mfxFrameSurface1& s = *job.surface;
        const mfxU32 pitch = s.Data.Pitch;
        x264_picture_t in;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_NV12;
        in.img.i_plane = 2;
        in.img.plane[0] = s.Data.Y + s.Info.CropY * pitch + s.Info.CropX;
        // NV12 chroma has half the rows and stores U and V as byte pairs, so the column is rounded
        // down to a pair: CropX 5 starts at byte 4.
        in.img.plane[1] = s.Data.UV + s.Info.CropY / 2 * pitch + (s.Info.CropX & ~1);
        in.img.i_stride[0] = in.img.i_stride[1] = static_cast<int>(pitch);
        std::int64_t index;
        mfxU16 forced;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            index = m_nextIndex++;
            m_timeStamps[index] = s.Data.TimeStamp;
            // A type requested by the caller wins over the GOP schedule.
            forced = job.frameType ? job.frameType : ScheduledType(static_cast<mfxU64>(index));
        }
        // The display index serves as the timestamp for x264, so the picture that comes out later
        // can be matched to its entry in m_timeStamps despite reordering.
        in.i_pts = index;
        if (forced & MFX_FRAMETYPE_IDR)
            in.i_type = X264_TYPE_IDR;
        else if (forced & MFX_FRAMETYPE_I)
            in.i_type = X264_TYPE_I;
        bytes = x264_encoder_encode(m_x264, &nals, &nalCount, &in, &out);
    } else {
        // A flush call may come back empty while pictures are still on their way.
        bytes = 0;
        while (bytes == 0 && x264_encoder_delayed_frames(m_x264) > 0)
            bytes = x264_encoder_encode(m_x264, &nals, &nalCount, nullptr, &out);
    }

    std::lock_guard<std::mutex> guard(m_lock);
    if (bytes < 0) {
        // x264 failed: the picture bound to the oldest bitstream is lost.
        if (!m_slots.empty()) {
            m_sync.Complete(m_slots.front().point, MFX_ERR_UNKNOWN);
            m_slots.pop_front();
        }
        return;
    }
    // For a surface this is normal: x264 has kept the picture and will return it in a later call.
    if (bytes == 0) {
        if (!job.surface && x264_encoder_delayed_frames(m_x264) == 0) {
            // Nothing left to come out: bitstreams still waiting get nothing.
            for (const Slot& slot : m_slots)
                m_sync.Complete(slot.point, MFX_ERR_MORE_DATA);
            m_bound -= m_slots.size();
            m_slots.clear();
        }
        return;
    }
    Coded coded;
    coded.bytes.reserve(static_cast<size_t>(bytes));
    for (int i = 0; i < nalCount; ++i)
        coded.bytes.insert(coded.bytes.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    coded.frameType = FrameTypeOf(out.i_type, out.b_keyframe && out.i_type == X264_TYPE_IDR);
    auto ts = m_timeStamps.find(out.i_pts);
    coded.timeStamp = ts != m_timeStamps.end() ? ts->second : MFX_TIMESTAMP_UNKNOWN;
    // Each entry is used once; erasing it keeps the map limited to pictures still in x264.
    if (ts != m_timeStamps.end())
        m_timeStamps.erase(ts);
    coded.dts = out.i_dts;
    ++m_encodedFrames;
    m_encodedBits += static_cast<std::uint64_t>(bytes) * 8;
    if (m_slots.empty()) {
        m_early.push_back(std::move(coded));
        return;
    }
    const Slot slot = m_slots.front();
    m_slots.pop_front();
    Write(slot, coded);
}

// Appends the coded picture after the data already in the bitstream. Both callers hold m_lock.
void SoftEncoder::Write(const Slot& slot, const Coded& coded)
{
    mfxBitstream& bs = *slot.bs;
    const size_t at = static_cast<size_t>(bs.DataOffset) + bs.DataLength;
    // The first test keeps the unsigned subtraction from wrapping. With 100 bytes used of 1000, a
    // picture of up to 900 bytes fits.
    if (at > bs.MaxLength || bs.MaxLength - at < coded.bytes.size()) {
        m_sync.Complete(slot.point, MFX_ERR_NOT_ENOUGH_BUFFER);
        return;
    }
    std::memcpy(bs.Data + at, coded.bytes.data(), coded.bytes.size());
    bs.DataLength += static_cast<mfxU32>(coded.bytes.size());
    bs.FrameType = coded.frameType;
    bs.PicStruct = m_par.mfx.FrameInfo.PicStruct;
    bs.TimeStamp = coded.timeStamp;
    const mfxFrameInfo& f = m_par.mfx.FrameInfo;
    // Converts frame units to the 90 kHz clock: a dts of 3 at 30/1 frames per second gives 3 *
    // 90000 * 1 / 30 = 9000.
    bs.DecodeTimeStamp = coded.dts * 90000 * static_cast<mfxI64>(f.FrameRateExtD) / f.FrameRateExtN;
    // Comes last, because the waiting application may read the bitstream as soon as the point is
    // finished.
    m_sync.Complete(slot.point, MFX_ERR_NONE);
}
