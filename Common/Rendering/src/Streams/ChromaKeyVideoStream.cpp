/*
 * Keys a video picture on blue or green with an Ogre compositor and puts a blurred shadow behind
 * it. AttachToScene builds the compositor on the video texture; its passes compute threshold, key,
 * shadow and blur, and a last pass combines them. The setters store values under a lock and raise
 * m_rekey, and UpdateTexture runs the passes again after a new picture or a change. During that
 * run notifyMaterialRender loads the current settings into each pass's shader constants. Where the
 * key and matte locks are held together, the key lock is taken first.
 */
#include <Rendering/ChromaKeyVideoStream.h>

#include <Rendering/KeyShaders.h>

#include <Log/GlobalLog.h>
#include <Runtime/XmlHelpers.h>

#include <OgreCompositionPass.h>
#include <OgreCompositionTargetPass.h>
#include <OgreCompositionTechnique.h>
#include <OgreCompositor.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

namespace {

const std::string& Group() { return Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME; }

// These ids tie the compositor to the shaders: BuildCompositor stamps them on its passes and
// notifyMaterialRender switches on them to know which constants to load.
enum : Ogre::uint32 {
  kColoringPass = 0x1010,
  kThresholdPass = 0x1111,
  kChromaPass = 0x1112,
  kShadowPass = 0x1113,
  kPostProcessPass = 0x1114,
  kBlurPass = 0x1115,
};

struct KeyMaterial {
  const char* suffix;
  int resource;
  int units;
  const char* defines;
};

// BuildCompositor picks the first five entries by index, so their order matters. The last one is
// reached by name only, when SetShadowPasses swaps it in.
const KeyMaterial kMaterials[] = {
    // The picture is uploaded as it lies in memory (blue, green, red): the first passes swap it back.
    {"_Threshold_Material", KeyShaders::Threshold, 1, "SWAP_RB=1"},
    {"_Chroma_Material", KeyShaders::ChromaKey, 2, "SWAP_RB=1"},
    {"_Shadow_Material", KeyShaders::Shadow, 1, "DOUBLE_BLUR=1"},
    {"_Blur_Material", KeyShaders::Blur, 1, ""},
    // The colour correction runs in the last pass: it changes no alpha, so the shadow reads the key.
    {"_PostProcess_Material", KeyShaders::PostProcessing, 2, "COLORING=1"},
    {"_PostProcessFlat_Material", KeyShaders::PostProcessing, 2, "COLORING=1,NO_SHADOW=1"},
};

// Holds a critical section until the end of the enclosing block, which is why many blocks below
// exist only to release a lock early.
struct Lock {
  explicit Lock(CRITICAL_SECTION* section) : s(section) { EnterCriticalSection(s); }
  ~Lock() { LeaveCriticalSection(s); }
  CRITICAL_SECTION* s;
};

// Every other type counts as upright, including 7 and 8, for which the shadow pass replaces the
// skew and scale itself.
ShadowAspect AspectOf(int type) {
  if (type == 3) return ShadowAspect::Clockwise90;
  if (type == 4) return ShadowAspect::CounterClockwise90;
  return ShadowAspect::Upright;
}

}  // namespace

CChromaKeyVideoStream::CChromaKeyVideoStream(IDirect3DProvider* provider, const char* name, const char* textureName)
    : CVideoTextureStream(provider, name, textureName) {
  m_kind = KindChromaKey;
  m_cropMode = CropCrop;
  m_coloringSwitch = false;
  InitializeCriticalSection(&m_keyLock);
  InitializeCriticalSection(&m_matteLock);
  InitializeCriticalSection(&m_shadowLock);
}

CChromaKeyVideoStream::~CChromaKeyVideoStream() {
  // Playback is stopped and the graph freed while the three locks still exist; deleting them
  // earlier would pull them from under any code still using them.
  EnterRender();
  if (m_control) m_control->Stop();
  CVideoTextureStream::FreeGraph();
  LeaveRender();
  DeleteCriticalSection(&m_shadowLock);
  DeleteCriticalSection(&m_matteLock);
  DeleteCriticalSection(&m_keyLock);
}

void CChromaKeyVideoStream::SetKeySettings(const CChromakeySettings& settings) {
  bool modeChanged = false;
  {
    // m_key is shared between two locks: this one covers the key values, m_matteLock the four
    // matte values. Copying field by field leaves the matte values untouched.
    Lock key(&m_keyLock);
    m_key.ThresholdLevel = settings.ThresholdLevel;
    m_key.ColorCurve = settings.ColorCurve;
    m_key.Softness = settings.Softness;
    m_key.ColorMode = settings.ColorMode;
    m_key.AlphaCurve = settings.AlphaCurve;
    m_key.Transparency = settings.Transparency;
    modeChanged = settings.ColorMode != m_cachedColorMode;
    m_cachedColorMode = settings.ColorMode;
  }
  // Raised after the values are stored, so an update that sees the flag also finds the new values.
  m_rekey = true;
  if (!modeChanged) return;
  // The blank picture's colour follows the colour mode, so a new mode needs a new surface. The key
  // lock is already released at this point.
  CreateBlankSurface();
  Lock crop(&m_cropLock);
  m_refresh = true;
}

void CChromaKeyVideoStream::SetMatteParameters(const CPostProcessingSettings& settings) {
  {
    Lock matte(&m_matteLock);
    m_key.SharpenMatte = settings.SharpenMatte;
    m_key.SharpenRange = settings.SharpenRange;
    m_key.ShrinkMatte = settings.ShrinkMatte;
    m_key.SoftenMatte = settings.SoftenMatte;
  }
  m_rekey = true;
}

void CChromaKeyVideoStream::SetShadowSettings(const CShadowSettings& settings) {
  {
    Lock shadow(&m_shadowLock);
    m_shadow = settings;
  }
  m_rekey = true;
}

CShadowSettings CChromaKeyVideoStream::GetShadowSettings() {
  Lock shadow(&m_shadowLock);
  return m_shadow;
}

void CChromaKeyVideoStream::GetKeySettings(CTransparency* copy) {
  // Both locks are held so the copy is consistent. Keep this order, key before matte, as in
  // ReadElement and the threshold pass; the reverse order elsewhere could deadlock.
  Lock key(&m_keyLock);
  Lock matte(&m_matteLock);
  static_cast<CChromakeySettings&>(*copy) = m_key;
  static_cast<CPostProcessingSettings&>(*copy) = m_key;
}

// Read as ARGB, mode 1 gives opaque blue and every other mode opaque green. It uses the cached
// mode, so that must be current before a blank surface is made.
DWORD CChromaKeyVideoStream::BlankColour() const { return m_cachedColorMode == 1 ? 0xFF0000FF : 0xFF00FF00; }

bool CChromaKeyVideoStream::BuildCompositor() {
  const std::string compositorName = m_name + "_ChromaKey_Compositor";
  Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
  // An existing compositor of this name counts as built, so a repeated call creates nothing twice.
  if (compositors.resourceExists(compositorName, Group())) return true;
  Ogre::MaterialPtr materials[6];
  for (int i = 0; i < 6; ++i) {
    materials[i] = KeyShaders::CreatePassMaterial(m_name + kMaterials[i].suffix, kMaterials[i].resource,
                                                  kMaterials[i].units, kMaterials[i].defines);
    if (!materials[i]) {
      MC_LOG(LOGTYPE_ERROR, ("The key of " + m_name + " cannot be built").c_str(), E_FAIL);
      // Removes the materials made before the failing one, so that a later attempt can create them
      // again under the same names.
      RemoveKeyPieces();
      return false;
    }
  }
  Ogre::CompositorPtr compositor = compositors.create(compositorName, Group());
  Ogre::CompositionTechnique* technique = compositor->createTechnique();
  for (const char* name : {"texture", "threshold", "chroma", "shadow", "blur"}) {
    Ogre::CompositionTechnique::TextureDefinition* texture = technique->createTextureDefinition(name);
    // Zero makes Ogre size the texture like the target the compositor runs on.
    texture->width = texture->height = 0;
    // Pictures go into "texture" without conversion (byte order RGBA, see CopyPicture).
    texture->formatList.push_back(std::string(name) == "texture" ? Ogre::PF_BYTE_RGBA : Ogre::PF_A8R8G8B8);
    // The passes' own targets are rewritten on every run, so the streams share them; "texture" keeps
    // the last picture between runs.
    texture->pooled = std::string(name) != "texture";
  }
  auto target = [&](const char* output) {
    Ogre::CompositionTargetPass* pass = technique->createTargetPass();
    // With no input mode Ogre does not copy the previous content in; each quad names the textures
    // it reads instead.
    pass->setInputMode(Ogre::CompositionTargetPass::IM_NONE);
    pass->setOutputName(output);
    return pass;
  };
  auto quad = [](Ogre::CompositionTargetPass* targetPass, Ogre::uint32 id, const Ogre::MaterialPtr& material,
                 std::initializer_list<const char*> inputs) {
    Ogre::CompositionPass* pass = targetPass->createPass(Ogre::CompositionPass::PT_RENDERQUAD);
    pass->setIdentifier(id);
    pass->setMaterial(material);
    size_t unit = 0;
    for (const char* input : inputs) pass->setInput(unit++, input);
  };
  // This target gets no pass, so nothing is drawn over the picture that was copied into it.
  target("texture");
  quad(target("threshold"), kThresholdPass, materials[0], {"texture"});
  quad(target("chroma"), kChromaPass, materials[1], {"texture", "threshold"});
  quad(target("shadow"), kShadowPass, materials[2], {"chroma"});
  quad(target("blur"), kBlurPass, materials[3], {"shadow"});
  Ogre::CompositionTargetPass* output = technique->getOutputTargetPass();
  output->setInputMode(Ogre::CompositionTargetPass::IM_NONE);
  quad(output, kPostProcessPass, materials[4], {"chroma", "blur"});
  {
    Lock shadow(&m_shadowLock);
    // Records which variant the technique is set to; UpdateTexture compares against it to notice
    // that the shadow was switched.
    m_shadowPassesOn = m_shadow.Enabled != 0;
  }
  SetShadowPasses(technique, m_shadowPassesOn);
  return true;
}

void CChromaKeyVideoStream::SetShadowPasses(Ogre::CompositionTechnique* technique, bool on) {
  // Without a shadow the post-processing pass ignores the blurred shadow: its two passes run once only.
  for (Ogre::CompositionTargetPass* pass : technique->getTargetPasses())
    if (pass->getOutputName() == "shadow" || pass->getOutputName() == "blur") pass->setOnlyInitial(!on);
  // ... and the last pass is the variant that does not read it.
  Ogre::CompositionTargetPass* output = technique->getOutputTargetPass();
  if (output && output->getNumPasses())
    output->getPass(0)->setMaterial(Ogre::MaterialManager::getSingleton().getByName(
        m_name + (on ? "_PostProcess_Material" : "_PostProcessFlat_Material"), Group()));
}

void CChromaKeyVideoStream::RemoveKeyPieces() {
  // The compositor goes first because its passes refer to the materials. Materials that were never
  // created are skipped by RemovePassMaterial, so this also works after a partial build.
  RemoveCompositor(m_name + "_ChromaKey_Compositor");
  for (const KeyMaterial& material : kMaterials) KeyShaders::RemovePassMaterial(m_name + material.suffix);
}

HRESULT CChromaKeyVideoStream::AttachToScene() {
  EnterRender();
  if (m_replacedTexture) {
    LeaveRender();
    return S_OK;
  }
  HRESULT hr = CVideoTextureStream::AttachToScene();
  Ogre::MaterialPtr sceneMaterial = Ogre::MaterialManager::getSingleton().getByName(m_textureName);
  if (SUCCEEDED(hr) && sceneMaterial) {
    if (!m_instance && m_videoTexture) {
      if (!BuildCompositor()) {
        LeaveRender();
        CVideoTextureStream::DetachFromScene();
        return E_FAIL;
      }
      AddCompositor(m_name + "_ChromaKey_Compositor");
      // A new compositor has no result yet, so the next UpdateTexture must run the passes even
      // without a new picture.
      m_keyed = false;
    }
    Ogre::Pass* pass = sceneMaterial->getTechnique(0)->getPass(0);
    // The key's alpha decides how much of the scene shows through. Writing depth would let
    // keyed-out areas hide objects drawn behind them later.
    pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
    pass->setDepthWriteEnabled(false);
  }
  LeaveRender();
  return hr;
}

HRESULT CChromaKeyVideoStream::DetachFromScene() {
  EnterRender();
  if (m_replacedTexture) {
    Lock textures(&m_textureLock);
    Ogre::MaterialPtr sceneMaterial = Ogre::MaterialManager::getSingleton().getByName(m_textureName);
    if (m_videoTexture && sceneMaterial) {
      // The compositor and its materials are taken down before the base class detaches the texture
      // they work on.
      RemoveKeyPieces();
      Ogre::Pass* pass = sceneMaterial->getTechnique(0)->getPass(0);
      pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
      pass->setDepthWriteEnabled(false);
    }
  }
  const HRESULT hr = CVideoTextureStream::DetachFromScene();
  LeaveRender();
  return hr;
}

void CChromaKeyVideoStream::UpdateTexture() {
  // The base class goes first, so the checks below see the state of the current picture.
  CVideoTextureStream::UpdateTexture();
  Lock textures(&m_textureLock);
  if (!m_videoTexture || !m_instance) return;
  bool shadows;
  {
    Lock shadow(&m_shadowLock);
    shadows = m_shadow.Enabled != 0;
  }
  // The input texture keeps the last picture: a changed setting keys it again without a new copy.
  bool changed = !m_keyed || m_copied || m_keyedAspect != m_aspectType;
  // The exchange must run on every call, which a short-circuiting || would not ensure. Clearing
  // the flag before the passes read the settings means that a setter arriving during the run
  // raises it again and gets another run.
  changed |= m_rekey.exchange(false);
  if (shadows != m_shadowPassesOn) {
    m_shadowPassesOn = shadows;
    SetShadowPasses(m_instance->getTechnique(), shadows);
    // Ogre works from a compiled form of the chain, so the changed passes and material take effect
    // only after it is marked for recompiling.
    m_instance->getChain()->_markDirty();
    changed = true;
  }
  // The same picture with the same settings keys to the same result: the passes run again only for a
  // new picture or a change.
  if (!changed) return;
  // Rendering the texture's own target runs the compositor, and with it notifyMaterialRender for
  // its passes.
  m_videoTexture->getBuffer()->getRenderTarget()->update(true);
  m_copied = true;
  m_keyed = true;
  m_keyedAspect = m_aspectType;
}

HRESULT CChromaKeyVideoStream::WriteElement(LPCWSTR projectPath, IXMLDOMDocument* document, IXMLDOMElement* parent) {
  IXMLDOMElement* source = nullptr;
  if (IsElementNamed(parent, L"Source")) {
    source = parent;
    // The extra reference balances the Release at the end, which serves both this branch and the
    // one that appends a new element.
    source->AddRef();
  } else {
    source = AppendElement(document, L"Source", parent);
  }
  if (!source) return E_FAIL;
  const HRESULT hr = CVideoTextureStream::WriteElement(projectPath, document, source);
  {
    // Working from a copy means that neither the key nor the matte lock is held while the XML is
    // written.
    CTransparency key;
    GetKeySettings(&key);
    key.WriteElement(document, source);
  }
  {
    Lock shadow(&m_shadowLock);
    m_shadow.WriteElement(document, source);
  }
  source->Release();
  return hr;
}

HRESULT CChromaKeyVideoStream::ReadElement(LPCWSTR projectPath, IXMLDOMElement* element) {
  if (!element || !IsElementNamed(element, L"Source")) return E_FAIL;
  {
    Lock key(&m_keyLock);
    Lock matte(&m_matteLock);
    m_key.ReadElement(element);
  }
  {
    Lock shadow(&m_shadowLock);
    m_shadow.ReadElement(element);
  }
  const HRESULT hr = CVideoTextureStream::ReadElement(projectPath, element);
  if (FAILED(hr)) return hr;
  {
    Lock key(&m_keyLock);
    // BlankColour answers from this cached mode, so it is updated before the blank surface is made
    // again.
    m_cachedColorMode = m_key.ColorMode;
  }
  CreateBlankSurface();
  Lock crop(&m_cropLock);
  m_refresh = true;
  return S_OK;
}

void CChromaKeyVideoStream::notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) {
  Ogre::Material* m = material.get();
  switch (passId) {
    case kThresholdPass: {
      Lock key(&m_keyLock);
      KeyShaders::SetConstant(m, "_threshold", m_key.ThresholdConstant());
      KeyShaders::SetConstant(m, "fColorCurve", m_key.ColorCurveConstant());
      KeyShaders::SetConstant(m, "fSoftness", m_key.SoftnessConstant());
      KeyShaders::SetConstant(m, "bBlue", m_key.BlueConstant());
      // Taken while the key lock is held, following the order of GetKeySettings.
      Lock matte(&m_matteLock);
      const float shrink = m_key.ShrinkConstant();
      KeyShaders::SetConstant(m, "_shrink", shrink);
      // Without shrinking the pass reads the picture only at the pixel's own texel: nearest reads give
      // the same values, cheaper.
      if (Ogre::TextureUnitState* unit = m->getTechnique(0)->getPass(0)->getTextureUnitState(0)) {
        // Shrinking reads between texels and needs linear filtering. The filter is set only when
        // it differs from the one in use, as this runs on every pass.
        const Ogre::FilterOptions wanted = shrink > 0 ? Ogre::FO_LINEAR : Ogre::FO_POINT;
        if (unit->getTextureFiltering(Ogre::FT_MIN) != wanted)
          unit->setTextureFiltering(wanted, wanted, Ogre::FO_NONE);
      }
      break;
    }
    case kChromaPass: {
      {
        // Released before the key lock is taken below; holding it longer would reverse the
        // key-before-matte order.
        Lock matte(&m_matteLock);
        KeyShaders::SetConstant(m, "_soften", m_key.SoftenConstant());
      }
      Lock key(&m_keyLock);
      KeyShaders::SetConstant(m, "bBlue", m_key.BlueConstant());
      break;
    }
    case kShadowPass: {
      Lock shadow(&m_shadowLock);
      const ShadowPassConstants k = m_shadow.ShadowConstants(AspectOf(m_aspectType));
      // Only skew and scale are replaced for these types; the offsets and raise below still come
      // from the upright constants.
      if (m_aspectType == 7 || m_aspectType == 8) {
        // Turned pictures without their own shadow placement keep an unskewed, unsquashed shadow.
        KeyShaders::SetConstant(m, "_skewX", 0);
        KeyShaders::SetConstant(m, "_skewY", 0);
        KeyShaders::SetConstant(m, "_scaleX", 1);
        KeyShaders::SetConstant(m, "_scaleY", 1);
      } else {
        KeyShaders::SetConstant(m, "_skewX", k.skewX);
        KeyShaders::SetConstant(m, "_skewY", k.skewY);
        KeyShaders::SetConstant(m, "_scaleX", k.scaleX);
        KeyShaders::SetConstant(m, "_scaleY", k.scaleY);
      }
      KeyShaders::SetConstant(m, "_offsetX", k.offsetX);
      KeyShaders::SetConstant(m, "_offsetY", k.offsetY);
      KeyShaders::SetConstant(m, "_raise", k.raise);
      break;
    }
    case kBlurPass: {
      Lock shadow(&m_shadowLock);
      KeyShaders::SetConstant(m, "_blur", m_shadow.BlurConstant());
      break;
    }
    case kPostProcessPass: {
      {
        Lock shadow(&m_shadowLock);
        KeyShaders::SetConstant(m, "_enabled", m_shadow.EnabledConstant());
        KeyShaders::SetConstant(m, "_opacity", m_shadow.OpacityConstant());
      }
      {
        Lock key(&m_keyLock);
        KeyShaders::SetConstant(m, "_reject", m_key.RejectConstant());
      }
      // Called after both blocks have released their locks, so no shadow or key lock is held
      // during it.
      SetColoringConstants(m);
      break;
    }
  }
  CVideoTextureStream::notifyMaterialRender(passId, material);
}
