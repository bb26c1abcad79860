// A stream laid over the whole rendered picture on an OGRE overlay (a logo, a caption, a foreground with
// transparent areas); only fully opaque pixels are drawn.
#pragma once

#include <Rendering/VideoTextureStream.h>

namespace Ogre {
class Overlay;
class OverlayElement;
}

class COverlayVideoStream : public CVideoTextureStream {
 public:
  COverlayVideoStream(IDirect3DProvider* provider, const char* name, const char* textureName);
  ~COverlayVideoStream() override;

  // Makes the overlay, its panel and material named after the texture name, then binds the stream into
  // that material; E_UNEXPECTED without an overlay manager.
  HRESULT AttachToScene() override;
  HRESULT DetachFromScene() override;

 private:
  Ogre::MaterialPtr m_overlayMaterial;
  Ogre::Overlay* m_overlay = nullptr;
  Ogre::OverlayElement* m_panel = nullptr;
  Ogre::TexturePtr m_placeholder;
};
