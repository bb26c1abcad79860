/*
 * Sets up the AVCHD entry, whose .mts extension VC-1 HD shares.
 */
#include <Options/AVCHDOptions.h>

CAVCHDOptions::CAVCHDOptions(COptionsProvider* owner) : COptions(OutputTypeAvchd, L"AVCHD Video", L".mts", owner) {}
