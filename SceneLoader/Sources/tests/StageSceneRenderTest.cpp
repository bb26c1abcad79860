#include "SceneTestSupport.h"

#include <Stage/StageScene.h>

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgreRenderTexture.h>
#include <OgreRenderWindow.h>
#include <OgreSceneManager.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

using namespace SceneTest;

namespace {

const char* kPixelScene = R"(<scene>
  <environment><colourBackground r="0" g="0" b="1"/></environment>
  <renderTextures>
    <renderTexture name="RttHidden" width="64" height="64" camera="Cam" scheme="Mirror">
      <hiddenObjects><hiddenObject name="Quad"/></hiddenObjects>
    </renderTexture>
    <renderTexture name="RttMain" width="64" height="64" camera="Cam"/>
  </renderTextures>
  <nodes>
    <node name="CamNode"><position x="0" y="0" z="10"/><camera name="Cam"><clipping near="1" far="100"/></camera></node>
    <node name="QuadNode">
      <plane name="Quad" material="RedUnlit" width="4" height="4" movablePlane="false">
        <normal x="0" y="0" z="1"/><upVector x="0" y="1" z="0"/>
      </plane>
    </node>
  </nodes>
</scene>
)";

struct Rgb {
  int r, g, b;
};

class PixelReader {
public:
  explicit PixelReader(const Ogre::TexturePtr& texture)
      : width(texture->getWidth()), height(texture->getHeight()), data(width * height * 4)
  {
    Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGBA, data.data());
    texture->getBuffer()->blitToMemory(box);
  }
  Rgb At(size_t x, size_t y) const
  {
    const uint8_t* p = &data[(y * width + x) * 4];
    return {p[0], p[1], p[2]};
  }

private:
  size_t width;
  size_t height;
  std::vector<uint8_t> data;
};

void ExpectColour(const Rgb& pixel, int r, int g, int b, const char* where)
{
  EXPECT_NEAR(pixel.r, r, 8) << where;
  EXPECT_NEAR(pixel.g, g, 8) << where;
  EXPECT_NEAR(pixel.b, b, 8) << where;
}

}  // namespace

class StageSceneRender : public SceneFixture {
protected:
  static void SetUpTestSuite() { started = OgreEnvironment::StartWithRenderSystem(); }
  static void TearDownTestSuite() { OgreEnvironment::Shutdown(); }

  void SetUp() override
  {
    ASSERT_TRUE(started) << "RenderSystem_GL could not open a window";
    SceneFixture::SetUp();
  }

  static bool started;
};

bool StageSceneRender::started = false;

TEST_F(StageSceneRender, BackgroundAndUnlitPlaneRenderIntoTheTextureAndHiddenObjectsHideOnlyThere)
{
  // A viewport that exists before the load gets the scene's background colour.
  Ogre::Root* root = OgreEnvironment::Get();
  Ogre::SceneManager* previewManager = root->createSceneManager();
  Ogre::Camera* previewCamera = previewManager->createCamera("Preview");
  Ogre::RenderWindow* window = OgreEnvironment::GetWindow();
  Ogre::Viewport* viewport = window->addViewport(previewCamera);

  // Self-illumination alone colours the plane: the scene has no light and a black ambient colour.
  CreateColourMaterial("RedUnlit", group, Ogre::ColourValue::Red, true);
  dir.Write("pixels.scene", kPixelScene);
  scene->Load(dir.File("pixels.scene"), window, 0, nullptr, nullptr, nullptr, group);
  EXPECT_EQ(viewport->getBackgroundColour(), Ogre::ColourValue(0, 0, 1));

  Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
  Ogre::TexturePtr hidden = textures.getByName("RttHidden", group);
  Ogre::TexturePtr main = textures.getByName("RttMain", group);
  ASSERT_TRUE(hidden && main);
  Ogre::MaterialManager::getSingleton().setActiveScheme("Before");
  hidden->getBuffer()->getRenderTarget()->update();
  EXPECT_EQ(Ogre::MaterialManager::getSingleton().getActiveScheme(), "Before");
  main->getBuffer()->getRenderTarget()->update();
  EXPECT_EQ(Ogre::MaterialManager::getSingleton().getActiveScheme(), "Before");
  Ogre::MaterialManager::getSingleton().setActiveScheme(Ogre::MaterialManager::DEFAULT_SCHEME_NAME);

  PixelReader mainPixels(main);
  ExpectColour(mainPixels.At(32, 32), 255, 0, 0, "main centre");
  ExpectColour(mainPixels.At(2, 2), 0, 0, 255, "main corner");
  PixelReader hiddenPixels(hidden);
  ExpectColour(hiddenPixels.At(32, 32), 0, 0, 255, "hidden centre");
  EXPECT_TRUE(Manager()->getSceneNode("QuadNode")->getAttachedObject(0)->isVisible());

  window->removeAllViewports();
  root->destroySceneManager(previewManager);
}

TEST_F(StageSceneRender, ShadowSettingsFollowTheRenderSystem)
{
  LoadText(R"(<scene><environment>
    <shadows technique="textureadditive"><shadowTextures size="1000" count="1"/></shadows>
  </environment></scene>)");
  const Ogre::ShadowTextureConfigList& configs = Manager()->getShadowTextureConfigList();
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0].width, 1000u);
  EXPECT_EQ(configs[0].format, Ogre::PF_FLOAT16_R);
  EXPECT_EQ(Manager()->getShadowTechnique(), Ogre::SHADOWTYPE_TEXTURE_ADDITIVE);
}

TEST_F(StageSceneRender, InstancedGeometryIsBuiltAsStaticGeometry)
{
  WriteQuadMesh(dir.File("item.mesh"), "item-builder", {"BaseWhite"});
  LoadText(R"(<scene><instancedGeometries>
    <instancedGeometry name="Batch" batchCount="3"><entities>
      <entity meshFile="item.mesh"><position x="1" y="0" z="0"/></entity>
      <entity meshFile="item.mesh"/>
      <entity/>
    </entities></instancedGeometry>
  </instancedGeometries></scene>)");
  EXPECT_TRUE(Manager()->hasStaticGeometry("Batch"));
  EXPECT_FALSE(Manager()->hasEntity("__instancedGeometryEntity"));
}
