// The pixel shaders of the chroma key and of colour correction: module resources of type "HLSL" holding
// GLSL sources for the GL render system, and the render-quad pass materials made of them.
#pragma once

#include <OgreMaterial.h>

#include <string>

namespace KeyShaders {

enum Resource {
  ChromaKey = 156,       // "ChromaKey_Main_Proc": sampler 0 picture, 1 threshold result
  PostProcessing = 157,  // "PostProcessing_Main_Proc": sampler 0 coloured picture, 1 blurred shadow
  Threshold = 158,       // "Threshold_Main_Proc": sampler 0 picture
  Shadow = 199,          // "Shadow_Main_PS": sampler 0 silhouette; compiled with "DOUBLE_BLUR=1"
  Blur = 200,            // "Blur_Main_PS": sampler 0 shadow
  Coloring = 205,        // "Coloring_Main_PS": sampler 0 picture
};

// The source text of the resource; empty when the module has none.
std::string LoadSource(int resource);

// Makes the material and its fragment program materialName + "_ps" in the default group: technique 0,
// pass 0 with textureUnits clamped units, the program's samplers bound to units 0, 1, ... and
// parameters that ignore constants the compiler removed. A program that does not compile is logged and
// removed again, and a null material is returned.
Ogre::MaterialPtr CreatePassMaterial(const std::string& materialName, int resource, int textureUnits,
                                     const std::string& defines = std::string());

// Removes the material and its program, when they exist.
void RemovePassMaterial(const std::string& materialName);

// Sets a float constant of technique 0, pass 0's fragment program; nothing when the material has none.
void SetConstant(Ogre::Material* material, const char* name, float value);

}  // namespace KeyShaders
