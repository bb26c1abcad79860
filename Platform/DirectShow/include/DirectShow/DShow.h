// Everything an application or a filter of the media streaming layer includes.
#pragma once

#include "StrmIf.h"
#include "Control.h"
#include "Uuids.h"
#include "AmVideo.h"
#include "MmReg.h"
#include "EvCode.h"
#include "VfwMsgs.h"
