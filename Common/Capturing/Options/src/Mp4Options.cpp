/*
 * Sets up MP4 with 128000 bit/s sound by default.
 */
#include <Options/Mp4Options.h>

CMp4Options::CMp4Options(COptionsProvider* owner) : CBitrateOptions(OutputTypeMp4, L"MP4", L".mp4", 128000, owner) {}
