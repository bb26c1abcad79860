// File extensions the media engine's demuxers name, for the media source's registration.
#pragma once

#include <string>
#include <vector>

namespace sysfilters {

// Lower-case extensions with their dot (".mp4"), sorted and unique: those of every demuxer that reads
// pictures or sound, together with the common ones a demuxer may not list.
std::vector<std::wstring> ReadableExtensions();

}  // namespace sysfilters
