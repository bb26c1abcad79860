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
#include "PathApi.h"
#include "ShellFolders.h"
#include "StringApi.h"
#include "Crt.h"
#include "LocaleApi.h"
#include "DebugApi.h"
#include "ModuleApi.h"
#include "Resources.h"
