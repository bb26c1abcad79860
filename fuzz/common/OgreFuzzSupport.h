// The scene-loader harnesses' engine: one OGRE root without a render system, and a scene load from a
// file of the scratch folder that cleans up everything it made.
#pragma once

#include <string>

namespace fuzz {

// Loads the scene file (engine errors are expected answers to bad input and are swallowed).
void LoadScene(const std::string& path);

}  // namespace fuzz
