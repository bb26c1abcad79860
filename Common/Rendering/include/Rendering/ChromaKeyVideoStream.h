// A stream filmed against a green or blue screen, keyed on the graphics card by a compositor of six
// render-quad passes over the stream's video texture; the scene material shows it alpha-blended.
#pragma once

#include <atomic>

#include <Rendering/ShadowSettings.h>
#include <Rendering/Transparency.h>
#include <Rendering/VideoTextureStream.h>

namespace Ogre {
class CompositionTechnique;
}

class CChromaKeyVideoStream : public CVideoTextureStream {
 public:
  CChromaKeyVideoStream(IDirect3DProvider* provider, const char* name, const char* textureName);
  ~CChromaKeyVideoStream() override;

  // Threshold level, colour curve, softness, colour mode, alpha curve and transparency; a new colour mode
  // remakes the blank picture and shows the last picture again.
  void SetKeySettings(const CChromakeySettings& settings);
  void SetMatteParameters(const CPostProcessingSettings& settings);
  void SetShadowSettings(const CShadowSettings& settings);
  void GetKeySettings(CTransparency* copy);
  // A copy taken under the shadow lock.
  CShadowSettings GetShadowSettings();

  DWORD BlankColour() const override;
  // Binds the stream, then builds the key compositor on the video texture; fails when a key program does
  // not compile, rather than showing an unkeyed picture.
  HRESULT AttachToScene() override;
  HRESULT DetachFromScene() override;
  // Copies a new picture, then runs the compositor every tick so changed constants show at once.
  void UpdateTexture() override;
  // The base element, then "ColorKey" and "Shadows" inside it.
  HRESULT WriteElement(LPCWSTR projectPath, IXMLDOMDocument* document, IXMLDOMElement* parent) override;
  HRESULT ReadElement(LPCWSTR projectPath, IXMLDOMElement* element) override;
  void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

 private:
  bool BuildCompositor();
  void RemoveKeyPieces();
  void SetShadowPasses(Ogre::CompositionTechnique* technique, bool on);

  CTransparency m_key;
  CRITICAL_SECTION m_keyLock;
  CRITICAL_SECTION m_matteLock;
  CShadowSettings m_shadow;
  CRITICAL_SECTION m_shadowLock;
  INT m_cachedColorMode = 0;
  bool m_shadowPassesOn = false;  // rendering thread
  // Rendering thread: the key passes have run since the compositor was built, and for which aspect.
  bool m_keyed = false;
  int m_keyedAspect = -1;
  std::atomic<bool> m_rekey{false};  // a setting changed since the passes last ran
};
