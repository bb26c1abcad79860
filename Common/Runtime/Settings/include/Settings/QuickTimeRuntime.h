// Whether a QuickTime runtime can be used by this program; decides whether the QuickTime output
// type is offered.
#pragma once

bool IsQuickTimeRuntimePresent();
