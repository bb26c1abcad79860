// The renderer calls the steps of a project load through its own callback type.
#pragma once

#include <Rendering/ProjectLoadingCallback.h>
