/*
 * Registers a GDI+ environment with GoogleTest during static initialisation, before any test runs.
 */
#include "RecordingOwner.h"

namespace {
// GoogleTest takes ownership, so nothing here deletes it.
const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);
}  // namespace
