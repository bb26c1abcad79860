// Builds the DxDiag containers from what this system tells about itself.
#pragma once

#include "DxDiagContainer.h"

// A new root container with "DxDiag_SystemInfo" and "DxDiag_DisplayDevices", one reference.
DxDiagContainer* CollectSystemInfo();
