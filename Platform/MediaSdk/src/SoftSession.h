#pragma once
#include "SoftEncoder.h"
#include "SoftVpp.h"
#include "SyncTable.h"

#include <memory>
#include <mutex>

// A session of the software runtime: its sync points, its encoder and its VPP once initialised.
struct _mfxSession
{
    mfxIMPL impl = MFX_IMPL_SOFTWARE;
    mfxVersion version = {};
    std::mutex lock; // guards the component pointers
    SyncTable sync;
    std::shared_ptr<SoftEncoder> encoder;
    std::shared_ptr<SoftVpp> vpp;
};
