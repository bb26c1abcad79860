// Puts a chroma track in place of a template's trackbar: same number, rectangle and visibility.
#pragma once

#include <SkinControls/CChromaTrack.h>

namespace PaneTracks {
// False when the template has no such control. The track gets the range, the position and its value static.
bool Replace(CWnd* pane, CChromaTrack& track, UINT id, int min, int max, int pos, UINT labelId);
}  // namespace PaneTracks
