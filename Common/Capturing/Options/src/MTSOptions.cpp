/*
 * Sets up the transport-stream entry, with .m2ts where AVCHD has .mts.
 */
#include <Options/MTSOptions.h>

CMTSOptions::CMTSOptions(COptionsProvider* owner) : COptions(OutputTypeM2ts, L"Mpeg 2 Transport", L".m2ts", owner) {}
