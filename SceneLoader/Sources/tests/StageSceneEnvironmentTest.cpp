/*
 * Checks that the environment part of a scene file ends up in the Ogre scene manager, that load
 * options can leave parts out, and that a bad value stops the load. Each test loads a short scene
 * text through the fixture and then reads the manager's settings or the exception.
 */
#include "SceneTestSupport.h"

#include <Stage/StageScene.h>

#include <OgreMovablePlane.h>
#include <OgreSceneManager.h>
#include <OgreShadowCameraSetupPlaneOptimal.h>

using namespace SceneTest;

class StageSceneEnvironment : public SceneFixture {};

TEST_F(StageSceneEnvironment, FogSkyAndShadowsReachTheSceneManager)
{
  // The sky plane refers to its material by name, so the material must exist in the test's group
  // before the load.
  CreateColourMaterial("SkyMat", group, Ogre::ColourValue::Blue);
  LoadText(R"(<scene upAxis="z">
    <environment>
      <fog mode="Linear" linearStart="0.5"><colourDiffuse r="0.5" g="0.5" b="0.5"/></fog>
      <clipping near="2" far="2000"/>
      <skyPlane material="SkyMat" planeD="300"><userData>sky text</userData></skyPlane>
      <colourAmbient r="0.1" g="0.2" b="0.3"/>
      <shadows technique="TextureModulative" farDistance="250">
        <shadowTextures size="1000" count="3"/>
        <colourShadow r="0.4" g="0.4" b="0.4"/>
        <shadowCameraSetup type="PlaneOptimal" planeZ="1"/>
      </shadows>
    </environment>
  </scene>)");
  Ogre::SceneManager* manager = Manager();
  EXPECT_EQ(manager->getFogMode(), Ogre::FOG_LINEAR);
  // Linear fog distances are fractions of the far clipping distance: 0.5 * 2000 = 1000. The
  // clipping element comes after the fog in the text, so the result must not depend on their
  // order. With no end given, the fog ends at the full 2000.
  EXPECT_FLOAT_EQ(manager->getFogStart(), 1000.0f);
  EXPECT_FLOAT_EQ(manager->getFogEnd(), 2000.0f);
  EXPECT_EQ(manager->getFogColour(), Ogre::ColourValue(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(manager->getAmbientLight(), Ogre::ColourValue(0.1f, 0.2f, 0.3f));
  EXPECT_TRUE(manager->isSkyPlaneEnabled());
  EXPECT_NE(scene->GetSkyNode(), nullptr);
  EXPECT_EQ(scene->GetSkyPlaneUserData().userData, "sky text");
  EXPECT_EQ(manager->getShadowTechnique(), Ogre::SHADOWTYPE_TEXTURE_MODULATIVE);
  EXPECT_EQ(manager->getShadowColour(), Ogre::ColourValue(0.4f, 0.4f, 0.4f));
  EXPECT_FLOAT_EQ(manager->getShadowFarDistance(), 250.0f);
  const Ogre::ShadowTextureConfigList& configs = manager->getShadowTextureConfigList();
  // The count of 3 gives one configuration per shadow texture; the assert guards the indexing
  // below.
  ASSERT_EQ(configs.size(), 3u);
  // Without a render system there is no non-power-of-two support and no GL.
  EXPECT_EQ(configs[0].width, 512u);
  EXPECT_EQ(configs[0].format, Ogre::PF_FLOAT32_R);
  EXPECT_TRUE(dynamic_cast<const Ogre::PlaneOptimalShadowCameraSetup*>(manager->getShadowCameraSetup().get()));

  // The manager must not keep a setup that points at the scene's plane once the scene is unloaded.
  scene->Destroy();
  // The manager is still alive after the scene is destroyed, so its setup can be read again here.
  EXPECT_FALSE(dynamic_cast<const Ogre::PlaneOptimalShadowCameraSetup*>(manager->getShadowCameraSetup().get()));
}

TEST_F(StageSceneEnvironment, OptionsSkipEnvironmentParts)
{
  LoadText(R"(<scene><environment><fog mode="exp"/><shadows technique="stenciladditive"/></environment></scene>)",
           Stage::StageScene::NO_SHADOWS);
  // Fog is still applied, so the option removes the shadows alone and not the whole environment.
  // The mode is written in lower case here and as "Linear" above, and both spellings are
  // understood.
  EXPECT_EQ(Manager()->getFogMode(), Ogre::FOG_EXP);
  EXPECT_EQ(Manager()->getShadowTechnique(), Ogre::SHADOWTYPE_NONE);
}

TEST_F(StageSceneEnvironment, InvalidShadowCameraSetupFails)
{
  try {
    LoadText(R"(<scene><environment><shadows technique="texturemodulative"><shadowCameraSetup type="Fancy"/></shadows></environment></scene>)");
    // Reached only if the load accepts the unknown type; otherwise the exception jumps past it.
    FAIL() << "no exception";
  } catch (const Ogre::InvalidParametersException& error) {
    // The message must repeat the rejected value so that the faulty scene entry can be found.
    EXPECT_EQ(error.getDescription(), "Invalid shadow camera setup specified: Fancy");
    EXPECT_EQ(error.getSource(), "StageScene::ParseShadowCameraSetup");
  }
}
