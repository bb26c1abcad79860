/*
 * Shows the video on a 2D Ogre overlay, with no scene mesh needed. Attaching builds an overlay, a
 * panel and a material under m_textureName, and the base class then finds that material by name
 * and puts the video texture in its first unit. Detaching runs the other way round: the base
 * restores the unit before the objects are destroyed.
 */
#include <Rendering/OverlayVideoStream.h>

#include <OgreMaterialManager.h>
#include <OgreOverlay.h>
#include <OgreOverlayContainer.h>
#include <OgreOverlayManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

namespace {
const std::string& Group() { return Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME; }
}  // namespace

COverlayVideoStream::COverlayVideoStream(IDirect3DProvider* provider, const char* name, const char* textureName)
    : CVideoTextureStream(provider, name, textureName) {
  m_kind = KindOverlay;
  // In this mode CopyPicture keeps the remaining picture in place and paints the cut borders with
  // the blank colour.
  m_cropMode = CropCrop;
}

// Detaching happens here because the overlay members are gone by the time the base destructor
// runs. The graph is stopped before it is freed.
COverlayVideoStream::~COverlayVideoStream() {
  EnterRender();
  if (m_control) m_control->Stop();
  CVideoTextureStream::FreeGraph();
  DetachFromScene();
  LeaveRender();
}

HRESULT COverlayVideoStream::AttachToScene() {
  Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
  if (!overlays) return E_UNEXPECTED;
  EnterRender();
  if (!m_overlay) {
    m_overlay = overlays->create(m_textureName);
    m_overlay->setZOrder(100);
    m_panel = overlays->createOverlayElement("Panel", m_textureName + "_Element");
    if (!m_overlayMaterial) {
      m_overlayMaterial = Ogre::MaterialManager::getSingleton().create(m_textureName, Group());
      // The unit needs a texture before the base attaches, since the base remembers it as the one
      // to restore.
      if (!m_placeholder)
        m_placeholder = Ogre::TextureManager::getSingleton().createManual(
            m_textureName + "_texture", Group(), Ogre::TEX_TYPE_2D, 32, 32, 0, Ogre::PF_X8R8G8B8, Ogre::TU_DYNAMIC);
      Ogre::Pass* pass = m_overlayMaterial->getTechnique(0)->getPass(0);
      Ogre::TextureUnitState* unit = pass->createTextureUnitState(m_placeholder->getName());
      unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
      unit->setColourOperation(Ogre::LBO_MODULATE);
      pass->setAmbient(Ogre::ColourValue::White);
      pass->setDiffuse(Ogre::ColourValue::Black);
      pass->setSelfIllumination(Ogre::ColourValue::White);
      pass->setSpecular(Ogre::ColourValue::Black);
      pass->setFog(true, Ogre::FOG_NONE, Ogre::ColourValue::White, 0.001f, 0, 1);
      m_overlayMaterial->load();
    }
    m_panel->setMaterialName(m_overlayMaterial->getName());
    m_overlay->add2D(static_cast<Ogre::OverlayContainer*>(m_panel));
  }
  // Comes after the material exists: the base looks it up by m_textureName and would otherwise
  // replace nothing.
  const HRESULT hr = CVideoTextureStream::AttachToScene();
  if (FAILED(hr)) {
    DetachFromScene();
    LeaveRender();
    return hr;
  }
  Ogre::Pass* pass = m_overlayMaterial->getTechnique(0)->getPass(0);
  Ogre::TextureUnitState* unit = pass->getTextureUnitState(0);
  // Textures hold their rows top-down here, so the picture needs no vertical flip.
  unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_MIRROR);
  unit->setTextureScale(1, 1);
  // Draws fully opaque pixels only: alpha 255 passes, 254 is rejected.
  pass->setAlphaRejectSettings(Ogre::CMPF_GREATER_EQUAL, 255, false);
  m_overlay->show();
  LeaveRender();
  return hr;
}

// The base goes first, while the material it restores still exists. Its result is returned, but
// the cleanup below runs even if it fails.
HRESULT COverlayVideoStream::DetachFromScene() {
  EnterRender();
  const HRESULT hr = CVideoTextureStream::DetachFromScene();
  Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
  if (m_panel) {
    if (m_overlay) m_overlay->remove2D(static_cast<Ogre::OverlayContainer*>(m_panel));
    if (overlays) overlays->destroyOverlayElement(m_panel);
    m_panel = nullptr;
  }
  if (m_overlayMaterial) {
    m_overlayMaterial->unload();
    Ogre::MaterialManager::getSingleton().remove(m_overlayMaterial);
    m_overlayMaterial.reset();
  }
  if (m_placeholder) {
    Ogre::TextureManager::getSingleton().remove(m_placeholder);
    m_placeholder.reset();
  }
  if (m_overlay) {
    m_overlay->clear();
    // Without a manager nothing else destroys the overlay, so it is deleted directly.
    if (overlays)
      overlays->destroy(m_overlay);
    else
      delete m_overlay;
    m_overlay = nullptr;
  }
  LeaveRender();
  return hr;
}
