/*
 * Adds and removes mesh objects and switches lights through the renderer, then checks that its
 * records agree with what OGRE holds. The fixture loads a small set with one light and writes a
 * quad mesh for the tests to add. OGRE's state is read inside Invoke, which returns only after the
 * lambda has filled the captured variable.
 */
#include "RenderingTestSupport.h"
#include "SceneTestSupport.h"

#include <Rendering/Animation.h>

#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>

#include <gtest/gtest.h>

using namespace RenderingTest;

namespace {

// A set with a light, written beside a one-quad mesh file made with OGRE's own serializer.
class SceneObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteMarkerSet(dir, "marker.scene");
    dir.Write("lit.scene", R"(<scene><nodes>
      <node name="CamNode"><position x="0" y="0" z="10"/><camera name="Cam"/></node>
      <node name="LampNode"><light name="Lamp" type="point" castShadows="false"/></node>
    </nodes></scene>)");
    ASSERT_TRUE(rendering.LoadScene(dir.WideFile("lit.scene").c_str()));
    // The mesh is written after LoadScene and through Invoke, because OGRE's serializer needs a
    // running OGRE.
    rendering.Invoke([&] { SceneTest::WriteQuadMesh(dir.File("quad.mesh"), "builder.mesh", {"BaseWhite"}); });
  }
  bool GroupExists(const std::string& group) {
    bool exists = false;
    rendering.Invoke([&] { exists = Ogre::ResourceGroupManager::getSingleton().resourceGroupExists(group); });
    return exists;
  }

  TempDir dir;
  RecordingRendering rendering;
};

}  // namespace

TEST_F(SceneObjects, SameMeshTwiceGivesTwoEntitiesEachWithItsGroupAndRemovingOneKeepsTheOther) {
  ASSERT_TRUE(rendering.AddSceneObject(dir.WideFile("quad.mesh").c_str()));
  ASSERT_TRUE(rendering.AddSceneObject(dir.WideFile("quad.mesh").c_str()));
  CSceneObject* first = rendering.GetObjects().Find(L"quad.mesh");
  // The second object's name gets a number before the extension, and its resource group is that
  // name plus "_group".
  CSceneObject* second = rendering.GetObjects().Find(L"quad0.mesh");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // An added object starts at scale 10, while a bare record defaults to 1; its animation's key
  // scale takes the same value.
  EXPECT_DOUBLE_EQ(first->Scale, 10.0);
  EXPECT_TRUE(GroupExists("quad.mesh_group"));
  EXPECT_TRUE(GroupExists("quad0.mesh_group"));
  ASSERT_NE(rendering.FindAnimation("quad0.mesh"), nullptr);
  EXPECT_FLOAT_EQ(rendering.FindAnimation("quad0.mesh")->GetKeyScale(), 10.0f);

  ASSERT_TRUE(rendering.RemoveSceneObject(L"quad.mesh"));
  EXPECT_EQ(rendering.GetObjects().Find(L"quad.mesh"), nullptr);
  EXPECT_FALSE(GroupExists("quad.mesh_group"));
  EXPECT_EQ(rendering.FindAnimation("quad.mesh"), nullptr);
  bool drawn = false;
  rendering.Invoke([&] {
    // hasEntity comes first because getEntity throws for an unknown name.
    drawn = rendering.GetSceneManager()->hasEntity("quad0.mesh") &&
            rendering.GetSceneManager()->getEntity("quad0.mesh")->isVisible();
  });
  EXPECT_TRUE(drawn);

  // The second record is still valid after the first was removed from the list.
  EXPECT_TRUE(rendering.SetSceneObjectVisible(second, FALSE));
  EXPECT_EQ(second->Visible, 0);
}

TEST_F(SceneObjects, FailuresChangeNothing) {
  dir.Write("broken.mesh", "not a mesh");
  // Three kinds of failure are tried: a file that is no mesh, a missing file and an empty path.
  EXPECT_FALSE(rendering.AddSceneObject(dir.WideFile("broken.mesh").c_str()));
  EXPECT_FALSE(GroupExists("broken.mesh_group")) << "a failed load leaves no group behind";
  EXPECT_FALSE(rendering.AddSceneObject(dir.WideFile("absent.mesh").c_str()));
  EXPECT_FALSE(rendering.AddSceneObject(L""));
  EXPECT_EQ(rendering.GetObjects().GetCount(), 0);
  EXPECT_FALSE(rendering.RemoveSceneObject(L"absent"));
}

TEST_F(SceneObjects, LightsSwitchShadowsByName) {
  // The light comes from the scene file, where castShadows is false, so the true seen below is the
  // work of SetLight.
  ASSERT_EQ(rendering.GetLights().GetCount(), 1);
  CLightSettings lamp;
  lamp.SetName(L"LAMP");  // names match ignoring case
  lamp.Enabled = 1;
  lamp.Intensity = 40;
  EXPECT_TRUE(rendering.SetLight(lamp));
  bool casts = false;
  rendering.Invoke([&] { casts = rendering.GetSceneManager()->getLight("Lamp")->getCastShadows(); });
  EXPECT_TRUE(casts);
  // SetLight also stores the settings in the renderer's own list, not just in OGRE's light.
  EXPECT_EQ(rendering.GetLights().GetAt(0)->Intensity, 40);

  CLightSettings absent;
  absent.SetName(L"Sun");
  EXPECT_FALSE(rendering.SetLight(absent));
  EXPECT_FALSE(rendering.ApplyLight(absent));
}
