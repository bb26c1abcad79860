// The scene-loader harnesses' engine: one OGRE root, without a render system or, with
// MC_FUZZ_RENDER_SYSTEM=GL, on the GL render system with a hidden window of an X server (DISPLAY), and a
// scene load from a file of the scratch folder that cleans up everything it made.
#pragma once

#include <string>

namespace fuzz {

// Whether the run asks for the GL render system (MC_FUZZ_RENDER_SYSTEM=GL).
bool WithRenderSystem();
// Loads the scene file (engine errors are expected answers to bad input and are swallowed).
void LoadScene(const std::string& path);
// Writes a small set into folder/sub: "marker.scene" (a camera and a plane) and its material.
void WriteMarkerSet(const std::string& folder, const std::string& sub);

}  // namespace fuzz
