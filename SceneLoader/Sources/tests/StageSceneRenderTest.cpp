/*
 * Renders loaded scenes into small textures with a real render system and compares pixels, and
 * reads back settings that need such a system. The render system is started once for the suite and
 * shut down after its last test, while each test gets its own scene from the fixture. Since
 * nothing draws by itself here, a test updates a render target explicitly and then copies its
 * texture into a PixelReader. Window viewports and the active material scheme outlive a single
 * test, so a test that changes them has to put them back.
 */
#include "SceneTestSupport.h"

#include <Stage/StageScene.h>

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreImage.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>
#include <OgreRenderTexture.h>
#include <OgreRenderWindow.h>
#include <OgreSceneManager.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

using namespace SceneTest;

namespace {

// Both textures use the same camera and differ in the hidden object and the material scheme. The
// camera stands 10 units from a quad reaching 2 units to each side of the origin. With Ogre's
// default 45-degree view the picture reaches about 4.1 units up and down at that distance, so the
// quad covers the centre and leaves the corners to the background.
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

// Copies a whole texture once, on construction, and answers pixel queries from memory. Later
// renders into the texture are not seen; make a new reader after each update.
class PixelReader {
public:
  explicit PixelReader(const Ogre::TexturePtr& texture)
      : width(texture->getWidth()), height(texture->getHeight()), data(width * height * 4)
  {
    // The box describes the vector's memory without owning it, and the copy converts the texture's
    // own format to four bytes per pixel. The vector must therefore already have its full size at
    // this point.
    Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGBA, data.data());
    texture->getBuffer()->blitToMemory(box);
  }
  // Rows lie one after another with row 0 at the top and four bytes per pixel: in a texture 64
  // wide, pixel (2, 2) starts at byte (2 * 64 + 2) * 4 = 520. Alpha is left out. There is no range
  // check, so x and y must be below the width and height.
  Rgb At(size_t x, size_t y) const
  {
    const uint8_t* p = &data[(y * width + x) * 4];
    return {p[0], p[1], p[2]};
  }

private:
  // Members are initialised in the order declared here, and data takes its size from the two above
  // it, so it has to stay last.
  size_t width;
  size_t height;
  std::vector<uint8_t> data;
};

// Allows 8 steps of 255 per channel for rounding in lighting and format conversion. The colours
// told apart in these tests lie much further apart: lit and flat ground differ by 41 in green.
void ExpectColour(const Rgb& pixel, int r, int g, int b, const char* where)
{
  EXPECT_NEAR(pixel.r, r, 8) << where;
  EXPECT_NEAR(pixel.g, g, 8) << where;
  EXPECT_NEAR(pixel.b, b, 8) << where;
}

}  // namespace

class StageSceneRender : public SceneFixture {
protected:
  // Runs once before the suite's first test. The outcome is kept in a flag because it must be
  // reported again for each test, which SetUp does.
  static void SetUpTestSuite() { started = OgreEnvironment::StartWithRenderSystem(); }
  static void TearDownTestSuite() { OgreEnvironment::Shutdown(); }

  void SetUp() override
  {
    // A failed assertion here returns before the base fixture is set up, and the test body is then
    // not run.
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
  // A separate manager supplies the camera for a viewport that has to exist before the scene under
  // test has made anything.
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
  // The texture RttHidden asks for the scheme "Mirror". A name that neither texture uses is made
  // active first, so the checks after each update show that the former scheme is restored and not
  // merely the default one.
  Ogre::MaterialManager::getSingleton().setActiveScheme("Before");
  hidden->getBuffer()->getRenderTarget()->update();
  EXPECT_EQ(Ogre::MaterialManager::getSingleton().getActiveScheme(), "Before");
  main->getBuffer()->getRenderTarget()->update();
  EXPECT_EQ(Ogre::MaterialManager::getSingleton().getActiveScheme(), "Before");
  // The material manager is shared by the whole process, so the default scheme is put back for the
  // tests that follow.
  Ogre::MaterialManager::getSingleton().setActiveScheme(Ogre::MaterialManager::DEFAULT_SCHEME_NAME);

  PixelReader mainPixels(main);
  // The centre shows the quad's unlit red; the corner lies outside it and shows the blue
  // background.
  ExpectColour(mainPixels.At(32, 32), 255, 0, 0, "main centre");
  ExpectColour(mainPixels.At(2, 2), 0, 0, 255, "main corner");
  PixelReader hiddenPixels(hidden);
  // The same spot is background here because the quad is hidden while this texture is drawn. The
  // visibility check after it shows that the hiding ends with the update.
  ExpectColour(hiddenPixels.At(32, 32), 0, 0, 255, "hidden centre");
  EXPECT_TRUE(Manager()->getSceneNode("QuadNode")->getAttachedObject(0)->isVisible());

  // The viewport refers to the preview camera, so it is removed from the window before the manager
  // that owns that camera is destroyed.
  window->removeAllViewports();
  root->destroySceneManager(previewManager);
}

TEST_F(StageSceneRender, EnvironmentSettingsReadBackFromTheSceneManager)
{
  CreateColourMaterial("DomeMat", group, Ogre::ColourValue(0.5f, 0.5f, 1));
  // The dome's quaternion, with w and y both 0.7071, is a turn of 90 degrees about y. It must
  // reach the sky node as given, even though the scene sets z as the up axis.
  LoadText(R"(<scene upAxis="z"><environment>
    <fog mode="exp2" expDensity="0.01"><colourDiffuse r="0.2" g="0.3" b="0.4"/></fog>
    <skyDome material="DomeMat" curvature="5"><rotation qw="0.7071068" qx="0" qy="0.7071068" qz="0"/></skyDome>
    <shadows technique="textureadditive"><shadowTextures size="1000" count="1"/></shadows>
  </environment></scene>)");
  EXPECT_EQ(Manager()->getFogMode(), Ogre::FOG_EXP2);
  EXPECT_FLOAT_EQ(Manager()->getFogDensity(), 0.01f);
  EXPECT_EQ(Manager()->getFogColour(), Ogre::ColourValue(0.2f, 0.3f, 0.4f));
  EXPECT_TRUE(Manager()->isSkyDomeEnabled());
  ASSERT_EQ(scene->GetSkyNode(), Manager()->getSkyDomeNode());
  EXPECT_TRUE(scene->GetSkyNode()->getOrientation().equals(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y), Ogre::Degree(0.1f)));
  const Ogre::ShadowTextureConfigList& configs = Manager()->getShadowTextureConfigList();
  ASSERT_EQ(configs.size(), 1u);
  // The size of 1000 is kept as written and not rounded to a power of two.
  EXPECT_EQ(configs[0].width, 1000u);
  // The scene gives no format, so this is the default chosen for shadow textures.
  EXPECT_EQ(configs[0].format, Ogre::PF_FLOAT16_R);
  EXPECT_EQ(Manager()->getShadowTechnique(), Ogre::SHADOWTYPE_TEXTURE_ADDITIVE);
}

TEST_F(StageSceneRender, InstancedGeometryIsBuiltAsStaticGeometry)
{
  WriteQuadMesh(dir.File("item.mesh"), "item-builder", {"BaseWhite"});
  // The two entities with a mesh go through one temporary name, so the first must be gone before
  // the second is created. The entry without a mesh is skipped and must not stop the build.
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

TEST_F(StageSceneRender, CubeMapsReflectionsAndMissingCameras)
{
  // The materials need a texture unit before the load, because that is where the rendered texture
  // is put and where the checks look for its effect.
  Ogre::MaterialPtr mirrorMaterial = Ogre::MaterialManager::getSingleton().create("MirrorMat", group);
  mirrorMaterial->getTechnique(0)->getPass(0)->createTextureUnitState();
  Ogre::MaterialPtr shinyMaterial = Ogre::MaterialManager::getSingleton().create("ShinyMat", group);
  shinyMaterial->getTechnique(0)->getPass(0)->createTextureUnitState();
  // The textures come before the nodes in the file, yet they refer to a camera and a plane defined
  // below, so these names can be resolved only once the nodes exist. The technique number 4 and
  // the unknown material have nothing to act on and must be passed over without ending the load.
  LoadText(R"(<scene>
    <renderTextures>
      <renderTexture name="Reflection" width="32" height="32" camera="Cam" renderObjectName="Mirror">
        <materials><material name="MirrorMat"/><material name="MirrorMat" technique="4"/><material name="NoSuchMaterial"/></materials>
      </renderTexture>
      <renderTexture name="NoCamera" width="32" height="32" camera="Nobody">
        <materials><material name="ShinyMat"/></materials>
      </renderTexture>
      <renderTexture name="CubeA" width="16" height="16" textureType="cubic"><materials><material name="ShinyMat"/></materials></renderTexture>
      <renderTexture name="CubeB" width="16" height="16" textureType="cubic"/>
    </renderTextures>
    <nodes>
      <node name="CamNode"><camera name="Cam"/></node>
      <node name="MirrorNode"><position x="0" y="-2" z="0"/>
        <plane name="Mirror" distance="0" width="4" height="4"><normal x="0" y="1" z="0"/><upVector x="0" y="0" z="1"/></plane>
      </node>
    </nodes>
  </scene>)");
  const auto& textures = scene->GetRenderTextures();
  ASSERT_EQ(textures.size(), 4u);

  const Stage::RenderTextureParameters& reflection = *textures[0];
  ASSERT_NE(reflection.viewports[0], nullptr);
  EXPECT_EQ(reflection.renderObjectNode, Manager()->getSceneNode("MirrorNode"));
  EXPECT_TRUE(Manager()->getCamera("Cam")->isReflected());
  // The material is listed twice, but the second entry names a technique it does not have, so
  // exactly one projective effect is expected on the unit.
  Ogre::TextureUnitState* unit = mirrorMaterial->getTechnique(0)->getPass(0)->getTextureUnitState(0);
  EXPECT_EQ(unit->getEffects().count(Ogre::TextureUnitState::ET_PROJECTIVE_TEXTURE), 1u);

  const Stage::RenderTextureParameters& noCamera = *textures[1];
  // An unknown camera name does not fail the load: the texture is made, but it gets no viewport
  // and so nothing is drawn into it.
  EXPECT_EQ(noCamera.camera, nullptr);
  EXPECT_EQ(noCamera.texture->getBuffer()->getRenderTarget()->getNumViewports(), 0u);

  // Face cameras without a camera sit at the origin and are counted over every cube map of the run.
  const Stage::RenderTextureParameters& cubeA = *textures[2];
  const Stage::RenderTextureParameters& cubeB = *textures[3];
  // A cube map has six faces, each with a camera and a viewport of its own.
  for (int face = 0; face < 6; ++face) {
    ASSERT_NE(cubeA.cubeFaceCameras[face], nullptr);
    EXPECT_EQ(cubeA.cubeFaceCameras[face]->getPosition(), Ogre::Vector3::ZERO);
    EXPECT_NE(cubeA.viewports[face], nullptr);
  }
  // The number is cut out of the name and not assumed, since cube maps made earlier in the same
  // run have already advanced it. In "CubeFaceCamera6_0" the prefix is 14 characters long and the
  // underscore is at index 15, so one character, "6", is taken.
  std::string firstName = cubeA.cubeFaceCameras[0]->getName();
  std::string counter = firstName.substr(std::string("CubeFaceCamera").size(), firstName.find('_') - std::string("CubeFaceCamera").size());
  EXPECT_EQ(firstName, "CubeFaceCamera" + counter + "_0");
  // The first map uses up six numbers, one per face, so the second starts 6 higher: after
  // "CubeFaceCamera6_0" comes "CubeFaceCamera12_0".
  EXPECT_EQ(cubeB.cubeFaceCameras[0]->getName(), "CubeFaceCamera" + std::to_string(std::stoi(counter) + 6) + "_0");
  Ogre::TextureUnitState* shiny = shinyMaterial->getTechnique(0)->getPass(0)->getTextureUnitState(0);
  EXPECT_EQ(shiny->getEffects().count(Ogre::TextureUnitState::ET_ENVIRONMENT_MAP), 1u);

  // Unloading deletes the mirror's plane; the camera must not keep reflecting about it.
  scene->Destroy();
  // The camera is looked up again after unloading, so the test also relies on the scene manager
  // and its cameras surviving Destroy().
  EXPECT_FALSE(Manager()->getCamera("Cam")->isReflected());
}

namespace {

// A 32x32 terrain, flat but for a 45-degree ramp up to 16 at x = 32 where x > 16 and z < 16. Lit by a white
// ambient of 0.3 and a light of 0.7 falling at 45 degrees towards +x, the ramp faces the light (1.0 of the
// ground's green) and the flat ground takes 0.3 + 0.7 cos 45 (about 0.8).
const char* kTerrainScene = R"(<scene sceneManager="ExteriorClose">
  <environment>
    <colourBackground r="0" g="0" b="1"/>
    <colourAmbient r="0.3" g="0.3" b="0.3"/>
  </environment>
  <renderTextures>
    <renderTexture name="RttTop" width="64" height="64" camera="Top"/>
    <renderTexture name="RttSide" width="64" height="64" camera="Side"/>
  </renderTextures>
  <terrain dataFile="ramp.cfg" renderQueue="worldgeometry2"><userData>ground</userData></terrain>
  <nodes>
    <node name="SunNode"><light name="Sun" type="directional">
      <colourDiffuse r="0.7" g="0.7" b="0.7"/><normal x="0.7071068" y="-0.7071068" z="0"/></light></node>
    <node name="TopNode"><position x="16" y="100" z="16"/><rotation qx="-0.7071068" qy="0" qz="0" qw="0.7071068"/>
      <camera name="Top" fov="0.4" aspectRatio="1"><clipping near="1" far="500"/></camera></node>
    <node name="SideNode"><position x="16" y="30" z="80"/><rotation qx="-0.2164" qy="0" qz="0" qw="0.9763"/>
      <camera name="Side" fov="0.8" aspectRatio="1"><clipping near="1" far="500"/></camera></node>
  </nodes>
</scene>
)";

// Keeps the file name from the terrain callback. The initial text tells a callback that was not
// sent from one that was sent with an empty name.
struct RecordingTerrain : Stage::StageSceneCallback {
  void CreatedTerrain(Stage::StageScene*, const std::string& dataFile) override { created = dataFile; }
  std::string created = "(none)";
};

// Accepts both shades of the ground, about 200 and 159 in green, and rejects the blue background,
// which fails on green and on blue.
bool IsGround(const Rgb& pixel)
{
  return pixel.g > 100 && pixel.r < 40 && pixel.b < 40;
}

// The first ground pixel from the top of a column, or -1.
int TopOfGround(const PixelReader& pixels, size_t column)
{
  // Row 0 is the top of the picture, so a smaller result means that the ground reaches higher. The
  // limit of 64 matches the height of the texture.
  for (size_t row = 0; row < 64; ++row)
    if (IsGround(pixels.At(column, row)))
      return static_cast<int>(row);
  return -1;
}

}  // namespace

TEST_F(StageSceneRender, TerrainWorldGeometryRendersLitAndFollowsTheHeights)
{
  std::string heights;
  // Heights are written row by row, with z as the row and x as the column. Columns up to 16 and
  // rows after 16 are 0; elsewhere column 17 gives 15, column 24 gives 127 and column 32 gives
  // 255. With MaxHeight=16 the last becomes a height of 16.
  for (int row = 0; row < 33; ++row)
    for (int column = 0; column < 33; ++column)
      heights.push_back(static_cast<char>(column <= 16 || row > 16 ? 0 : (column - 16) * 255 / 16));
  dir.Write("ramp.raw", heights);
  // 33 heights over 32 units put them one unit apart, so columns and rows equal world coordinates.
  // A tile of 17 heights spans 16 units, which cuts the page into 2 x 2 tiles.
  dir.Write("ramp.cfg", "# ramp\nWorldTexture=ground.tex\nHeightmap.image=ramp.raw\nHeightmap.raw.size=33\n"
                        "Heightmap.raw.bpp=1\nPageSize=33\nTileSize=17\nPageWorldX=32\nPageWorldZ=32\nMaxHeight=16\n"
                        "VertexProgramMorph=yes\nSomethingNew=1\n");
  std::vector<uint8_t> green(4 * 4 * 4);
  for (size_t i = 0; i < green.size(); i += 4) {
    green[i] = 0;
    green[i + 1] = 200;
    green[i + 2] = 0;
    green[i + 3] = 255;
  }
  Ogre::Image image;
  // The image uses the vector's memory without copying it, so the vector must live until the
  // texture has been made from it.
  image.loadDynamicImage(green.data(), 4, 4, 1, Ogre::PF_BYTE_RGBA);
  // No file named ground.tex is written. The texture is loaded under that name beforehand, and the
  // terrain has to find it in the group.
  Ogre::TextureManager::getSingleton().loadImage("ground.tex", group, image, Ogre::TEX_TYPE_2D, 0);

  RecordingTerrain callback;
  dir.Write("terrain.scene", kTerrainScene);
  scene->Load(dir.File("terrain.scene"), kNoWindow, 0, nullptr, nullptr, &callback, group);
  EXPECT_EQ(callback.created, "ramp.cfg");
  EXPECT_EQ(Manager()->getTypeName(), "StageTerrainSceneManager");
  ASSERT_TRUE(Manager()->hasSceneNode("Terrain"));

  Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
  Ogre::TexturePtr top = textures.getByName("RttTop", group);
  Ogre::TexturePtr side = textures.getByName("RttSide", group);
  ASSERT_TRUE(top && side);
  top->getBuffer()->getRenderTarget()->update();
  side->getBuffer()->getRenderTarget()->update();

  // From above (screen up is -z): x = 8 and x = 24 at columns 19 and 45, z = 8 and z = 24 at rows 19 and
  // 45. The heightmap's first row lies at z = 0 and the light follows the slopes.
  PixelReader topPixels(top);
  // The camera is 100 units up with a view of 0.4 radians, so about 20.3 units fit on each side of
  // the centre, or 1.6 pixels per unit. The ramp faces the light and keeps the full green of 200;
  // flat ground gets 0.795 of it, which is 159.
  ExpectColour(topPixels.At(45, 19), 0, 200, 0, "ramp");
  ExpectColour(topPixels.At(19, 19), 0, 159, 0, "flat at z = 8");
  // Same x as the ramp but z = 24. Were the heightmap's rows read the other way round, the ramp
  // would appear here and at row 19 there would be flat ground.
  ExpectColour(topPixels.At(45, 45), 0, 159, 0, "flat beyond the ramp");
  ExpectColour(topPixels.At(19, 45), 0, 159, 0, "flat at z = 24");
  ExpectColour(topPixels.At(1, 1), 0, 0, 255, "beyond the terrain");

  // From the side: the ramp's far edge stands higher on the screen than the flat half's.
  PixelReader sidePixels(side);
  // The side camera looks along -z, so +x is to the right: column 20 crosses the flat half and
  // column 44 the half with the ramp.
  int flatTop = TopOfGround(sidePixels, 20);
  int rampTop = TopOfGround(sidePixels, 44);
  ASSERT_GE(flatTop, 0);
  ASSERT_GE(rampTop, 0);
  // Rows count downwards, so the higher edge has the smaller number. The margin of 3 keeps a
  // difference of a pixel or two from passing as a ramp.
  EXPECT_LT(rampTop + 3, flatTop) << "ramp " << rampTop << ", flat " << flatTop;

  // Every piece of the terrain renders in the terrain element's queue.
  std::vector<Ogre::SceneNode*> pending{Manager()->getSceneNode("Terrain")};
  int pieces = 0;
  // Visits the terrain node and all its descendants with an explicit stack; the order of the visit
  // does not matter to the check.
  while (!pending.empty()) {
    Ogre::SceneNode* node = pending.back();
    pending.pop_back();
    for (Ogre::MovableObject* object : node->getAttachedObjects()) {
      EXPECT_EQ(object->getRenderQueueGroup(), Ogre::RENDER_QUEUE_WORLD_GEOMETRY_2);
      ++pieces;
    }
    for (Ogre::Node* child : node->getChildren())
      pending.push_back(static_cast<Ogre::SceneNode*>(child));
  }
  // Without this, a terrain node with nothing attached would pass, because the loop would have had
  // no queue to compare.
  EXPECT_GT(pieces, 0);
  EXPECT_EQ(scene->GetTerrainUserData(), "ground");
}
