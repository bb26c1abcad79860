// The scissored receiver passes of modulative texture shadows draw the same picture as whole ones.
#include <Rendering/ShadowReceiverScissor.h>

#include "SceneTestSupport.h"

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreRenderTexture.h>
#include <OgreSceneManager.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace SceneTest;

namespace {

const size_t kWidth = 640, kHeight = 360;

class ShadowScissor : public SceneFixture {
 protected:
  static void SetUpTestSuite() {
    started = OgreEnvironment::StartWithRenderSystem();
    if (!started) return;
    // PNG textures of the sample set, and OGRE's shadow programs that any shadow technique initialises.
    Ogre::Root::getSingleton().loadPlugin(std::string(std::getenv("MC_OGRE_PLUGIN_DIR")) + "/Codec_STBI");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(std::string(std::getenv("MC_OGRE_MEDIA_DIR")) + "/ShadowVolume", "FileSystem",
                               Ogre::RGN_INTERNAL);
    groups.initialiseResourceGroup(Ogre::RGN_INTERNAL);
  }
  static void TearDownTestSuite() { OgreEnvironment::Shutdown(); }

  void SetUp() override {
    ASSERT_TRUE(started) << "RenderSystem_GL could not open a window";
    SceneFixture::SetUp();
  }

  void TearDown() override {
    scissor.reset();
    SceneFixture::TearDown();
  }

  // The camera's picture read back, rows as the render target holds them.
  std::vector<uint8_t> Render(Ogre::Camera* camera) {
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
        "ScissorShot", group, Ogre::TEX_TYPE_2D, kWidth, kHeight, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
    Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
    target->addViewport(camera)->setBackgroundColour(Ogre::ColourValue(0, 0, 0.3f));
    camera->setAspectRatio(Ogre::Real(kWidth) / kHeight);
    target->update();
    std::vector<uint8_t> data(kWidth * kHeight * 4);
    texture->getBuffer()->blitToMemory(Ogre::PixelBox(kWidth, kHeight, 1, Ogre::PF_BYTE_RGBA, data.data()));
    target->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(texture);
    return data;
  }

  // Renders with and without the scissor and expects the same bytes; returns the scissored area's share
  // of the picture for the last light.
  double ExpectSamePicture(Ogre::Camera* camera, const std::string& what) {
    const std::vector<uint8_t> whole = Render(camera);
    scissor = std::make_unique<CShadowReceiverScissor>(Manager());
    const std::vector<uint8_t> cut = Render(camera);
    Ogre::Rect rect;
    const double share = scissor->LastRect(&rect) ? double(rect.width()) * rect.height() / (kWidth * kHeight) : 1.0;
    scissor.reset();
    size_t differing = 0, first = whole.size();
    for (size_t i = 0; i < whole.size(); ++i)
      if (whole[i] != cut[i]) {
        ++differing;
        first = std::min(first, i);
      }
    EXPECT_EQ(differing, 0u) << what << ": first at pixel " << first / 4 % kWidth << "," << first / 4 / kWidth;
    return share;
  }

  // Bytes that differ between the picture with shadows and without.
  size_t ShadowedBytes(Ogre::Camera* camera) {
    const std::vector<uint8_t> shadowed = Render(camera);
    const Ogre::ShadowTechnique technique = Manager()->getShadowTechnique();
    Manager()->setShadowTechnique(Ogre::SHADOWTYPE_NONE);
    const std::vector<uint8_t> plain = Render(camera);
    Manager()->setShadowTechnique(technique);
    size_t differing = 0;
    for (size_t i = 0; i < plain.size(); ++i) differing += plain[i] != shadowed[i];
    return differing;
  }

  static bool started;
  std::unique_ptr<CShadowReceiverScissor> scissor;
};

bool ShadowScissor::started = false;

}  // namespace

TEST_F(ShadowScissor, SampleSetLooksTheSameFromEveryCameraPlace) {
  const char* studio = std::getenv("MC_STUDIO_SCENE");
  ASSERT_NE(studio, nullptr);
  scene->Load(studio, OgreEnvironment::GetWindow(), 0, nullptr, nullptr, nullptr, group);
  Ogre::Camera* camera = Manager()->getCamera("StudioCamera");
  Ogre::SceneNode* node = camera->getParentSceneNode();
  const Ogre::Vector3 start = node->getPosition();
  const Ogre::Quaternion facing = node->getOrientation();
  ASSERT_GT(ShadowedBytes(camera), 1000u) << "the desk throws no shadow to compare";

  struct Place {
    const char* what;
    Ogre::Vector3 offset;
    Ogre::Radian yaw, pitch;
    double maxShare;  // of the picture the last light's receivers may draw over
  };
  const Place places[] = {
      {"the project's first key", {0, 0, 0}, Ogre::Radian(0), Ogre::Radian(0), 0.6},
      {"pushed in", {0.4f, -0.05f, -0.8f}, Ogre::Radian(0), Ogre::Radian(0), 1.0},
      {"close to the desk, its shadow across the picture's edge", {1.5f, -0.6f, -5.5f}, Ogre::Radian(0.4f),
       Ogre::Radian(-0.5f), 1.0},
      {"low behind the lights, looking at the desk", {0, -1.2f, 0.5f}, Ogre::Radian(0), Ogre::Radian(0.05f), 1.0},
      {"turned away from the desk", {0, 0, 0}, Ogre::Radian(3.0f), Ogre::Radian(0), 1.0},
  };
  for (const Place& place : places) {
    node->setPosition(start + place.offset);
    node->setOrientation(facing);
    node->yaw(place.yaw, Ogre::Node::TS_WORLD);
    node->pitch(place.pitch);
    EXPECT_LE(ExpectSamePicture(camera, place.what), place.maxShare) << place.what;
  }
}

TEST(ShadowReceiverArea, SpotPointAndDirectionalLightsAroundTheCamera) {
  // A camera at the origin looking down -z with a 90-degree field.
  Ogre::Matrix4 projection;
  {
    const Ogre::Real n = 1, f = 100;
    projection = Ogre::Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1, 0);
  }
  const Ogre::Affine3 view = Ogre::Affine3::IDENTITY;
  const Ogre::AxisAlignedBox box({-0.5f, -0.5f, -6}, {0.5f, 0.5f, -5});
  const Ogre::Vector3 down(0, -1, 0);

  EXPECT_EQ(ShadowReceiverArea(Ogre::AxisAlignedBox::BOX_NULL, false, {0, 5, -5}, down, view, projection, 1).kind,
            ShadowScreenArea::None);
  EXPECT_EQ(ShadowReceiverArea(box, false, {0, 0, -5.5f}, down, view, projection, 1).kind, ShadowScreenArea::Whole)
      << "a light inside the casters";
  EXPECT_EQ(ShadowReceiverArea(box, false, {0, 0, -6.2f}, down, view, projection, 1).kind, ShadowScreenArea::Whole)
      << "a light just behind the casters: their shadow comes towards the camera and fills the picture";
  EXPECT_EQ(ShadowReceiverArea(Ogre::AxisAlignedBox({-0.5f, -0.5f, 5}, {0.5f, 0.5f, 6}), false, {0, 0, 3}, down,
                               view, projection, 1)
                .kind,
            ShadowScreenArea::None)
      << "casters behind the camera throwing their shadow away from it";

  // A light above: the shadow goes down from the top of the box and spreads out up to the near plane.
  const ShadowScreenArea above = ShadowReceiverArea(box, false, {0, 5, -5.5f}, down, view, projection, 1);
  ASSERT_EQ(above.kind, ShadowScreenArea::Part);
  EXPECT_NEAR(above.top, 0.5f / 5, 1e-4);
  EXPECT_EQ(above.bottom, -1);
  EXPECT_EQ(above.left, -1);
  EXPECT_EQ(above.right, 1);
  // A light behind the camera: the shadow goes away from it, towards the centre of the picture.
  const ShadowScreenArea behind = ShadowReceiverArea(box, false, {0, 0, 2}, down, view, projection, 1);
  ASSERT_EQ(behind.kind, ShadowScreenArea::Part);
  EXPECT_NEAR(behind.left, -0.5f / 5, 1e-4);
  EXPECT_NEAR(behind.right, 0.5f / 5, 1e-4);
  EXPECT_NEAR(behind.top, 0.5f / 5, 1e-4);
  EXPECT_NEAR(behind.bottom, -0.5f / 5, 1e-4);
  // A directional light shades both sides of the casters along its direction.
  const ShadowScreenArea sideways = ShadowReceiverArea(box, true, {}, {1, 0, 0}, view, projection, 1);
  EXPECT_EQ(sideways.kind, ShadowScreenArea::Whole) << "a horizontal line across the picture";
  const ShadowScreenArea along = ShadowReceiverArea(box, true, {}, {0, 0, -1}, view, projection, 1);
  ASSERT_EQ(along.kind, ShadowScreenArea::Part);
  EXPECT_NEAR(along.left, -0.5f, 1e-4) << "the near side of the line, clipped at the near plane";
  EXPECT_NEAR(along.right, 0.5f, 1e-4);
}

TEST(ShadowReceiverArea, OneReceiverTakesOnlyThePartOfTheShadowWithinIt) {
  const Ogre::Real n = 1, f = 100;
  const Ogre::Matrix4 projection(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1, 0);
  const Ogre::Affine3 view = Ogre::Affine3::IDENTITY;
  // A box above a floor slab at y = -2, seen from the origin along -z, lit from straight above it.
  const Ogre::AxisAlignedBox box({-0.5f, -1, -6}, {0.5f, 0, -5});
  const Ogre::AxisAlignedBox floor({-20, -2.01f, -40}, {20, -2, -2});
  const Ogre::Vector3 lamp(0, 4, -5.5f), down(0, -1, 0);

  const ShadowScreenArea whole = ShadowReceiverArea(box, false, lamp, down, view, projection, n);
  const ShadowScreenArea onFloor = ShadowReceiverPartArea(box, false, lamp, down, floor, view, projection, n);
  ASSERT_EQ(onFloor.kind, ShadowScreenArea::Part);
  // Rays from the lamp through the box's top corners meet the floor's top 1.5 times as far out: x within
  // +-0.75 at z -4.75 .. -6.25 (its bottom a little further).
  EXPECT_NEAR(onFloor.left, -0.75125f / 4.74875f, 2e-3);
  EXPECT_NEAR(onFloor.right, 0.75125f / 4.74875f, 2e-3);
  EXPECT_NEAR(onFloor.top, -2 / 6.25f, 2e-3);
  EXPECT_NEAR(onFloor.bottom, -2.01f / 4.74875f, 2e-3);
  EXPECT_GE(onFloor.top, whole.bottom);
  EXPECT_LE(onFloor.top, whole.top);

  const ShadowScreenArea wall =
      ShadowReceiverPartArea(box, false, lamp, down, Ogre::AxisAlignedBox({-20, 0, -30}, {20, 10, -29}), view,
                             projection, n);
  EXPECT_EQ(wall.kind, ShadowScreenArea::None) << "a wall behind the box, above the shadow";
  const ShadowScreenArea across =
      ShadowReceiverPartArea(box, false, lamp, down, Ogre::AxisAlignedBox({-20, -2.01f, -40}, {20, -2, 5}), view,
                             projection, n);
  EXPECT_EQ(across.kind, ShadowScreenArea::Part) << "a floor that reaches behind the camera, its shadow part in front";
  // A directional light: the shadow on the floor is the box's outline moved along the light.
  const ShadowScreenArea slanted =
      ShadowReceiverPartArea(box, true, {}, Ogre::Vector3(1, -1, 0), floor, view, projection, n);
  ASSERT_EQ(slanted.kind, ShadowScreenArea::Part);
  EXPECT_NEAR(slanted.left, 0.5f / 6, 2e-3) << "the box's bottom moved 1 to the right, at the far edge";
  EXPECT_NEAR(slanted.right, 2.51f / 5, 2e-3) << "its top moved 2.01, at the near edge";
}
