// The renderer's scene-wide colour correction: one compositor on the preview and on "RttTex".
#include <Rendering/Rendering.h>

#include <Log/GlobalLog.h>

#include <OgreCompositionPass.h>
#include <OgreCompositionTargetPass.h>
#include <OgreCompositionTechnique.h>
#include <OgreCompositor.h>
#include <OgreCompositorManager.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

namespace {

// The compositor is attached to and removed from viewports by this name, so creation and both
// calls must share it.
const char kCompositorName[] = "Scene_Color_Compositor";
const char kMaterialName[] = "Scene_Coloring_Material";
const char kProgramName[] = "Scene_Coloring_Material_ps";
// Ties the quad pass to notifyMaterialRender, which ignores passes with another identifier.
const Ogre::uint32 kColoringPass = 0x1010;
const WORD kColoringProgram = 205;

// The colouring program's text from the program's resources; empty when it is missing.
std::string ColoringProgramSource() {
  // A null module means the running executable, so the shader must be linked into that and not
  // into a library.
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(kColoringProgram), L"HLSL");
  if (!resource) return std::string();
  HGLOBAL loaded = LoadResource(nullptr, resource);
  const DWORD size = SizeofResource(nullptr, resource);
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  // Resource data need not end in a zero byte, so the length is passed explicitly.
  return bytes ? std::string(bytes, size) : std::string();
}

}  // namespace

// Returns 0 on every path; success shows only in m_colorCompositor being set. After a failure that
// pointer is still empty, so a later call tries again.
LRESULT CRendering::CreateColorCompositor() {
  if (m_colorCompositor) return 0;
  const std::string source = ColoringProgramSource();
  if (source.empty()) {
    MC_LOG(LOGTYPE_ERROR, "The colouring program resource is missing", E_FAIL);
    return 0;
  }
  const Ogre::String group = Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
  Invoke([&] {
    m_colorProgram = Ogre::HighLevelGpuProgramManager::getSingleton().createProgram(kProgramName, group, "glsl",
                                                                                     Ogre::GPT_FRAGMENT_PROGRAM);
    m_colorProgram->setSource(source);
    m_colorProgram->load();
    if (m_colorProgram->hasCompileError()) {
      MC_LOG(LOGTYPE_ERROR, "The colouring program does not compile", E_FAIL);
      // Removing the failed program frees its name, which the next attempt needs for
      // createProgram.
      Ogre::HighLevelGpuProgramManager::getSingleton().remove(m_colorProgram);
      m_colorProgram.reset();
      return;
    }

    m_colorCompositor = Ogre::CompositorManager::getSingleton().create(kCompositorName, group);
    Ogre::CompositionTechnique* technique = m_colorCompositor->createTechnique();
    Ogre::CompositionTechnique::TextureDefinition* texture = technique->createTextureDefinition("texture");
    // A width and height of zero make Ogre size the texture to the viewport.
    texture->width = 0;
    texture->height = 0;
    texture->formatList.push_back(Ogre::PF_A8R8G8B8);
    Ogre::CompositionTargetPass* previous = technique->createTargetPass();
    // The image rendered so far goes into the texture first. The output target then starts from
    // nothing and draws one full-screen quad that reads this texture.
    previous->setInputMode(Ogre::CompositionTargetPass::IM_PREVIOUS);
    previous->setOutputName("texture");
    Ogre::CompositionTargetPass* output = technique->getOutputTargetPass();
    output->setInputMode(Ogre::CompositionTargetPass::IM_NONE);
    Ogre::CompositionPass* quad = output->createPass(Ogre::CompositionPass::PT_RENDERQUAD);
    quad->setIdentifier(kColoringPass);
    quad->setInput(0, "texture");

    m_colorMaterial = Ogre::MaterialManager::getSingleton().create(kMaterialName, group);
    Ogre::Pass* pass = m_colorMaterial->getTechnique(0)->getPass(0);
    // The quad only copies corrected pixels over the screen, so lighting must not tint it and
    // depth must neither hide it nor be changed by it.
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(false);
    pass->setDepthWriteEnabled(false);
    pass->createTextureUnitState()->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
    pass->setFragmentProgram(kProgramName);
    // Sampler "texture0" reads unit 0, the same slot that setInput fills with the scene texture.
    // All three numbers have to agree.
    pass->getFragmentProgramParameters()->setNamedConstant("texture0", 0);
    quad->setMaterial(m_colorMaterial);

    m_previewColorInstance = InstallColorCompositor(m_viewport);
    // The render texture is optional; without it only the preview gets the correction.
    if (m_renderTexture) m_outputColorInstance = InstallColorCompositor(m_renderTextureViewport);
  });
  return 0;
}

// Attaches the compositor to one viewport and returns null if there is no viewport or Ogre
// refuses. Compositors start disabled, so setEnabled is needed for any effect, and the listener is
// what brings the colour values in.
Ogre::CompositorInstance* CRendering::InstallColorCompositor(Ogre::Viewport* viewport) {
  if (!viewport) return nullptr;
  Ogre::CompositorInstance* instance = Ogre::CompositorManager::getSingleton().addCompositor(viewport, kCompositorName);
  if (instance) {
    instance->addListener(this);
    instance->setEnabled(true);
  }
  return instance;
}

// The instance comes in by reference so that the caller's pointer is cleared, which makes a second
// call harmless. The listener is taken off before removeCompositor, because that call destroys the
// instance.
void CRendering::RemoveColorCompositor(Ogre::Viewport* viewport, Ogre::CompositorInstance*& instance) {
  if (!instance || !viewport) return;
  instance->setEnabled(false);
  instance->removeListener(this);
  Ogre::CompositorManager::getSingleton().removeCompositor(viewport, kCompositorName);
  instance = nullptr;
}

// Tears down users before what they use: the viewport's instance and chain, then the compositor,
// its material and last the program. Each pointer is reset, so CreateColorCompositor can build
// everything anew.
void CRendering::DestroyColorCompositor() {
  RemoveColorCompositor(m_viewport, m_previewColorInstance);
  // The manager may already be gone when Ogre is shut down, hence the check on its pointer.
  if (m_viewport && Ogre::CompositorManager::getSingletonPtr())
    Ogre::CompositorManager::getSingleton().removeCompositorChain(m_viewport);
  if (m_colorCompositor) {
    m_colorCompositor->removeAllTechniques();
    Ogre::CompositorManager::getSingleton().remove(m_colorCompositor);
    m_colorCompositor.reset();
  }
  if (m_colorMaterial) {
    Ogre::MaterialManager::getSingleton().remove(m_colorMaterial);
    m_colorMaterial.reset();
  }
  if (m_colorProgram) {
    Ogre::HighLevelGpuProgramManager::getSingleton().remove(m_colorProgram);
    m_colorProgram.reset();
  }
}

// Ogre calls this just before it draws the quad, so a changed colour setting shows in the next
// frame without rebuilding anything.
void CRendering::notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) {
  if (passId != kColoringPass || !material) return;
  // One copy serves all five constants, so they come from the same state even if the settings
  // change meanwhile. The constant names must match the uniforms in the shader text.
  const CColorsInfo colors = CopyColors();
  Ogre::GpuProgramParametersSharedPtr parameters =
      material->getTechnique(0)->getPass(0)->getFragmentProgramParameters();
  parameters->setNamedConstant("_brightness", colors.BrightnessConstant());
  parameters->setNamedConstant("_red", colors.RedConstant());
  parameters->setNamedConstant("_green", colors.GreenConstant());
  parameters->setNamedConstant("_blue", colors.BlueConstant());
  parameters->setNamedConstant("_saturation", colors.SaturationConstant());
}
