// Umbrella header of the Win32 layer.
#pragma once

#include "WinTypes.h"
#include "Unknown.h"
#include "WinError.h"
#include "Synch.h"
#include "ProcessThreads.h"
#include "Interlocked.h"
#include "TimeApi.h"
#include "FileApi.h"
