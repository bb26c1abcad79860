#include <Rendering/ShadowReceiverScissor.h>

#include <OgreCamera.h>
#include <OgreLight.h>
#include <OgrePass.h>
#include <OgreRenderSystem.h>
#include <OgreShadowCameraSetup.h>
#include <OgreViewport.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// Shadow texels a caster's footprint may spread by (rasterisation and bilinear reads).
const Ogre::Real kTexelMargin = 2;
// Pixels added around the rectangle on the screen.
const long kPixelMargin = 2;

struct Bounds {
  Ogre::Real left = std::numeric_limits<Ogre::Real>::max(), right = -std::numeric_limits<Ogre::Real>::max();
  Ogre::Real bottom = std::numeric_limits<Ogre::Real>::max(), top = -std::numeric_limits<Ogre::Real>::max();
  bool empty = true;
  bool unbounded = false;

  void Add(Ogre::Real x, Ogre::Real y) {
    left = std::min(left, x);
    right = std::max(right, x);
    bottom = std::min(bottom, y);
    top = std::max(top, y);
    empty = false;
  }
};

// Adds the image of the points p + t v, t in [0, end] (end infinite for a ray), clipped to the space in
// front of the near plane (view space, the camera looks down -z).
void AddPiece(Bounds& bounds, const Ogre::Vector3& p, const Ogre::Vector3& v, bool ray,
              const Ogre::Matrix4& projection, Ogre::Real nearDistance) {
  Ogre::Real t0 = 0, t1 = ray ? std::numeric_limits<Ogre::Real>::infinity() : 1;
  if (v.z == 0) {
    if (p.z > -nearDistance) return;
  } else {
    const Ogre::Real crossing = (-nearDistance - p.z) / v.z;
    if (v.z > 0)
      t1 = std::min(t1, crossing);
    else
      t0 = std::max(t0, crossing);
  }
  if (t0 > t1) return;
  auto addPoint = [&](const Ogre::Vector3& point) {
    const Ogre::Vector4 clip = projection * Ogre::Vector4(point.x, point.y, point.z, 1);
    if (clip.w <= 0) {
      bounds.unbounded = true;
      return;
    }
    bounds.Add(clip.x / clip.w, clip.y / clip.w);
  };
  addPoint(p + v * t0);
  if (std::isfinite(t1)) {
    addPoint(p + v * t1);
    return;
  }
  // A ray into the distance ends at its vanishing point; one without one (parallel to the picture, or
  // any ray under an orthographic camera that moves across the picture) may cross the whole picture.
  const Ogre::Vector4 clip = projection * Ogre::Vector4(v.x, v.y, v.z, 0);
  if (clip.w <= 1e-6f * std::max<Ogre::Real>(1, v.length())) {
    if (std::abs(clip.x) > 1e-6f || std::abs(clip.y) > 1e-6f) bounds.unbounded = true;
    return;
  }
  bounds.Add(clip.x / clip.w, clip.y / clip.w);
}

}  // namespace

ShadowScreenArea ShadowReceiverArea(const Ogre::AxisAlignedBox& casters, bool directional,
                                    const Ogre::Vector3& lightPosition, const Ogre::Vector3& lightDirection,
                                    const Ogre::Affine3& view, const Ogre::Matrix4& projection,
                                    Ogre::Real nearDistance) {
  ShadowScreenArea area;
  if (casters.isNull()) {
    area.kind = ShadowScreenArea::None;
    return area;
  }
  if (casters.isInfinite() || (!directional && casters.contains(lightPosition))) return area;
  const Ogre::Vector3 direction = lightDirection.normalisedCopy();
  if (directional && direction.isZeroLength()) return area;

  static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                    {6, 7}, {7, 4}, {0, 6}, {1, 5}, {2, 4}, {3, 7}};
  Ogre::Vector3 corners[8];
  const Ogre::AxisAlignedBox::Corners world = casters.getAllCorners();
  for (int i = 0; i < 8; ++i) corners[i] = view * world[i];
  const Ogre::Vector3 light = view * lightPosition;
  const Ogre::Vector3 towards = view.linear() * direction;

  Bounds bounds;
  for (const auto& edge : kEdges)
    AddPiece(bounds, corners[edge[0]], corners[edge[1]] - corners[edge[0]], false, projection, nearDistance);
  for (const Ogre::Vector3& corner : corners) {
    if (directional) {
      AddPiece(bounds, corner, towards, true, projection, nearDistance);
      AddPiece(bounds, corner, -towards, true, projection, nearDistance);
    } else {
      AddPiece(bounds, corner, corner - light, true, projection, nearDistance);
    }
    if (bounds.unbounded) return area;
  }
  if (bounds.unbounded) return area;
  if (bounds.empty || bounds.right < -1 || bounds.left > 1 || bounds.top < -1 || bounds.bottom > 1) {
    area.kind = ShadowScreenArea::None;
    return area;
  }
  area.left = std::max<Ogre::Real>(bounds.left, -1);
  area.right = std::min<Ogre::Real>(bounds.right, 1);
  area.bottom = std::max<Ogre::Real>(bounds.bottom, -1);
  area.top = std::min<Ogre::Real>(bounds.top, 1);
  area.kind = area.left <= -1 && area.right >= 1 && area.bottom <= -1 && area.top >= 1 ? ShadowScreenArea::Whole
                                                                                      : ShadowScreenArea::Part;
  return area;
}

CShadowReceiverScissor::CShadowReceiverScissor(Ogre::SceneManager* sceneManager) : m_sceneManager(sceneManager) {
  m_sceneManager->addListener(this);
  m_sceneManager->addRenderObjectListener(this);
  m_sceneManager->addRenderQueueListener(this);
}

CShadowReceiverScissor::~CShadowReceiverScissor() {
  SetScissor(false);
  m_sceneManager->removeRenderQueueListener(this);
  m_sceneManager->removeRenderObjectListener(this);
  m_sceneManager->removeListener(this);
}

bool CShadowReceiverScissor::LastRect(Ogre::Rect* rect) const {
  if (m_haveRect) *rect = m_rect;
  return m_haveRect;
}

void CShadowReceiverScissor::shadowTextureReceiverPreViewProj(Ogre::Light* light, Ogre::Frustum* frustum) {
  m_haveRect = false;
  Ogre::Viewport* viewport = m_sceneManager->getCurrentViewport();
  Ogre::Camera* camera = viewport ? viewport->getCamera() : nullptr;
  auto* shadowCamera = dynamic_cast<Ogre::Camera*>(frustum);
  if (!camera || !shadowCamera || !m_sceneManager->isShadowTechniqueModulative() ||
      !m_sceneManager->isShadowTechniqueTextureBased() || light->getCustomShadowCameraSetup() ||
      shadowCamera->isCustomProjectionMatrixEnabled() || shadowCamera->isCustomViewMatrixEnabled())
    return;
  // The standard shadow cameras look from the light (or along a directional light); others may not.
  const Ogre::ShadowCameraSetupPtr& setup = m_sceneManager->getShadowCameraSetup();
  if (!setup || typeid(*setup) != typeid(Ogre::DefaultShadowCameraSetup)) return;
  const Ogre::Light::LightTypes type = light->getType();
  if (type != Ogre::Light::LT_POINT && type != Ogre::Light::LT_SPOTLIGHT && type != Ogre::Light::LT_DIRECTIONAL)
    return;
  const bool directional = type == Ogre::Light::LT_DIRECTIONAL;
  if (directional != (shadowCamera->getProjectionType() == Ogre::PT_ORTHOGRAPHIC)) return;

  Ogre::AxisAlignedBox casters;
  try {
    casters = m_sceneManager->getShadowCasterBoundsInfo(light, 0).aabb;
  } catch (const Ogre::Exception&) {
    return;
  }
  // Widen the casters by a few shadow texels at their far side from the light.
  unsigned int size = std::numeric_limits<unsigned short>::max();
  for (const Ogre::ShadowTextureConfig& config : m_sceneManager->getShadowTextureConfigList())
    size = std::min(size, std::min(config.width, config.height));
  if (!casters.isNull() && !casters.isInfinite() && size > 0) {
    Ogre::Real texel = 0;
    if (directional) {
      texel = shadowCamera->getOrthoWindowHeight() / size;
    } else {
      Ogre::Real farthest = 0;
      for (const Ogre::Vector3& corner : casters.getAllCorners())
        farthest = std::max(farthest, corner.distance(light->getDerivedPosition()));
      texel = farthest * 2 * std::tan(shadowCamera->getFOVy().valueRadians() / 2) / size;
    }
    const Ogre::Real margin = kTexelMargin * texel;
    casters.setExtents(casters.getMinimum() - margin, casters.getMaximum() + margin);
  }

  const ShadowScreenArea area =
      ShadowReceiverArea(casters, directional, light->getDerivedPosition(), light->getDerivedDirection(),
                         camera->getViewMatrix(true), camera->getProjectionMatrix(), camera->getNearClipDistance());
  if (area.kind == ShadowScreenArea::Whole) return;
  const long left = viewport->getActualLeft(), top = viewport->getActualTop();
  const long width = viewport->getActualWidth(), height = viewport->getActualHeight();
  if (area.kind == ShadowScreenArea::None) {
    m_rect = Ogre::Rect(left, top, left, top);
  } else {
    auto clamp = [](long value, long low, long high) { return std::max(low, std::min(high, value)); };
    m_rect.left = clamp(left + long(std::floor((area.left + 1) / 2 * width)) - kPixelMargin, left, left + width);
    m_rect.right = clamp(left + long(std::ceil((area.right + 1) / 2 * width)) + kPixelMargin, left, left + width);
    m_rect.top = clamp(top + long(std::floor((1 - area.top) / 2 * height)) - kPixelMargin, top, top + height);
    m_rect.bottom = clamp(top + long(std::ceil((1 - area.bottom) / 2 * height)) + kPixelMargin, top, top + height);
  }
  m_haveRect = true;
}

void CShadowReceiverScissor::notifyRenderSingleObject(Ogre::Renderable*, const Ogre::Pass* pass,
                                                      const Ogre::AutoParamDataSource*, const Ogre::LightList*,
                                                      bool) {
  SetScissor(m_haveRect && m_sceneManager->_getCurrentRenderStage() == Ogre::SceneManager::IRS_RENDER_RECEIVER_PASS &&
             pass && !pass->isProgrammable());
}

void CShadowReceiverScissor::renderQueueEnded(Ogre::uint8, const Ogre::String&, bool&) { SetScissor(false); }

void CShadowReceiverScissor::SetScissor(bool on) {
  if (on == m_on && !on) return;
  Ogre::RenderSystem* renderSystem = m_sceneManager->getDestinationRenderSystem();
  if (!renderSystem) return;
  if (on)
    renderSystem->setScissorTest(true, m_rect);
  else
    renderSystem->setScissorTest(false);
  m_on = on;
}
