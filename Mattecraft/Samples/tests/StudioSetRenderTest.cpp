#include "SceneTestSupport.h"

#include <Stage/StageScene.h>

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreLight.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreImage.h>
#include <OgreSceneManager.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

#include <tinyxml.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace SceneTest;

namespace {

// Collects every OGRE log line that reports an error.
class ErrorCollector : public Ogre::LogListener {
public:
  void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&, bool&) override
  {
    if (message.find("Error") != std::string::npos || message.find("ERROR") != std::string::npos)
      errors.push_back(message);
  }
  std::vector<std::string> errors;
};

struct Rgb {
  int r, g, b;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
  return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

const std::string kScene = std::getenv("MC_STUDIO_SCENE") ? std::getenv("MC_STUDIO_SCENE") : "";

}  // namespace

class StudioSet : public SceneFixture {
protected:
  static void SetUpTestSuite()
  {
    started = OgreEnvironment::StartWithRenderSystem();
    if (!started)
      return;
    // What a renderer of this set needs besides the scene loader: the PNG codec, and OGRE's shadow
    // volume programs, which a scene manager with any shadow technique initialises before it renders.
    Ogre::Root::getSingleton().loadPlugin(std::string(std::getenv("MC_OGRE_PLUGIN_DIR")) + "/Codec_STBI");
    const char* media = std::getenv("MC_OGRE_MEDIA_DIR");
    if (media) {
      Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
      groups.addResourceLocation(std::string(media) + "/ShadowVolume", "FileSystem", Ogre::RGN_INTERNAL);
      groups.initialiseResourceGroup(Ogre::RGN_INTERNAL);
    }
  }
  static void TearDownTestSuite() { OgreEnvironment::Shutdown(); }

  void SetUp() override
  {
    ASSERT_TRUE(started) << "RenderSystem_GL could not open a window";
    ASSERT_FALSE(kScene.empty()) << "MC_STUDIO_SCENE names no scene";
    SceneFixture::SetUp();
    Ogre::LogManager::getSingleton().getDefaultLog()->addListener(&log);
    scene->Load(kScene, OgreEnvironment::GetWindow(), 0, nullptr, nullptr, nullptr, group);
  }

  void TearDown() override
  {
    SceneFixture::TearDown();
    Ogre::LogManager::getSingleton().getDefaultLog()->removeListener(&log);
  }

  // Renders the scene through its own camera into a 320x180 texture and reads it back.
  std::vector<uint8_t> Render(size_t& width, size_t& height)
  {
    width = 320;
    height = 180;
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
        "StudioShot", group, Ogre::TEX_TYPE_2D, width, height, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
    Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
    target->addViewport(Manager()->getCamera("StudioCamera"));
    target->update();
    std::vector<uint8_t> data(width * height * 4);
    Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGBA, data.data());
    texture->getBuffer()->blitToMemory(box);
    // MC_STUDIO_SHOT names a PNG file that receives the picture, for looking at it.
    if (const char* shot = std::getenv("MC_STUDIO_SHOT")) {
      Ogre::Image image;
      image.loadDynamicImage(data.data(), width, height, 1, Ogre::PF_BYTE_RGBA);
      image.save(shot);
    }
    target->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(texture);
    return data;
  }

  static bool started;
  ErrorCollector log;
};

bool StudioSet::started = false;

TEST_F(StudioSet, LoadsWithItsVideoScreenAndLights)
{
  EXPECT_TRUE(log.errors.empty()) << log.errors.front();
  for (const char* entity : {"Floor", "BackWall", "Desk", "VideoASourceScreen"})
    EXPECT_TRUE(Manager()->hasEntity(entity)) << entity;

  // A video source of texture "VideoASource" binds to this material and to the 16:9 node.
  Ogre::MaterialPtr screen = Ogre::MaterialManager::getSingleton().getByName("VideoASource", group);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->getTechnique(0)->getPass(0)->getTextureUnitState(0)->getTextureName(), "studio_screen.png");
  EXPECT_TRUE(Manager()->hasSceneNode("VideoASource16x9"));
  EXPECT_EQ(Manager()->getEntity("VideoASourceScreen")->getSubEntity(0)->getMaterialName(), "VideoASource");

  for (const char* light : {"KeyLight", "FillLight"}) {
    ASSERT_TRUE(Manager()->hasLight(light)) << light;
    EXPECT_TRUE(Manager()->getLight(light)->getCastShadows()) << light;
  }
  EXPECT_EQ(Manager()->getShadowTechnique(), Ogre::SHADOWTYPE_TEXTURE_MODULATIVE);
  // The camera's push-in is the project's camera animation, not one of the scene's.
  EXPECT_FALSE(Manager()->hasAnimation("CameraPushIn"));
}

TEST_F(StudioSet, RendersFloorWallDeskAndScreenWhereTheCameraSeesThem)
{
  size_t width = 0, height = 0;
  std::vector<uint8_t> pixels = Render(width, height);
  auto at = [&](double fx, double fy) {
    const uint8_t* p = &pixels[(static_cast<size_t>(fy * height) * width + static_cast<size_t>(fx * width)) * 4];
    return Rgb{p[0], p[1], p[2]};
  };
  // Each surface is told by its hue: wooden floor (red over blue), blue wall, yellow desk, grey screen.
  struct Probe {
    const char* what;
    double x, y;
    bool (*matches)(const Rgb&);
  };
  const Probe probes[] = {
      {"floor", 0.15, 0.95, [](const Rgb& c) { return c.r > c.b + 30 && c.r > 40; }},
      {"wall", 0.08, 0.15, [](const Rgb& c) { return c.b > c.r + 30 && c.b > 60; }},
      {"desk", 0.5, 0.55, [](const Rgb& c) { return c.r > c.b + 60 && c.g > c.b + 40; }},
      {"screen", 0.5, 0.25, [](const Rgb& c) { return c.r < 60 && c.g < 60 && c.b < 70 && std::abs(c.r - c.b) < 15; }},
  };
  for (const Probe& probe : probes) {
    Rgb colour = at(probe.x, probe.y);
    EXPECT_TRUE(probe.matches(colour)) << probe.what << " at " << probe.x << "," << probe.y << " is " << colour;
  }
  EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

TEST_F(StudioSet, SampleProjectBindsTheClipAsAChromaKeySourceToThisScreen)
{
  namespace fs = std::filesystem;
  const fs::path samples = fs::path(kScene).parent_path().parent_path();
  TiXmlDocument project((samples / "Studio.set").string());
  ASSERT_TRUE(project.LoadFile()) << project.ErrorDesc();
  TiXmlHandle root = TiXmlHandle(&project).FirstChildElement("Project");

  // Relative paths make the project work from any clone.
  const TiXmlElement* sceneFile = root.FirstChildElement("Scene").FirstChildElement("SceneFile").ToElement();
  ASSERT_TRUE(sceneFile && sceneFile->Attribute("RelPath"));
  EXPECT_TRUE(fs::equivalent(samples / sceneFile->Attribute("RelPath"), kScene));

  const TiXmlElement* source = root.FirstChildElement("Streams").FirstChildElement("Source").ToElement();
  ASSERT_TRUE(source);
  EXPECT_STREQ(source->Attribute("Type"), "ChromaKey");
  const TiXmlElement* file = source->FirstChildElement("File");
  ASSERT_TRUE(file && file->Attribute("RelPath") && file->Attribute("Texture") && file->Attribute("Name"));
  // The clip is the default output of make-sample-clip.sh, which sits beside the project.
  EXPECT_STREQ(file->Attribute("RelPath"), "presenter.mp4");
  EXPECT_TRUE(fs::exists(samples / "make-sample-clip.sh"));
  // The texture names the screen material, and the 16:9 node the source asks for exists.
  EXPECT_TRUE(Ogre::MaterialManager::getSingleton().getByName(file->Attribute("Texture"), group));
  EXPECT_TRUE(Manager()->hasSceneNode(std::string(file->Attribute("Texture")) + source->Attribute("Node")));
  const TiXmlElement* mode = TiXmlHandle(const_cast<TiXmlElement*>(source)).FirstChildElement("ColorKey").FirstChildElement("ColorMode").ToElement();
  ASSERT_TRUE(mode && mode->GetText());
  EXPECT_STREQ(mode->GetText(), "Green");

  const TiXmlElement* output = root.FirstChildElement("Output").ToElement();
  ASSERT_TRUE(output);
  EXPECT_STREQ(output->Attribute("Type"), "Mp4");
  EXPECT_TRUE(output->FirstChildElement("File") && output->FirstChildElement("File")->Attribute("RelPath"));

  // The camera's push-in: key frames of the camera animation "Scene", moving in over six seconds of the
  // ten-second clip (offsets from the scene's camera position).
  const TiXmlElement* camera = root.FirstChildElement("Animations").FirstChildElement("Animation").ToElement();
  ASSERT_TRUE(camera);
  EXPECT_STREQ(camera->Attribute("Name"), "Scene");
  std::vector<std::pair<double, double>> depth;  // time, z offset
  for (const TiXmlElement* key = camera->FirstChildElement("KeyFrames")->FirstChildElement("Key"); key;
       key = key->NextSiblingElement("Key"))
    depth.emplace_back(std::atof(key->Attribute("Time")), std::atof(key->FirstChildElement("Position")->Attribute("z")));
  ASSERT_EQ(depth.size(), 3u);
  EXPECT_EQ(depth.front(), std::make_pair(0.0, 0.0)) << "the start key is the scene's own camera";
  EXPECT_EQ(depth.back().first, 6.0);
  EXPECT_LT(depth.back().second, -1.0) << "over a metre nearer at the end";
}
