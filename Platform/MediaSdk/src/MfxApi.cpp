// The Media SDK C API of the software runtime.
#include "SoftSession.h"

#include <new>

namespace {

// The API level this runtime implements.
const mfxU16 kMajor = 1;
// Highest minor version a caller may ask for, and the one reported back.
const mfxU16 kMinor = 19;

// Copies the shared pointer under the lock and lets the caller work without it. The copy keeps the
// encoder alive if another thread closes or resets it during the call.
std::shared_ptr<SoftEncoder> EncoderOf(mfxSession session)
{
    std::lock_guard<std::mutex> guard(session->lock);
    return session->encoder;
}

// Same scheme as EncoderOf: the lock covers the copy, not the frame processing that follows.
std::shared_ptr<SoftVpp> VppOf(mfxSession session)
{
    std::lock_guard<std::mutex> guard(session->lock);
    return session->vpp;
}

} // namespace

extern "C" {

// Clears the output handle before any other check, so each later failure leaves the caller with
// null rather than a stale session.
mfxStatus MFX_CDECL MFXInit(mfxIMPL impl, mfxVersion* ver, mfxSession* session)
{
    if (!session)
        return MFX_ERR_NULL_PTR;
    *session = nullptr;
    // The low byte holds the base implementation and higher bits the acceleration interface, which
    // is ignored here: software combined with a D3D11 flag (0x0301) is reduced to 0x01 and
    // accepted. A hardware request is refused.
    const mfxIMPL base = impl & 0xFF;
    if (base != MFX_IMPL_AUTO && base != MFX_IMPL_SOFTWARE && base != MFX_IMPL_AUTO_ANY)
        return MFX_ERR_UNSUPPORTED;
    // A null version accepts whatever is here. Otherwise the major must match and the minor is a
    // minimum: 1.8 passes, while 1.20 and 2.0 are refused.
    if (ver && (ver->Major != kMajor || ver->Minor > kMinor))
        return MFX_ERR_UNSUPPORTED;
    // Callers use a C interface, so a failed allocation of the session is turned into a status
    // instead of an exception.
    _mfxSession* created = new (std::nothrow) _mfxSession;
    if (!created)
        return MFX_ERR_MEMORY_ALLOC;
    // Stores the level of the runtime, not the one requested, so a caller that asked for 1.8 reads
    // back 1.19.
    created->version.Major = kMajor;
    created->version.Minor = kMinor;
    *session = created;
    return MFX_ERR_NONE;
}

mfxStatus MFX_CDECL MFXInitEx(mfxInitParam par, mfxSession* session)
{
    mfxVersion version = par.Version;
    // Version overlays Major and Minor as one number. Zero means the caller set neither, and is
    // passed as null because 0.0 would fail the major check.
    return MFXInit(par.Implementation, version.Version ? &version : nullptr, session);
}

mfxStatus MFX_CDECL MFXClose(mfxSession session)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    // The mutex and sync state die with the session, so no other call may still be using the
    // handle.
    delete session; // components close with it
    return MFX_ERR_NONE;
}

mfxStatus MFX_CDECL MFXQueryIMPL(mfxSession session, mfxIMPL* impl)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    if (!impl)
        return MFX_ERR_NULL_PTR;
    *impl = session->impl;
    return MFX_ERR_NONE;
}

mfxStatus MFX_CDECL MFXQueryVersion(mfxSession session, mfxVersion* version)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    if (!version)
        return MFX_ERR_NULL_PTR;
    *version = session->version;
    return MFX_ERR_NONE;
}

// Sessions here stand alone: joining, disjoining and cloning are refused before the handle is even
// looked at.
mfxStatus MFX_CDECL MFXJoinSession(mfxSession, mfxSession) { return MFX_ERR_UNSUPPORTED; }
mfxStatus MFX_CDECL MFXDisjoinSession(mfxSession) { return MFX_ERR_UNSUPPORTED; }
mfxStatus MFX_CDECL MFXCloneSession(mfxSession, mfxSession*) { return MFX_ERR_UNSUPPORTED; }
// Any priority is accepted and dropped; MFXGetPriority goes on reporting normal.
mfxStatus MFX_CDECL MFXSetPriority(mfxSession session, mfxPriority)
{
    return session ? MFX_ERR_NONE : MFX_ERR_INVALID_HANDLE;
}
mfxStatus MFX_CDECL MFXGetPriority(mfxSession session, mfxPriority* priority)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    if (!priority)
        return MFX_ERR_NULL_PTR;
    *priority = MFX_PRIORITY_NORMAL;
    return MFX_ERR_NONE;
}
mfxStatus MFX_CDECL MFXDoWork(mfxSession) { return MFX_ERR_UNSUPPORTED; }

mfxStatus MFX_CDECL MFXVideoCORE_SetBufferAllocator(mfxSession, mfxBufferAllocator*) { return MFX_ERR_UNSUPPORTED; }
// System-memory surfaces come from the application, so no frame allocator is used.
mfxStatus MFX_CDECL MFXVideoCORE_SetFrameAllocator(mfxSession session, mfxFrameAllocator*)
{
    return session ? MFX_ERR_NONE : MFX_ERR_INVALID_HANDLE;
}
mfxStatus MFX_CDECL MFXVideoCORE_SetHandle(mfxSession, mfxHandleType, mfxHDL) { return MFX_ERR_UNSUPPORTED; }
mfxStatus MFX_CDECL MFXVideoCORE_GetHandle(mfxSession, mfxHandleType, mfxHDL*) { return MFX_ERR_UNSUPPORTED; }
mfxStatus MFX_CDECL MFXVideoCORE_QueryPlatform(mfxSession, mfxPlatform*) { return MFX_ERR_UNSUPPORTED; }

mfxStatus MFX_CDECL MFXVideoCORE_SyncOperation(mfxSession session, mfxSyncPoint syncp, mfxU32 wait)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    if (!syncp)
        return MFX_ERR_NULL_PTR;
    // Waits without taking the session lock, so other threads can keep submitting frames
    // meanwhile. The encoder is built on this same sync object.
    return session->sync.Wait(syncp, wait);
}

mfxStatus MFX_CDECL MFXVideoENCODE_Query(mfxSession session, mfxVideoParam* in, mfxVideoParam* out)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    // Needs no encoder instance, so parameters can be checked before MFXVideoENCODE_Init.
    return SoftEncoder::Query(in, out);
}

mfxStatus MFX_CDECL MFXVideoENCODE_QueryIOSurf(mfxSession session, mfxVideoParam* par, mfxFrameAllocRequest* request)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    return SoftEncoder::QueryIOSurf(par, request);
}

mfxStatus MFX_CDECL MFXVideoENCODE_Init(mfxSession session, mfxVideoParam* par)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    if (!par)
        return MFX_ERR_NULL_PTR;
    // Held across the whole Init, so two threads cannot both find the slot empty and each install
    // an encoder.
    std::lock_guard<std::mutex> guard(session->lock);
    if (session->encoder)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    auto encoder = std::make_shared<SoftEncoder>(session->sync);
    const mfxStatus status = encoder->Init(par);
    // Warnings are positive and errors negative, so an encoder that starts with a warning is kept,
    // while one that fails is destroyed on return and leaves the slot empty.
    if (status >= MFX_ERR_NONE)
        session->encoder = encoder;
    return status;
}

// Resets by replacement: the old encoder is taken out and a new one built from par, so nothing
// carries over. If the new Init fails, the session has no encoder and later calls report not
// initialized.
mfxStatus MFX_CDECL MFXVideoENCODE_Reset(mfxSession session, mfxVideoParam* par)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    if (!par)
        return MFX_ERR_NULL_PTR;
    std::shared_ptr<SoftEncoder> old;
    {
        // This scope must end before MFXVideoENCODE_Init is called, since that locks the same
        // non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> guard(session->lock);
        if (!session->encoder)
            return MFX_ERR_NOT_INITIALIZED;
        old.swap(session->encoder);
    }
    // Drops this reference before the new encoder is created, and outside the lock, so teardown
    // does not hold up other callers.
    old.reset();
    return MFXVideoENCODE_Init(session, par);
}

mfxStatus MFX_CDECL MFXVideoENCODE_Close(mfxSession session)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    // Receives the encoder from the session and releases it on return, after the guard is gone. A
    // second Close finds the slot empty and reports not initialized.
    std::shared_ptr<SoftEncoder> encoder;
    {
        std::lock_guard<std::mutex> guard(session->lock);
        encoder.swap(session->encoder);
    }
    return encoder ? MFX_ERR_NONE : MFX_ERR_NOT_INITIALIZED;
}

mfxStatus MFX_CDECL MFXVideoENCODE_GetVideoParam(mfxSession session, mfxVideoParam* par)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    auto encoder = EncoderOf(session);
    return encoder ? encoder->GetVideoParam(par) : MFX_ERR_NOT_INITIALIZED;
}

mfxStatus MFX_CDECL MFXVideoENCODE_GetEncodeStat(mfxSession session, mfxEncodeStat* stat)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    auto encoder = EncoderOf(session);
    return encoder ? encoder->GetEncodeStat(stat) : MFX_ERR_NOT_INITIALIZED;
}

mfxStatus MFX_CDECL MFXVideoENCODE_EncodeFrameAsync(mfxSession session, mfxEncodeCtrl* ctrl, mfxFrameSurface1* surface,
                                                    mfxBitstream* bs, mfxSyncPoint* syncp)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    // The lock is already released when encoding starts, so a long encode does not block other
    // calls on the session.
    auto encoder = EncoderOf(session);
    return encoder ? encoder->EncodeFrameAsync(ctrl, surface, bs, syncp) : MFX_ERR_NOT_INITIALIZED;
}

mfxStatus MFX_CDECL MFXVideoVPP_Query(mfxSession session, mfxVideoParam* in, mfxVideoParam* out)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    if (!out)
        return MFX_ERR_NULL_PTR;
    if (!in)
        return MFX_ERR_NONE;
    // Only the status of this trial call is used, as a test of whether the parameters are
    // supported; the surface requests are thrown away.
    mfxFrameAllocRequest request[2];
    const mfxStatus status = SoftVpp::QueryIOSurf(in, request);
    // The structure copy below would replace the caller's extension buffer list with the one from
    // in, so pointer and count are saved first and put back after.
    mfxExtBuffer** ext = out->ExtParam;
    const mfxU16 numExt = out->NumExtParam;
    *out = *in;
    out->ExtParam = ext;
    out->NumExtParam = numExt;
    // Warnings count as unsupported here too, unlike in Init, which accepts them. The parameters
    // have been copied to out either way.
    return status == MFX_ERR_NONE ? MFX_ERR_NONE : MFX_ERR_UNSUPPORTED;
}

mfxStatus MFX_CDECL MFXVideoVPP_QueryIOSurf(mfxSession session, mfxVideoParam* par, mfxFrameAllocRequest request[2])
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    return SoftVpp::QueryIOSurf(par, request);
}

mfxStatus MFX_CDECL MFXVideoVPP_Init(mfxSession session, mfxVideoParam* par)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    // As with the encoder, the lock spans check, Init and store, so only one instance can be
    // installed.
    std::lock_guard<std::mutex> guard(session->lock);
    if (session->vpp)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    auto vpp = std::make_shared<SoftVpp>();
    const mfxStatus status = vpp->Init(par);
    if (status >= MFX_ERR_NONE)
        session->vpp = vpp;
    return status;
}

mfxStatus MFX_CDECL MFXVideoVPP_Reset(mfxSession session, mfxVideoParam* par)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    {
        // The old stage is released under the lock, unlike in the encoder's Reset. The scope still
        // has to close before MFXVideoVPP_Init locks again.
        std::lock_guard<std::mutex> guard(session->lock);
        if (!session->vpp)
            return MFX_ERR_NOT_INITIALIZED;
        session->vpp.reset();
    }
    return MFXVideoVPP_Init(session, par);
}

mfxStatus MFX_CDECL MFXVideoVPP_Close(mfxSession session)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    // Outlives the guard below, so the stage is torn down after the lock is released, unless a
    // running call still holds a copy.
    std::shared_ptr<SoftVpp> vpp;
    {
        std::lock_guard<std::mutex> guard(session->lock);
        vpp.swap(session->vpp);
    }
    return vpp ? MFX_ERR_NONE : MFX_ERR_NOT_INITIALIZED;
}

mfxStatus MFX_CDECL MFXVideoVPP_GetVideoParam(mfxSession session, mfxVideoParam* par)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    auto vpp = VppOf(session);
    return vpp ? vpp->GetVideoParam(par) : MFX_ERR_NOT_INITIALIZED;
}

mfxStatus MFX_CDECL MFXVideoVPP_GetVPPStat(mfxSession session, mfxVPPStat* stat)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    auto vpp = VppOf(session);
    return vpp ? vpp->GetVPPStat(stat) : MFX_ERR_NOT_INITIALIZED;
}

// The auxiliary data argument is unnamed and ignored; only the surfaces and the sync point reach
// the stage.
mfxStatus MFX_CDECL MFXVideoVPP_RunFrameVPPAsync(mfxSession session, mfxFrameSurface1* in, mfxFrameSurface1* out,
                                                 mfxExtVppAuxData*, mfxSyncPoint* syncp)
{
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    auto vpp = VppOf(session);
    return vpp ? vpp->RunFrameVPPAsync(in, out, syncp) : MFX_ERR_NOT_INITIALIZED;
}

// The variant that returns a surface of its own choosing is refused; callers supply the output
// through MFXVideoVPP_RunFrameVPPAsync.
mfxStatus MFX_CDECL MFXVideoVPP_RunFrameVPPAsyncEx(mfxSession, mfxFrameSurface1*, mfxFrameSurface1*,
                                                   mfxFrameSurface1**, mfxSyncPoint*)
{
    return MFX_ERR_UNSUPPORTED;
}

} // extern "C"
