/*
 * Sets up the Matroska entry; the base class does the rest.
 */
#include <Options/MKVOptions.h>

CMKVOptions::CMKVOptions(COptionsProvider* owner) : COptions(OutputTypeMkv, L"Matroska Video", L".mkv", owner) {}
