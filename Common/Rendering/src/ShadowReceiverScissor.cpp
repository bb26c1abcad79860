/*
 * Limits the drawing of texture shadows to the part of the screen they can reach. For each light,
 * shadowTextureReceiverPreViewProj stores the widened caster box, the light and the camera and
 * works out a pixel rectangle. notifyRenderSingleObject then narrows that rectangle for each
 * entity and sets the scissor test, and renderQueueEnded switches it off. The stored values count
 * only while m_haveRect is true. The geometry uses boxes instead of meshes, so rectangles may be
 * too large, and cases it cannot bound return the area as constructed.
 */
#include <Rendering/ShadowReceiverScissor.h>

#include <OgreCamera.h>
#include <OgreLight.h>
#include <OgreEntity.h>
#include <OgrePass.h>
#include <OgreSubEntity.h>
#include <OgreRenderSystem.h>
#include <OgreShadowCameraSetup.h>
#include <OgreViewport.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// Shadow texels a caster's footprint may spread by (rasterisation and bilinear reads).
const Ogre::Real kTexelMargin = 2;
// Pixels added around the rectangle on the screen.
const long kPixelMargin = 2;

// A rectangle that grows around projected points. It starts inverted, left at the largest value
// and right at the lowest, so the first Add sets all four sides.
struct Bounds {
  Ogre::Real left = std::numeric_limits<Ogre::Real>::max(), right = -std::numeric_limits<Ogre::Real>::max();
  Ogre::Real bottom = std::numeric_limits<Ogre::Real>::max(), top = -std::numeric_limits<Ogre::Real>::max();
  bool empty = true;
  // Set when some part could not be projected to a finite place; the four sides then do not
  // enclose the image.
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
  // The part in front of the near plane is kept as the range t0 to t1.
  Ogre::Real t0 = 0, t1 = ray ? std::numeric_limits<Ogre::Real>::infinity() : 1;
  // A piece parallel to the near plane never crosses it, so it is kept or dropped whole, without a
  // division by zero.
  if (v.z == 0) {
    if (p.z > -nearDistance) return;
  } else {
    // With the near plane at 1, p.z = 0 and v.z = -4, the crossing is (-1 - 0) / -4 = 0.25. The
    // piece runs away from the camera, so t0 becomes 0.25.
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
  // A straight piece stays straight in the picture, so its two ends are enough to bound it.
  addPoint(p + v * t0);
  // Also true of a ray that comes towards the camera, as the near plane has cut it.
  if (std::isfinite(t1)) {
    addPoint(p + v * t1);
    return;
  }
  // A ray into the distance ends at its vanishing point; one without one (parallel to the picture, or
  // any ray under an orthographic camera that moves across the picture) may cross the whole picture.
  const Ogre::Vector4 clip = projection * Ogre::Vector4(v.x, v.y, v.z, 0);
  if (clip.w <= 1e-6f * std::max<Ogre::Real>(1, v.length())) {
    // A ray that does not move across the picture either, such as one straight along an
    // orthographic view, adds no more than its start.
    if (std::abs(clip.x) > 1e-6f || std::abs(clip.y) > 1e-6f) bounds.unbounded = true;
    return;
  }
  bounds.Add(clip.x / clip.w, clip.y / clip.w);
}

// Inside where normal . X <= offset.
struct HalfSpace {
  Ogre::Vector3 normal;
  Ogre::Real offset;
};

// Clips the points a + s v, s in [s0, s1], to the half-spaces; false when none is left.
bool Clip(const std::vector<HalfSpace>& spaces, const Ogre::Vector3& a, const Ogre::Vector3& v, Ogre::Real& s0,
          Ogre::Real& s1) {
  for (const HalfSpace& space : spaces) {
    // A point is inside while s * rate <= room. For normal x, offset 5, a.x = 2 and v.x = 3, room
    // and rate are both 3, so s may go up to 1.
    const Ogre::Real room = space.offset - space.normal.dotProduct(a);
    const Ogre::Real rate = space.normal.dotProduct(v);
    // Running along the plane, the whole piece is on one side, and dividing by the rate would be
    // meaningless.
    if (std::abs(rate) < 1e-12f) {
      if (room < 0) return false;
      continue;
    }
    if (rate > 0)
      s1 = std::min(s1, room / rate);
    else
      s0 = std::max(s0, room / rate);
    if (s0 > s1) return false;
  }
  return true;
}

// Each axis gives two half-spaces, the lower one negated to fit the form: a box from 2 to 5 gives
// x <= 5 and -x <= -2.
std::vector<HalfSpace> BoxSpaces(const Ogre::AxisAlignedBox& box) {
  std::vector<HalfSpace> spaces;
  for (int axis = 0; axis < 3; ++axis) {
    Ogre::Vector3 normal = Ogre::Vector3::ZERO;
    normal[axis] = 1;
    spaces.push_back({normal, box.getMaximum()[axis]});
    spaces.push_back({-normal, -box.getMinimum()[axis]});
  }
  return spaces;
}

// The twelve edges of a box as point pairs.
std::vector<std::pair<Ogre::Vector3, Ogre::Vector3>> BoxEdges(const Ogre::AxisAlignedBox& box) {
  std::vector<std::pair<Ogre::Vector3, Ogre::Vector3>> edges;
  const Ogre::Vector3 low = box.getMinimum(), high = box.getMaximum();
  // ShadowSpaces finds an edge at axis * 4 + side, so this order must stay. For axis 0 and side 1
  // the edge runs along x, with y at its high and z at its low end.
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 4; ++side) {
      Ogre::Vector3 a, b;
      const int first = (axis + 1) % 3, second = (axis + 2) % 3;
      a[first] = b[first] = (side & 1) ? high[first] : low[first];
      a[second] = b[second] = (side & 2) ? high[second] : low[second];
      a[axis] = low[axis];
      b[axis] = high[axis];
      edges.push_back({a, b});
    }
  return edges;
}

// The shadow region of a point light at `light` (or of a directional light along `direction`) behind
// the box, as half-spaces: the planes through the light (or along the direction) and the box's outline
// edges, and for a point light the box's faces towards it.
std::vector<HalfSpace> ShadowSpaces(const Ogre::AxisAlignedBox& box, bool directional, const Ogre::Vector3& light,
                                    const Ogre::Vector3& direction) {
  std::vector<HalfSpace> spaces;
  const Ogre::Vector3 centre = box.getCenter();
  bool front[3][2];  // per axis, the face at the minimum and at the maximum
  for (int axis = 0; axis < 3; ++axis) {
    if (directional) {
      // Light travelling towards larger values meets the minimum face first.
      front[axis][0] = direction[axis] > 0;
      front[axis][1] = direction[axis] < 0;
    } else {
      // A face is lit when the light is beyond its plane; a light level with the box on this axis
      // lights neither.
      front[axis][0] = light[axis] < box.getMinimum()[axis];
      front[axis][1] = light[axis] > box.getMaximum()[axis];
      Ogre::Vector3 normal = Ogre::Vector3::ZERO;
      normal[axis] = 1;
      // The shadow starts at the lit faces: a minimum face at 2 lit from 0 leaves x >= 2. A
      // directional light gets no such planes, as its region runs both ways along the direction.
      if (front[axis][0]) spaces.push_back({-normal, -box.getMinimum()[axis]});
      if (front[axis][1]) spaces.push_back({normal, box.getMaximum()[axis]});
    }
  }
  const auto edges = BoxEdges(box);
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 4; ++side) {
      const int first = (axis + 1) % 3, second = (axis + 2) % 3;
      // An edge is on the outline when exactly one of its two faces is lit; with both lit or both
      // dark it is inside the outline.
      if (front[first][side & 1] == front[second][(side & 2) ? 1 : 0]) continue;
      const auto& edge = edges[axis * 4 + side];
      Ogre::Vector3 normal = directional ? (edge.second - edge.first).crossProduct(direction)
                                         : (edge.first - light).crossProduct(edge.second - light);
      // An edge in line with the light spans no plane. Leaving a half-space out can only enlarge
      // the region.
      if (normal.squaredLength() < 1e-12f) continue;
      Ogre::Real offset = normal.dotProduct(edge.first);
      // The box lies on the inner side of its outline planes, so its centre tells which way the
      // normal must point. Normal and offset change sign together.
      if (normal.dotProduct(centre) > offset) {
        normal = -normal;
        offset = -offset;
      }
      spaces.push_back({normal, offset});
    }
  return spaces;
}

// The part of the screen that bounds (in normalised device coordinates) cover.
ShadowScreenArea ScreenArea(const Bounds& bounds) {
  ShadowScreenArea area;
  // Device coordinates run from -1 to 1 on both axes; a rectangle that merely touches the border
  // still counts as visible.
  if (bounds.empty || bounds.right < -1 || bounds.left > 1 || bounds.top < -1 || bounds.bottom > 1) {
    area.kind = ShadowScreenArea::None;
    return area;
  }
  area.left = std::max<Ogre::Real>(bounds.left, -1);
  area.right = std::min<Ogre::Real>(bounds.right, 1);
  area.bottom = std::max<Ogre::Real>(bounds.bottom, -1);
  area.top = std::min<Ogre::Real>(bounds.top, 1);
  // Tested after the clamping: bounds from -3 to 3 both ways have become -1 to 1 and give Whole,
  // while a left side of -0.5 gives Part.
  area.kind = area.left <= -1 && area.right >= 1 && area.bottom <= -1 && area.top >= 1 ? ShadowScreenArea::Whole
                                                                                      : ShadowScreenArea::Part;
  return area;
}

}  // namespace

// Finds the screen area where the shadow region and the receiver's box overlap. Both are convex,
// so the corners of the overlap lie on the edges of one clipped to the other; these points are
// collected, projected and enclosed.
ShadowScreenArea ShadowReceiverPartArea(const Ogre::AxisAlignedBox& casters, bool directional,
                                        const Ogre::Vector3& lightPosition, const Ogre::Vector3& lightDirection,
                                        const Ogre::AxisAlignedBox& receiver, const Ogre::Affine3& view,
                                        const Ogre::Matrix4& projection, Ogre::Real nearDistance) {
  ShadowScreenArea area;
  if (casters.isNull() || receiver.isNull()) {
    area.kind = ShadowScreenArea::None;
    return area;
  }
  const Ogre::Vector3 direction = lightDirection.normalisedCopy();
  // An infinite box has no usable corners, and a light inside the casters' box has no outline to
  // cast from.
  if (casters.isInfinite() || receiver.isInfinite() || (!directional && casters.contains(lightPosition)) ||
      (directional && direction.isZeroLength()))
    return area;

  std::vector<Ogre::Vector3> points;
  const std::vector<HalfSpace> inReceiver = BoxSpaces(receiver);
  auto addPiece = [&](const Ogre::Vector3& a, const Ogre::Vector3& v, Ogre::Real s0, Ogre::Real s1,
                      const std::vector<HalfSpace>& spaces) {
    // A piece wholly outside adds no points and is no failure; false is kept for a piece with an
    // infinite end, which has no point to project.
    if (!Clip(spaces, a, v, s0, s1)) return true;
    if (!std::isfinite(s0) || !std::isfinite(s1)) return false;
    points.push_back(a + v * s0);
    points.push_back(a + v * s1);
    return true;
  };
  const Ogre::Real infinity = std::numeric_limits<Ogre::Real>::infinity();
  // The shadow region's edges within the receiver: the casters' edges and the rays from their corners.
  for (const auto& edge : BoxEdges(casters)) addPiece(edge.first, edge.second - edge.first, 0, 1, inReceiver);
  for (const Ogre::Vector3& corner : casters.getAllCorners()) {
    // A point light's ray starts at the corner and leads away from the light. For a directional
    // light the line is followed both ways, matching ShadowSpaces.
    const bool bounded = directional ? addPiece(corner, direction, -infinity, infinity, inReceiver)
                                     : addPiece(corner, corner - lightPosition, 0, infinity, inReceiver);
    if (!bounded) return area;
  }
  // The receiver's edges within the shadow region.
  const std::vector<HalfSpace> inShadow = ShadowSpaces(casters, directional, lightPosition, direction);
  for (const auto& edge : BoxEdges(receiver)) addPiece(edge.first, edge.second - edge.first, 0, 1, inShadow);

  Bounds bounds;
  for (const Ogre::Vector3& point : points) {
    const Ogre::Vector3 seen = view * point;
    if (seen.z > -nearDistance) return area;  // cut by the near plane: not told apart here
    const Ogre::Vector4 clip = projection * Ogre::Vector4(seen.x, seen.y, seen.z, 1);
    if (clip.w <= 0) return area;
    bounds.Add(clip.x / clip.w, clip.y / clip.w);
  }
  // No points at all means that the shadow misses the receiver, and the empty bounds give None.
  return ScreenArea(bounds);
}

// Bounds the whole shadow region on the screen, whatever it falls on: the image of the casters'
// box together with the rays leading on from its corners.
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

  // Indices follow the order of getAllCorners: rings 0 to 3 and 4 to 7, then the four edges
  // joining them. The second ring starts at another corner and runs differently, hence 0 with 6
  // and not with 4.
  static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                    {6, 7}, {7, 4}, {0, 6}, {1, 5}, {2, 4}, {3, 7}};
  Ogre::Vector3 corners[8];
  const Ogre::AxisAlignedBox::Corners world = casters.getAllCorners();
  for (int i = 0; i < 8; ++i) corners[i] = view * world[i];
  const Ogre::Vector3 light = view * lightPosition;
  // A direction must be turned but not moved, so only the linear part of the view applies.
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
  return ScreenArea(bounds);
}

// The scene manager must outlive this object, as the destructor still calls it to remove the three
// listeners.
CShadowReceiverScissor::CShadowReceiverScissor(Ogre::SceneManager* sceneManager) : m_sceneManager(sceneManager) {
  m_sceneManager->addListener(this);
  m_sceneManager->addRenderObjectListener(this);
  m_sceneManager->addRenderQueueListener(this);
}

CShadowReceiverScissor::~CShadowReceiverScissor() {
  SetScissor(false, Ogre::Rect());
  m_sceneManager->removeRenderQueueListener(this);
  m_sceneManager->removeRenderObjectListener(this);
  m_sceneManager->removeListener(this);
}

// The caller's rectangle is left untouched when the result is false.
bool CShadowReceiverScissor::LastRect(Ogre::Rect* rect) const {
  if (m_haveRect) *rect = m_rect;
  return m_haveRect;
}

void CShadowReceiverScissor::shadowTextureReceiverPreViewProj(Ogre::Light* light, Ogre::Frustum* frustum) {
  // Cleared first, so that each early return below leaves the receivers of this light without a
  // scissor.
  m_haveRect = false;
  Ogre::Viewport* viewport = m_sceneManager->getCurrentViewport();
  Ogre::Camera* camera = viewport ? viewport->getCamera() : nullptr;
  auto* shadowCamera = dynamic_cast<Ogre::Camera*>(frustum);
  // The geometry assumes that the shadow camera follows from the light; a setup of the light's own
  // or custom matrices could place it elsewhere.
  if (!camera || !shadowCamera || !m_sceneManager->isShadowTechniqueModulative() ||
      !m_sceneManager->isShadowTechniqueTextureBased() || light->getCustomShadowCameraSetup() ||
      shadowCamera->isCustomProjectionMatrixEnabled() || shadowCamera->isCustomViewMatrixEnabled())
    return;
  // The standard shadow cameras look from the light (or along a directional light); others may not.
  const Ogre::ShadowCameraSetupPtr& setup = m_sceneManager->getShadowCameraSetup();
  // The exact type is compared because a derived setup would pass a cast and yet place its camera
  // differently.
  if (!setup || typeid(*setup) != typeid(Ogre::DefaultShadowCameraSetup)) return;
  const Ogre::Light::LightTypes type = light->getType();
  if (type != Ogre::Light::LT_POINT && type != Ogre::Light::LT_SPOTLIGHT && type != Ogre::Light::LT_DIRECTIONAL)
    return;
  const bool directional = type == Ogre::Light::LT_DIRECTIONAL;
  // Rays from a point fit a perspective shadow camera and parallel rays an orthographic one; a
  // mixture would give a wrong region.
  if (directional != (shadowCamera->getProjectionType() == Ogre::PT_ORTHOGRAPHIC)) return;

  Ogre::AxisAlignedBox casters;
  try {
    casters = m_sceneManager->getShadowCasterBoundsInfo(light, 0).aabb;
  } catch (const Ogre::Exception&) {
    return;
  }
  // Widen the casters by a few shadow texels at their far side from the light.
  unsigned int size = std::numeric_limits<unsigned short>::max();
  // The smallest side of all the shadow textures gives the largest texel, so the margin is enough
  // for each of them.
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
      // At distance d the shadow picture is 2 * d * tan(fov / 2) high. With the farthest corner at
      // 100, a field of view of 90 degrees and 1000 texels, a texel is 0.2 and the margin 0.4.
      texel = farthest * 2 * std::tan(shadowCamera->getFOVy().valueRadians() / 2) / size;
    }
    const Ogre::Real margin = kTexelMargin * texel;
    casters.setExtents(casters.getMinimum() - margin, casters.getMaximum() + margin);
  }

  // Kept so that notifyRenderSingleObject tests each receiver against the same widened casters,
  // light and camera.
  m_casters = casters;
  m_directional = directional;
  m_lightPosition = light->getDerivedPosition();
  m_lightDirection = light->getDerivedDirection();
  m_view = camera->getViewMatrix(true);
  m_projection = camera->getProjectionMatrix();
  m_near = camera->getNearClipDistance();
  m_viewport = Ogre::Rect(viewport->getActualLeft(), viewport->getActualTop(),
                          viewport->getActualLeft() + viewport->getActualWidth(),
                          viewport->getActualTop() + viewport->getActualHeight());
  const ShadowScreenArea area =
      ShadowReceiverArea(casters, directional, m_lightPosition, m_lightDirection, m_view, m_projection, m_near);
  m_rect = Pixels(area);
  m_haveRect = true;
}

Ogre::Rect CShadowReceiverScissor::Pixels(const ShadowScreenArea& area) const {
  // A rectangle of no size lets no pixel through, as the shadow is out of view.
  if (area.kind == ShadowScreenArea::None) return Ogre::Rect(m_viewport.left, m_viewport.top, m_viewport.left, m_viewport.top);
  if (area.kind == ShadowScreenArea::Whole) return m_viewport;
  const long width = m_viewport.width(), height = m_viewport.height();
  auto clamp = [](long value, long low, long high) { return std::max(low, std::min(high, value)); };
  Ogre::Rect rect;
  // Sides are rounded outwards, widened by the margin and kept within the viewport. With the
  // viewport at 0 and 800 wide, -0.5 gives 0.25 * 800 = 200, less 2 is 198.
  rect.left = clamp(m_viewport.left + long(std::floor((area.left + 1) / 2 * width)) - kPixelMargin, m_viewport.left,
                    m_viewport.right);
  rect.right = clamp(m_viewport.left + long(std::ceil((area.right + 1) / 2 * width)) + kPixelMargin, m_viewport.left,
                     m_viewport.right);
  // Device coordinates grow upwards and pixel rows downwards, hence 1 - top: at a height of 600, a
  // top of 0.5 gives row 150, less 2 is 148.
  rect.top = clamp(m_viewport.top + long(std::floor((1 - area.top) / 2 * height)) - kPixelMargin, m_viewport.top,
                   m_viewport.bottom);
  rect.bottom = clamp(m_viewport.top + long(std::ceil((1 - area.bottom) / 2 * height)) + kPixelMargin, m_viewport.top,
                      m_viewport.bottom);
  return rect;
}

void CShadowReceiverScissor::notifyRenderSingleObject(Ogre::Renderable* renderable, const Ogre::Pass* pass,
                                                      const Ogre::AutoParamDataSource*, const Ogre::LightList*,
                                                      bool) {
  // Other stages and programmable passes are drawn unclipped, so the scissor a previous object
  // left on must go.
  if (!m_haveRect || m_sceneManager->_getCurrentRenderStage() != Ogre::SceneManager::IRS_RENDER_RECEIVER_PASS ||
      !pass || pass->isProgrammable()) {
    SetScissor(false, Ogre::Rect());
    return;
  }
  // Within the light's rectangle, only where the shadow meets this receiver's bounds.
  Ogre::Rect rect = m_rect;
  // Only parts of entities are narrowed further; other renderables use the light's whole
  // rectangle.
  if (auto* part = dynamic_cast<Ogre::SubEntity*>(renderable)) {
    const ShadowScreenArea area =
        ShadowReceiverPartArea(m_casters, m_directional, m_lightPosition, m_lightDirection,
                               part->getParent()->getWorldBoundingBox(true), m_view, m_projection, m_near);
    if (area.kind != ShadowScreenArea::Whole) {
      rect = rect.intersect(Pixels(area));
      // Light and receiver areas that do not overlap, such as columns 100 to 200 and 300 to 400,
      // end as a rectangle of no size, so nothing is drawn.
      if (rect.isNull()) rect = Ogre::Rect(m_rect.left, m_rect.top, m_rect.left, m_rect.top);
    }
  }
  SetScissor(true, rect);
}

// Ends the scissor with each queue group, so that it does not cut what is drawn next.
void CShadowReceiverScissor::renderQueueEnded(Ogre::uint8, const Ogre::String&, bool&) { SetScissor(false, Ogre::Rect()); }

// Passes on only real changes: m_on and m_applied mirror what the render system was last given, so
// repeated calls cost nothing.
void CShadowReceiverScissor::SetScissor(bool on, const Ogre::Rect& rect) {
  if (!on && !m_on) return;
  if (on && m_on && rect == m_applied) return;
  Ogre::RenderSystem* renderSystem = m_sceneManager->getDestinationRenderSystem();
  // The mirrored state stays as it was here, since nothing was sent and a later call must try
  // again.
  if (!renderSystem) return;
  if (on)
    renderSystem->setScissorTest(true, rect);
  else
    renderSystem->setScissorTest(false);
  m_on = on;
  m_applied = rect;
}
