/*
 * Checks how model files become records and how those records become objects in a scene. The load
 * tests write a model and a scene that refers to it, load the scene, and then look in the scene
 * manager for the prefixed names. The record test parses XML text straight into a model and reads
 * the node tree, without loading a scene. The last test makes a load fail halfway and checks that
 * what remains can still be taken down.
 */
#include "SceneTestSupport.h"

#include <Stage/StageModel.h>
#include <Stage/StageScene.h>

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreSceneManager.h>

#include <tinyxml.h>

using namespace SceneTest;

class StageModelLoad : public SceneFixture {};

TEST_F(StageModelLoad, OneModelUnderTwoNodesGivesTwoPrefixedObjectSetsAndOneMesh)
{
  WriteQuadMesh(dir.File("part.mesh"), "part-builder", {"BaseWhite"});
  // The root element's tag name is free; only the nodes inside it matter here.
  dir.Write("lamp.model", R"(<anything>
    <node name="Part" id="part-id">
      <entity name="Body" meshFile="part.mesh"/>
      <light name="Lamp" type="point"><lightRange inner="0.1"/></light>
      <animations><animation name="Spin" length="1"><keyframe time="0"/><keyframe time="1"/></animation></animations>
    </node>
    <node><light name="Extra"/></node>
    <node><camera name="Eye"/></node>
  </anything>)");
  // One node refers to the model by modelFile and the other by modelName, and both must lead to
  // the same file.
  dir.Write("models.scene", R"(<scene><nodes>
    <node name="A" modelFile="lamp.model"><position x="5" y="0" z="0"/></node>
    <node name="B" modelName="lamp.model"/>
  </nodes></scene>)");
  RecordingCallback callback;
  scene->Load(dir.File("models.scene"), kNoWindow, 0, nullptr, nullptr, &callback, group);

  Ogre::SceneManager* manager = Manager();
  // The name of the scene node that holds the instance is put before each name in the model, so
  // "Body" becomes "ABody" and "BBody" and the two sets do not clash.
  for (const std::string prefix : {"A", "B"}) {
    SCOPED_TRACE(prefix);
    ASSERT_TRUE(manager->hasEntity(prefix + "Body"));
    ASSERT_TRUE(manager->hasLight(prefix + "Lamp"));
    ASSERT_TRUE(manager->hasSceneNode(prefix + "Part"));
    EXPECT_TRUE(manager->hasAnimation(prefix + "Spin"));
    EXPECT_TRUE(manager->hasLight(prefix + "Extra"));
    EXPECT_TRUE(manager->hasCamera(prefix + "Eye"));
    EXPECT_EQ(manager->getEntity(prefix + "Body")->getParentSceneNode()->getName(), prefix + "Part");
  }
  // "Part" has no position of its own, so it ends up at that of its parent "A".
  EXPECT_TRUE(manager->getSceneNode("APart")->_getDerivedPosition().positionEquals(Ogre::Vector3(5, 0, 0)));
  // Two instances share the mesh, so its creation is reported once.
  EXPECT_EQ(callback.Count("CreatedMesh"), 1);
  // Objects of model instances are reported twice through the default created-object operations.
  EXPECT_EQ(callback.Count("CreatedMovableObject ABody"), 2);
  EXPECT_EQ(callback.Count("CreatedNode APart"), 1);
  // Both instances get their own animation state for "Spin".
  EXPECT_EQ(callback.Count("CreatedNodeAnimationState"), 2);
  // A point light of a model still carries its record's spotlight angle.
  EXPECT_FLOAT_EQ(manager->getLight("ALamp")->getSpotlightInnerAngle().valueRadians(), Ogre::Degree(40).valueRadians());
  // The id must survive in the extra data of both instances, so the comparison adds 1 for each.
  int nodeData = 0;
  for (const auto& entry : scene->GetNodeExtraData())
    nodeData += entry.second->id == "part-id";
  EXPECT_EQ(nodeData, 2);
}

TEST(StageModelRecords, ModelFileVocabularyAndDefaults)
{
  TiXmlDocument document;
  document.Parse(R"(<root name="R" modelName="other.model">
    <node name="N" modelFile="x.model" modelName="ignored" id="n1" visibility="TreeHidden">
      <light name="P"><lightRange inner="1"/></light>
      <light name="S" type="spot"><lightRange falloff="3"/></light>
      <camera name="C"/>
      <camera name="D"><clipping/></camera>
      <entity name="E">
        <boneAttachments><boneAttachment bone="b"><entity name="first"/><light name="second"/></boneAttachment></boneAttachments>
        <subentities><subentity index="1" materialName="m1"/></subentities>
      </entity>
      <billboardSet name="BB"><billboard rotation="2"><rotation axisX="0" axisY="0" axisZ="1" angle="0.5"/></billboard></billboardSet>
      <animations><animation name="A" interpolationMode=""><keyframe time="1"/></animation></animations>
      <unknown><node name="hidden"/></unknown>
    </node>
    <node name="Plain"/>
  </root>)");
  Stage::StageModel model;
  model.LoadRootElement(document.RootElement());
  const Stage::Types::NodeParameters& root = model.GetRootNode();
  // The modelName attribute fills modelFile when that is absent; on node "N", which has both,
  // modelFile wins.
  EXPECT_EQ(root.modelFile, "other.model");
  ASSERT_EQ(root.childNodes.size(), 2u);
  const Stage::Types::NodeParameters& node = root.childNodes[0];
  EXPECT_EQ(node.modelFile, "x.model");
  ASSERT_TRUE(node.extraData);
  EXPECT_EQ(node.extraData->id, "n1");
  // A node with nothing extra to store gets no extra data, so users must test the pointer.
  EXPECT_FALSE(root.childNodes[1].extraData);
  EXPECT_EQ(node.visibility, Stage::Types::OV_TREE_HIDDEN);
  // The node inside the unknown element is not picked up as a child.
  EXPECT_TRUE(node.childNodes.empty());
  // Two lights, two cameras, an entity and a billboard set, kept in document order. The casts
  // below rely on that order, hence the assert that stops the test.
  ASSERT_EQ(node.objects.size(), 6u);

  auto& point = static_cast<const Stage::Types::LightParameters&>(*node.objects[0]);
  // The inner value of 1 is ignored for a point light, which keeps the default of 40 degrees.
  EXPECT_FLOAT_EQ(point.spotlightInnerAngle.valueDegrees(), 40.0f);
  auto& spot = static_cast<const Stage::Types::LightParameters&>(*node.objects[1]);
  // For a spotlight the given falloff is taken, while the missing inner angle stays at its
  // default.
  EXPECT_FLOAT_EQ(spot.spotlightFalloff, 3.0f);
  EXPECT_FLOAT_EQ(spot.spotlightInnerAngle.valueDegrees(), 40.0f);
  // The near distance defaults to 100 with no clipping element, but to 1 when the element is there
  // without a value.
  EXPECT_FLOAT_EQ(static_cast<const Stage::Types::CameraParameters&>(*node.objects[2]).nearClipDistance, 100.0f);
  EXPECT_FLOAT_EQ(static_cast<const Stage::Types::CameraParameters&>(*node.objects[3]).nearClipDistance, 1.0f);
  auto& entity = static_cast<const Stage::Types::EntityParameters&>(*node.objects[4]);
  ASSERT_EQ(entity.boneAttachments.size(), 1u);
  ASSERT_TRUE(entity.boneAttachments[0].object);
  // A bone attachment holds a single object; with an entity and a light given, the later one
  // stays.
  EXPECT_EQ(entity.boneAttachments[0].object->objectType, Stage::Types::OT_LIGHT);
  // Only index 1 is given, so the list grows to two and slot 0 stays empty.
  ASSERT_EQ(entity.subentities.size(), 2u);
  EXPECT_TRUE(entity.subentities[0].empty());
  EXPECT_EQ(entity.subentities[1], "m1");
  EXPECT_FALSE(entity.extraData->receiveShadows);
  auto& billboards = static_cast<const Stage::Types::BillboardSetParameters&>(*node.objects[5]);
  ASSERT_EQ(billboards.billboards.size(), 1u);
  // The rotation element replaces the attribute: the result is 0.5 about the z axis, not 2.
  EXPECT_NEAR(billboards.billboards[0].rotation.valueRadians(), 0.5f, 1e-5f);
  ASSERT_EQ(node.animations.size(), 1u);
  // An empty interpolation mode is accepted and gives 1.
  EXPECT_EQ(node.animations[0].interpolationMode, 1);
}

TEST_F(StageModelLoad, ObjectsOfOneNameInOneInstanceFailAndLeaveAManagerThatCanGo)
{
  // A light and a camera clash although they are different types, and so do two objects with no
  // name at all.
  for (const char* objects : {R"(<light name="L"/><camera name="L"/>)", "<light/><camera/>"}) {
    SCOPED_TRACE(objects);
    dir.Write("twice.model", std::string("<node name=\"P\">") + objects + "</node>");
    dir.Write("twice.scene", R"(<scene><nodes><node name="A" modelFile="twice.model"/></nodes></scene>)");
    // Each round uses its own scene, since a failed load is what is under test.
    auto twice = std::make_unique<Stage::StageScene>();
    try {
      twice->Load(dir.File("twice.scene"), kNoWindow, 0, nullptr, nullptr, nullptr, group);
      FAIL() << "no exception";
    } catch (const Ogre::ItemIdentityException& error) {
      // A result of 0 from rfind means the text starts with this message; what follows the prefix
      // "A" is left open.
      EXPECT_EQ(error.getDescription().rfind("Duplicate object name: A", 0), 0u) << error.getDescription();
      EXPECT_EQ(error.getSource(), "StageModel::CreateInstance");
    }
    // The manager outlives the scene and has to be fetched before the reset. Destroying it by hand
    // shows that the failed load left nothing behind that blocks the teardown.
    Ogre::SceneManager* manager = twice->GetSceneManager();
    twice.reset();
    ASSERT_NE(manager, nullptr);
    Ogre::Root::getSingleton().destroySceneManager(manager);
  }
}
