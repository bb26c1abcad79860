// Modulative texture shadows: the receivers are drawn once more per shadowing light, modulated by the
// light's shadow texture. That texture is white (no change) except where a caster was drawn into it, so
// the extra pass changes pixels only where a caster's shadow can fall. CShadowReceiverScissor limits each
// receiver pass to the screen rectangle of that region, which on a software renderer saves most of the
// passes' fragment work (a small desk's shadow on a floor and wall that fill the picture).
#pragma once

#include <OgreAxisAlignedBox.h>
#include <OgreCommon.h>
#include <OgreMatrix4.h>
#include <OgreRenderObjectListener.h>
#include <OgreRenderQueueListener.h>
#include <OgreSceneManager.h>

struct ShadowScreenArea {
  enum Kind { None, Part, Whole } kind = Whole;
  // Part: the rectangle in normalised device coordinates (-1..1, y up).
  Ogre::Real left = -1, bottom = -1, right = 1, top = 1;
};

// Where the shadows of what lies within `casters` can fall as seen through a camera (view and projection
// matrices, near clip distance): for a point or spot light at `lightPosition` the points beyond the
// casters on the rays from the light, for a directional light the lines through the casters along
// `lightDirection` (its orthographic shadow texture shades both sides).
ShadowScreenArea ShadowReceiverArea(const Ogre::AxisAlignedBox& casters, bool directional,
                                    const Ogre::Vector3& lightPosition, const Ogre::Vector3& lightDirection,
                                    const Ogre::Affine3& view, const Ogre::Matrix4& projection,
                                    Ogre::Real nearDistance);

// The same within the bounds of one receiver (the points of that box in the shadow region); Whole when
// the region is cut by the near plane there.
ShadowScreenArea ShadowReceiverPartArea(const Ogre::AxisAlignedBox& casters, bool directional,
                                        const Ogre::Vector3& lightPosition, const Ogre::Vector3& lightDirection,
                                        const Ogre::AxisAlignedBox& receiver, const Ogre::Affine3& view,
                                        const Ogre::Matrix4& projection, Ogre::Real nearDistance);

// Attached to a scene manager with modulative texture shadows, scissors each light's receiver pass to
// ShadowReceiverArea of the casters OGRE drew into that light's shadow texture, and each receiver entity to
// ShadowReceiverPartArea within that. Only the fixed-function
// receiver pass with the standard shadow cameras is scissored; a receiver material with programs or a
// custom shadow camera is drawn whole.
class CShadowReceiverScissor : public Ogre::SceneManager::Listener,
                               public Ogre::RenderObjectListener,
                               public Ogre::RenderQueueListener {
 public:
  explicit CShadowReceiverScissor(Ogre::SceneManager* sceneManager);
  ~CShadowReceiverScissor() override;
  CShadowReceiverScissor(const CShadowReceiverScissor&) = delete;
  CShadowReceiverScissor& operator=(const CShadowReceiverScissor&) = delete;

  void shadowTextureReceiverPreViewProj(Ogre::Light* light, Ogre::Frustum* frustum) override;
  void notifyRenderSingleObject(Ogre::Renderable* renderable, const Ogre::Pass* pass,
                                const Ogre::AutoParamDataSource* source, const Ogre::LightList* lights,
                                bool suppressRenderStateChanges) override;
  void renderQueueEnded(Ogre::uint8 queueGroupId, const Ogre::String& invocation, bool& repeat) override;

  // The last light's scissor in target pixels, and whether it had one (tests).
  bool LastRect(Ogre::Rect* rect) const;

 private:
  void SetScissor(bool on, const Ogre::Rect& rect);
  Ogre::Rect Pixels(const ShadowScreenArea& area) const;

  Ogre::SceneManager* m_sceneManager;
  bool m_haveRect = false;
  bool m_on = false;
  Ogre::Rect m_rect, m_applied, m_viewport;
  // The light being drawn and the camera.
  Ogre::AxisAlignedBox m_casters;
  bool m_directional = false;
  Ogre::Vector3 m_lightPosition, m_lightDirection;
  Ogre::Affine3 m_view;
  Ogre::Matrix4 m_projection;
  Ogre::Real m_near = 0;
};
