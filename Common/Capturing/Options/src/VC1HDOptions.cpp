/*
 * Sets up the VC-1 HD entry, sharing .mts with AVCHD.
 */
#include <Options/VC1HDOptions.h>

CVC1HDOptions::CVC1HDOptions(COptionsProvider* owner) : COptions(OutputTypeVc1Hd, L"Blu Ray VC-1 HD Video", L".mts", owner) {}
