/*
 * Sets up Flash Video with 128000 bit/s sound by default.
 */
#include <Options/FLVOptions.h>

CFLVOptions::CFLVOptions(COptionsProvider* owner) : CBitrateOptions(OutputTypeFlv, L"Flash Video", L".flv", 128000, owner) {}
