#pragma once
#include <MediaSdk/MediaSdk.h>

// Receives each encoded picture on the encoder's output thread; a nonzero answer ends the thread.
class INotifier
{
public:
    virtual mfxStatus Notify(mfxBitstream* bitstream) = 0;

protected:
    ~INotifier() = default;
};
