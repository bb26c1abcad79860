/*
 * Sets up MPEG-2 with both bitrates left to the encoder.
 */
#include <Options/Mpeg2Options.h>

CMpeg2Options::CMpeg2Options(COptionsProvider* owner) : CBitrateOptions(OutputTypeMpeg2, L"Mpeg2", L".mpg", -1, owner) {}
