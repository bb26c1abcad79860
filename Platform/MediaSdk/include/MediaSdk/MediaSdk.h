#pragma once
// The Media SDK API served in-process by the software runtime of this library:
// sessions, the H.264 encoder (x264) and the video-processing stage (libswscale).
#include <mfxvideo.h>
#include <mfxvideo++.h>
