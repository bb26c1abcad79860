// Umbrella header of the Win32 layer.
#pragma once

#include "WinTypes.h"
#include "Unknown.h"
