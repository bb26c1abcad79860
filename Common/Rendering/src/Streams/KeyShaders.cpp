/*
 * Builds the Ogre materials that run the pixel shaders of the keying passes. CreatePassMaterial
 * loads the source from the program's resources, compiles it with the given defines and wires its
 * samplers to texture units; SetConstant later changes single values, and RemovePassMaterial
 * undoes the creation. The program is named after its material plus "_ps", a link that creation
 * and removal must both keep.
 */
#include <Rendering/KeyShaders.h>

#include <Log/GlobalLog.h>
#include <Log/Log.h>
#include <Win32/Resources.h>

#include <OgreGpuProgramManager.h>
#include <OgreHighLevelGpuProgram.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <vector>

namespace KeyShaders {
namespace {

// The sampler names of each program, in unit order.
std::vector<const char*> SamplersOf(int resource) {
  // A sampler's position in the list is its texture unit, so this order must match the inputs
  // given to the pass.
  switch (resource) {
    case ChromaKey: return {"Picture", "Threshold"};
    case PostProcessing: return {"Picture", "Shadow"};
    case Threshold: return {"Picture"};
    case Shadow: return {"Silhouette"};
    case Blur: return {"Shadow"};
    case Coloring: return {"texture0"};
  }
  return {};
}

// Units the program reads only at the pixel's own texel: nearest reads give the same values, cheaper.
bool ReadsOnlyCentre(int resource, int unit) {
  switch (resource) {
    case ChromaKey: return unit == 0;
    case PostProcessing: return true;
    case Coloring: return true;
  }
  return false;
}

}  // namespace

std::string LoadSource(int resource) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(resource), L"HLSL");
  if (!found) return std::string();
  HGLOBAL data = LoadResource(nullptr, found);
  const DWORD size = SizeofResource(nullptr, found);
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  // The size is passed explicitly because resource data need not end in a null character. A
  // missing or unloadable resource gives an empty string, which the caller treats as failure.
  return bytes ? std::string(bytes, size) : std::string();
}

Ogre::MaterialPtr CreatePassMaterial(const std::string& materialName, int resource, int textureUnits,
                                     const std::string& defines) {
  const std::string programName = materialName + "_ps";
  const std::string source = LoadSource(resource);
  if (source.empty()) {
    MC_LOG(LOGTYPE_ERROR, ("No shader resource for " + programName).c_str(), E_FAIL);
    return Ogre::MaterialPtr();
  }
  const std::string group = Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
  Ogre::HighLevelGpuProgramPtr program = Ogre::HighLevelGpuProgramManager::getSingleton().createProgram(
      programName, group, "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
  program->setSource(source);
  // Defines must be set before load, which is where the source is compiled.
  if (!defines.empty()) program->setParameter("preprocessor_defines", defines);
  try {
    program->load();
  } catch (const Ogre::Exception& e) {
    // Only logged here: the check below handles a thrown error and a silent compile failure in the
    // same way.
    MC_LOG(LOGTYPE_ERROR, e.getFullDescription().c_str(), E_FAIL);
  }
  if (!program->isLoaded() || program->hasCompileError()) {
    MC_LOG(LOGTYPE_ERROR, ("Shader " + programName + " does not compile").c_str(), E_FAIL);
    // Frees the name, as Ogre refuses to create a second program under one that is still
    // registered.
    Ogre::HighLevelGpuProgramManager::getSingleton().remove(program);
    return Ogre::MaterialPtr();
  }

  Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(materialName, group);
  Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(false);
  pass->setDepthCheckEnabled(false);
  pass->setDepthWriteEnabled(false);
  pass->setCullingMode(Ogre::CULL_NONE);
  for (int unit = 0; unit < textureUnits; ++unit) {
    Ogre::TextureUnitState* state = pass->createTextureUnitState();
    // Clamping keeps reads beyond the edge, as in a blur, from wrapping to the opposite side of
    // the picture.
    state->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
    if (ReadsOnlyCentre(resource, unit)) state->setTextureFiltering(Ogre::TFO_NONE);
  }
  pass->setFragmentProgram(programName, true);
  Ogre::GpuProgramParametersSharedPtr params = pass->getFragmentProgramParameters();
  // Setting a constant the program lacks, for example one left out by a define, is then ignored;
  // otherwise Ogre would throw.
  params->setIgnoreMissingParams(true);
  const std::vector<const char*> samplers = SamplersOf(resource);
  // A GLSL sampler takes the number of its unit: for ChromaKey, "Picture" gets 0 and "Threshold"
  // gets 1.
  for (size_t unit = 0; unit < samplers.size(); ++unit) params->setNamedConstant(samplers[unit], int(unit));
  return material;
}

void RemovePassMaterial(const std::string& materialName) {
  const std::string group = Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
  // Each piece is checked on its own, so removing a material that was never or only partly built
  // does no harm.
  if (Ogre::MaterialManager::getSingleton().resourceExists(materialName, group))
    Ogre::MaterialManager::getSingleton().remove(materialName, group);
  if (Ogre::HighLevelGpuProgramManager::getSingleton().resourceExists(materialName + "_ps", group))
    Ogre::HighLevelGpuProgramManager::getSingleton().remove(materialName + "_ps", group);
}

void SetConstant(Ogre::Material* material, const char* name, float value) {
  // A null material, or one without a technique or fragment program, is passed over silently.
  if (!material || !material->getNumTechniques()) return;
  Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
  if (!pass || !pass->hasFragmentProgram()) return;
  pass->getFragmentProgramParameters()->setNamedConstant(name, value);
}

}  // namespace KeyShaders
