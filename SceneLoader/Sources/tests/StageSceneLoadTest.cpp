/*
 * Loads well-formed scenes and reads the result back through Ogre's own objects and the scene's
 * getters, without drawing anything. A test writes the meshes and materials its scene refers to,
 * loads the text, and then looks the objects up by the names given in the XML. Besides plain
 * values, the tests fix what happens to incomplete or unmatched input, which in most of these
 * scenes is skipped or replaced by a default. The last test expects an exception, because
 * instanced geometry is refused before its content matters.
 */
#include "SceneTestSupport.h"

#include <Stage/StageScene.h>

#include <OgreAnimationState.h>
#include <OgreBone.h>
#include <OgreSkeletonInstance.h>
#include <OgreBillboard.h>
#include <OgreBillboardSet.h>
#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreSceneManager.h>
#include <OgreSubEntity.h>
#include <OgreStaticGeometry.h>

using namespace SceneTest;

namespace {

// Holds four nodes, two of them nested, so each finished node adds 0.25 to the reported progress.
// It covers a mesh with a material override, a spot light, a camera and a node animation, and a
// change to the order or number of its elements changes the callback trace expected below.
const char* kMainScene = R"(<scene formatVersion="1.0" minOgreVersion="1.6" upAxis="z" author="Tester" sceneManager="generic">
  <nodes>
    <node name="Stand">
      <position x="1" y="2" z="3"/>
      <node name="Board">
        <position x="10" y="0" z="0"/>
        <entity name="Box" meshFile="two.mesh" materialFile="MatA">
          <subentities><subentity index="1" materialName="MatB"/></subentities>
        </entity>
      </node>
      <node name="LampNode">
        <light name="Spot" type="spot">
          <colourDiffuse r="1" g="0.5" b="0.25"/>
          <lightRange inner="0.5" outer="0.8" falloff="2"/>
          <lightAttenuation range="500" constant="0.5" linear="0.01" quadric="0.001"/>
        </light>
      </node>
    </node>
    <node name="CamNode">
      <camera name="Cam" fov="0.8" aspectRatio="1.5">
        <clipping near="0.5" far="900"/>
      </camera>
      <animations>
        <animation name="Move" length="2" interpolationMode="linear">
          <keyframe time="0"><translation x="0" y="0" z="0"/></keyframe>
          <keyframe time="2"><translation x="10" y="20" z="0"/></keyframe>
        </animation>
      </animations>
    </node>
  </nodes>
</scene>
)";

}  // namespace

class StageSceneLoad : public SceneFixture {};

TEST_F(StageSceneLoad, MainSceneReadsBackThroughOgreWithTheCallbackTrace)
{
  // The two names in the list give the mesh two parts, so the entity has a sub-entity 1 for the
  // override in the scene to act on.
  WriteQuadMesh(dir.File("two.mesh"), "two-builder", {"BaseWhite", "BaseWhite"});
  // The materials must exist before the load because the entity refers to them by name.
  CreateColourMaterial("MatA", group, Ogre::ColourValue::Red);
  CreateColourMaterial("MatB", group, Ogre::ColourValue::Green);
  dir.Write("main.scene", kMainScene);
  RecordingCallback callback;
  scene->Load(dir.File("main.scene"), kNoWindow, 0, nullptr, nullptr, &callback, group);

  Ogre::SceneManager* manager = Manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(scene->GetUpAxis(), Stage::UP_AXIS_Z);
  EXPECT_EQ(scene->GetAuthor(), "Tester");

  Ogre::SceneNode* board = manager->getSceneNode("Board");
  EXPECT_EQ(board->getParentSceneNode()->getName(), "Stand");
  // The derived position adds the parent's offset: (1, 2, 3) from Stand plus (10, 0, 0) from Board
  // is (11, 2, 3), as neither node rotates or scales.
  EXPECT_TRUE(board->_getDerivedPosition().positionEquals(Ogre::Vector3(11, 2, 3)));

  Ogre::Entity* box = manager->getEntity("Box");
  ASSERT_EQ(box->getNumSubEntities(), 2u);
  // The entity's material goes to both parts first and the sub-entity entry then replaces it on
  // part 1. In the opposite order MatA would overwrite MatB.
  EXPECT_EQ(box->getSubEntity(0)->getMaterialName(), "MatA");
  EXPECT_EQ(box->getSubEntity(1)->getMaterialName(), "MatB");
  EXPECT_EQ(box->getParentSceneNode(), board);

  Ogre::Light* spot = manager->getLight("Spot");
  EXPECT_EQ(spot->getType(), Ogre::Light::LT_SPOTLIGHT);
  // The angles are compared in radians: 0.5 and 0.8 in the file are taken as they stand, without a
  // conversion from degrees.
  EXPECT_FLOAT_EQ(spot->getSpotlightInnerAngle().valueRadians(), 0.5f);
  EXPECT_FLOAT_EQ(spot->getSpotlightOuterAngle().valueRadians(), 0.8f);
  EXPECT_FLOAT_EQ(spot->getSpotlightFalloff(), 2.0f);
  EXPECT_FLOAT_EQ(spot->getAttenuationRange(), 500.0f);
  EXPECT_FLOAT_EQ(spot->getAttenuationConstant(), 0.5f);
  EXPECT_FLOAT_EQ(spot->getAttenuationLinear(), 0.01f);
  EXPECT_FLOAT_EQ(spot->getAttenuationQuadric(), 0.001f);
  EXPECT_EQ(spot->getDiffuseColour(), Ogre::ColourValue(1, 0.5f, 0.25f));

  Ogre::Camera* camera = manager->getCamera("Cam");
  EXPECT_FLOAT_EQ(camera->getNearClipDistance(), 0.5f);
  EXPECT_FLOAT_EQ(camera->getFarClipDistance(), 900.0f);
  EXPECT_FLOAT_EQ(camera->getFOVy().valueRadians(), 0.8f);
  EXPECT_FLOAT_EQ(camera->getAspectRatio(), 1.5f);

  Ogre::AnimationState* state = scene->GetAnimationState("Move");
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->getEnabled());
  // Half way through the two-second track, linear interpolation between (0, 0, 0) and (10, 20, 0)
  // gives (5, 10, 0). No frame is rendered here, so the animation has to be applied by hand before
  // the node's position is read.
  state->setTimePosition(1.0f);
  manager->_applySceneAnimations();
  EXPECT_TRUE(manager->getSceneNode("CamNode")->getPosition().positionEquals(Ogre::Vector3(5, 10, 0)));

  // The order is part of the contract. A node is created before its content and finished after its
  // children, so Board and LampNode finish before Stand, and progress follows each finish. The two
  // resource location steps appear although the scene has no such element, and FinishedLoad comes
  // last. The whole list is compared, so an added, lost or moved callback fails the test.
  const std::vector<std::string> expected = {
      "LoadingSceneFile main.scene",
      "StartedLoad",
      "CreatedSceneManager",
      "LoadingResourceLocations",
      "LoadedResourceLocations",
      "CreatedNode Stand",
      "CreatedNode Board",
      "LoadingEntity Box",
      "CreatedMesh two.mesh",
      "CreatedMovableObject Box",
      "FinishedNode Board",
      "UpdatedLoadProgress 0.25",
      "CreatedNode LampNode",
      "CreatedMovableObject Spot",
      "FinishedNode LampNode",
      "UpdatedLoadProgress 0.5",
      "FinishedNode Stand",
      "UpdatedLoadProgress 0.75",
      "CreatedNode CamNode",
      "CreatedMovableObject Cam",
      "CreatingNodeAnimation Move",
      "CreatedNodeAnimation Move",
      "CreatedNodeAnimationTrack CamNode",
      "CreatedNodeAnimationState Move",
      "FinishedNode CamNode",
      "UpdatedLoadProgress 1",
      "FinishedLoad true",
  };
  EXPECT_EQ(callback.trace, expected);
}

TEST_F(StageSceneLoad, DefaultLightingOnlyWithoutLightsAndFollowsTheUpAxis)
{
  LoadText(R"(<scene upAxis="z"><environment><colourAmbient r="1" g="1" b="1"/></environment></scene>)",
           Stage::StageScene::SET_DEFAULT_LIGHTING);
  ASSERT_TRUE(Manager()->hasLight("__defaultDirectionalLight"));
  Ogre::Light* light = Manager()->getLight("__defaultDirectionalLight");
  EXPECT_EQ(light->getType(), Ogre::Light::LT_DIRECTIONAL);
  // With z up, the default light falls along (1, 0, -1), so its downward part is on z. The
  // comparison is by angle with a small tolerance.
  EXPECT_TRUE(light->getDirection().directionEquals(Ogre::Vector3(1, 0, -1), Ogre::Degree(0.1f)));
  // The scene asks for an ambient colour of 1, but the default lighting's 0.7 is what remains, so
  // the option has to be applied after the environment was read.
  EXPECT_EQ(Manager()->getAmbientLight(), Ogre::ColourValue(0.7f, 0.7f, 0.7f, 1));
}

TEST_F(StageSceneLoad, AHiddenLightClearsDefaultLighting)
{
  // A light that is present but hidden still counts as the scene having its own lighting. The
  // option is cleared, no default light is made, and the ambient colour stays black.
  LoadText(R"(<scene><light name="L" visible="false"/></scene>)", Stage::StageScene::SET_DEFAULT_LIGHTING);
  EXPECT_FALSE(Manager()->hasLight("__defaultDirectionalLight"));
  EXPECT_EQ(Manager()->getAmbientLight(), Ogre::ColourValue::Black);
  EXPECT_EQ(scene->GetLoadOptions() & Stage::StageScene::SET_DEFAULT_LIGHTING, 0u);
}

TEST_F(StageSceneLoad, SubentityIndicesBeyondTheListAndTheMeshAreIgnored)
{
  WriteQuadMesh(dir.File("one.mesh"), "one-builder", {"BaseWhite"});
  CreateColourMaterial("MatC", group, Ogre::ColourValue::Blue);
  // The mesh has one part and the list has four entries. Index 0 applies; index 1 lies within the
  // list but beyond the mesh; 7 lies beyond both; -1 is negative. The material name "Missing" is
  // not created by this test, so using one of the bad entries would show up.
  LoadText(R"(<scene><nodes><node name="N">
    <entity name="E" meshFile="one.mesh">
      <subentities>
        <subentity index="0" materialName="MatC"/>
        <subentity index="1" materialName="Missing"/>
        <subentity index="7" materialName="Missing"/>
        <subentity index="-1" materialName="Missing"/>
      </subentities>
    </entity></node></nodes></scene>)");
  Ogre::Entity* entity = Manager()->getEntity("E");
  ASSERT_EQ(entity->getNumSubEntities(), 1u);
  EXPECT_EQ(entity->getSubEntity(0)->getMaterialName(), "MatC");
}

TEST_F(StageSceneLoad, LookTargetsAndUnnamedObjectsTakeTheirNodes)
{
  // The camera has no name and takes that of its node, "Viewer", both in the scene manager and
  // among the loaded objects. The target of "Lost" does not exist, which must leave that node
  // unrotated and not end the load.
  LoadText(R"(<scene><nodes>
    <node name="Target"><position x="50" y="0" z="0"/></node>
    <node name="Viewer"><camera/><lookTarget nodeName="Target"/></node>
    <node name="Lost"><lookTarget nodeName="Nowhere"/></node>
  </nodes></scene>)");
  EXPECT_TRUE(Manager()->hasCamera("Viewer"));
  EXPECT_TRUE(scene->GetLoadedObjects().count("Viewer"));
  // A node faces along its local negative z. Turning that axis by the node's orientation gives its
  // direction in the world; with the viewer at the origin and the target at (50, 0, 0) this must
  // be +x.
  Ogre::Vector3 facing = Manager()->getSceneNode("Viewer")->getOrientation() * Ogre::Vector3::NEGATIVE_UNIT_Z;
  EXPECT_TRUE(facing.directionEquals(Ogre::Vector3::UNIT_X, Ogre::Degree(0.1f)));
  EXPECT_TRUE(Manager()->getSceneNode("Lost")->getOrientation().equals(Ogre::Quaternion::IDENTITY, Ogre::Degree(0.1f)));
}

TEST_F(StageSceneLoad, FlagAliasesAndExternalsStayWithinWhatTheFileHolds)
{
  // The flag nested in a group is not a direct child, so two aliases remain and not three. Items
  // from the two externals elements are gathered into one list, and the foreign element between
  // the user data entries is stepped over without ending the reading.
  LoadText(R"(<scene>
    <queryFlags><queryFlag name="a" bit="3"/><queryFlag name="b"/><group><queryFlag name="nested" bit="9"/></group></queryFlags>
    <externals><item name="one" type="t"><file name="f.dat"/><scale x="2"/></item></externals>
    <externals><item name="two"/></externals>
    <externalUserData><userData name="u1">text one</userData><other/><userData name="u2" userDataReference="r">two</userData></externalUserData>
  </scene>)");
  const auto& aliases = scene->GetQueryFlagAliases();
  ASSERT_EQ(aliases.size(), 2u);
  EXPECT_EQ(aliases[0].name, "a");
  EXPECT_EQ(aliases[0].bit, 3);
  // A flag without a bit attribute gets bit 0.
  EXPECT_EQ(aliases[1].bit, 0);
  const auto& items = scene->GetExternalItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].file, "f.dat");
  // The scale gives x alone, and the missing parts read as 0, not as the 1 that would be neutral
  // for a scale.
  EXPECT_EQ(items[0].scale, Ogre::Vector3(2, 0, 0));
  EXPECT_EQ(items[1].name, "two");
  const auto& userData = scene->GetExternalUserData();
  ASSERT_EQ(userData.size(), 2u);
  EXPECT_EQ(userData[0].userData, "text one");
  EXPECT_EQ(userData[1].userDataReference, "r");
}

TEST_F(StageSceneLoad, ABareNameMissingOnDiskIsReadFromTheResourceGroups)
{
  // The file is written to the test's folder but loaded by its bare name, so it is found through
  // the resource group and not as a path. Its own resource location must then be ignored, since
  // there is no scene folder to join "elsewhere" to.
  dir.Write("grouped.scene", R"(<scene>
    <resourceLocations><resourceLocation name="elsewhere" type="FileSystem"/></resourceLocations>
    <nodes><node name="FromGroup"/></nodes>
  </scene>)");
  Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
  // The folder has to be registered and the group initialised before Load, which looks the name up
  // there.
  groups.addResourceLocation(dir.Path(), "FileSystem", group);
  groups.initialiseResourceGroup(group);
  RecordingCallback callback;
  scene->Load("grouped.scene", kNoWindow, 0, nullptr, nullptr, &callback, group);
  EXPECT_TRUE(Manager()->hasSceneNode("FromGroup"));
  EXPECT_FALSE(scene->IsLoadedFromFileSystem());
  EXPECT_TRUE(scene->GetResourceLocations().empty());
  // The step is still announced when no location is taken over, so a listener can rely on the same
  // sequence for either kind of load.
  EXPECT_EQ(callback.Count("LoadingResourceLocations"), 1);
}

TEST_F(StageSceneLoad, ResourceLocationsAreJoinedWithTheSceneFolderAndKeptOnce)
{
  // Creates the media folder and puts a file in it whose presence in the group later proves that
  // the location was really indexed.
  dir.Write("media/readme.txt", "x");
  // The second entry is the first one in another spelling: backslashes become slashes and "sub/.."
  // cancels out, which leaves "media" again. The raw string keeps the backslashes as written.
  LoadText(R"(<scene><resourceLocations>
    <resourceLocation name="media" type="FileSystem"/>
    <resourceLocation name="sub\..\media" type="FileSystem"/>
  </resourceLocations></scene>)");
  std::set<std::string> names;
  for (const Stage::ResourceLocation& location : scene->GetResourceLocations()) {
    names.insert(location.name);
    EXPECT_TRUE(location.initialised);
  }
  // The scene's own folder is among the locations without being listed in the file, and its name
  // ends in a slash while the joined one does not.
  EXPECT_EQ(names, (std::set<std::string>{dir.Path() + "/", dir.Path() + "/media"}));
  EXPECT_TRUE(Ogre::ResourceGroupManager::getSingleton().resourceExists(group, "readme.txt"));
}

TEST_F(StageSceneLoad, BillboardsKeepTheSetDefaultsWhereTheirOwnValuesAreIncomplete)
{
  // Each billboard tests one rule. The first has a height of 0, so its size is incomplete and the
  // set's 8 x 6 applies. The second has a full size, but its texture rectangle runs from 0.5 to
  // 0.5 and has no width, so it is dropped. The third has a usable rectangle and a colour of its
  // own.
  LoadText(R"(<scene><nodes><node name="Signs">
    <billboardSet name="Set" width="8" height="6" origin="BottomCenter" poolSize="0">
      <billboard width="5" height="0"><position x="1" y="2" z="3"/></billboard>
      <billboard width="2" height="3" rotation="1"><rotation axisX="1" axisY="0" axisZ="0" angle="1.5707964"/>
        <texCoordRectangle left="0.5" right="0.5" top="0" bottom="1"/></billboard>
      <billboard><colourDiffuse r="1" g="0" b="0"/><texCoordRectangle left="0" right="0.5" top="0" bottom="0.5"/></billboard>
    </billboardSet>
  </node></nodes></scene>)");
  Ogre::BillboardSet* set = Manager()->getBillboardSet("Set");
  // A pool size of 0 falls back to 20, which still holds the three billboards.
  EXPECT_EQ(set->getPoolSize(), 20u);
  EXPECT_EQ(set->getBillboardOrigin(), Ogre::BBO_BOTTOM_CENTER);
  EXPECT_FLOAT_EQ(set->getDefaultWidth(), 8.0f);
  ASSERT_EQ(set->getNumBillboards(), 3);
  Ogre::Billboard* first = set->getBillboard(0);
  EXPECT_FALSE(first->hasOwnDimensions());
  EXPECT_EQ(first->getPosition(), Ogre::Vector3(1, 2, 3));
  Ogre::Billboard* second = set->getBillboard(1);
  EXPECT_TRUE(second->hasOwnDimensions());
  // The rotation element, a quarter turn, wins over the rotation attribute of 1.
  EXPECT_NEAR(second->getRotation().valueRadians(), Ogre::Math::HALF_PI, 1e-4f);
  EXPECT_FALSE(second->isUseTexcoordRect());
  Ogre::Billboard* third = set->getBillboard(2);
  EXPECT_EQ(third->getColour(), Ogre::ColourValue::Red);
  EXPECT_TRUE(third->isUseTexcoordRect());
}

TEST_F(StageSceneLoad, BoneAttachmentsHangOnTagPointsWithTheTransformReadSoFar)
{
  WriteSkinnedMesh(dir.Path(), "body.mesh", "rig.skeleton");
  // Children are taken in order. The light is hung with the transform read so far, (0, 0, 1), and
  // the position after it comes too late to move it. An attachment without objects still makes a
  // tag point, while one without a bone name is skipped.
  LoadText(R"(<scene><nodes><node name="Actor">
    <entity name="Body" meshFile="body.mesh">
      <boneAttachments>
        <boneAttachment bone="Hand">
          <position x="0" y="0" z="1"/>
          <light name="HandLamp"/>
          <position x="5" y="5" z="5"/>
        </boneAttachment>
        <boneAttachment bone="Root"><scale x="2" y="2" z="2"/></boneAttachment>
        <boneAttachment/>
      </boneAttachments>
    </entity>
  </node></nodes></scene>)");
  Ogre::Light* lamp = Manager()->getLight("HandLamp");
  // A tag point is a node but not a scene node, so the general parent is asked for.
  Ogre::Node* tagPoint = lamp->getParentNode();
  ASSERT_NE(tagPoint, nullptr);
  EXPECT_EQ(tagPoint->getParent()->getName(), "Hand");
  EXPECT_EQ(tagPoint->getPosition(), Ogre::Vector3(0, 0, 1));
  Ogre::Entity* body = Manager()->getEntity("Body");
  Ogre::Bone* root = body->getSkeleton()->getBone("Root");
  ASSERT_EQ(root->numChildren(), 2);  // the hand bone and the bare tag point
  // Child 0 is the Hand bone from the skeleton; the tag point was added later and is child 1.
  EXPECT_EQ(root->getChild(1)->getScale(), Ogre::Vector3(2, 2, 2));
  EXPECT_EQ(scene->GetLoadedObjects().count("HandLamp"), 1u);
}

TEST_F(StageSceneLoad, StaticGeometryReusesItsTemporaryEntityName)
{
  WriteQuadMesh(dir.File("tile.mesh"), "tile-builder", {"BaseWhite"});
  // Both meshes pass through an entity of the same temporary name. Names must be unique in a scene
  // manager, so each temporary entity has to be destroyed before the next is created, or the
  // second would throw. The entry without a mesh is skipped.
  LoadText(R"(<scene><staticGeometries>
    <staticGeometry name="Floor" renderQueue="queue2">
      <entities>
        <entity meshFile="tile.mesh"><position x="2" y="0" z="0"/></entity>
        <entity meshFile="tile.mesh"><scale x="2" y="2" z="2"/></entity>
        <entity/>
      </entities>
    </staticGeometry>
  </staticGeometries></scene>)");
  ASSERT_TRUE(Manager()->hasStaticGeometry("Floor"));
  // The word "queue2" maps to Ogre's render queue 2, whose numeric value is 20.
  EXPECT_EQ(Manager()->getStaticGeometry("Floor")->getRenderQueueGroup(), 20);
  EXPECT_EQ(Manager()->getStaticGeometry("Floor")->getRegionDimensions(), Ogre::Vector3(1000000, 1000000, 1000000));
  EXPECT_FALSE(Manager()->hasEntity("__staticGeometryEntity"));
}

TEST_F(StageSceneLoad, InstancedGeometryWithoutVertexProgramsFailsEvenWhenEmpty)
{
  RecordingCallback callback;
  // The element has no children, so the exception shows that support is checked on meeting the
  // element and not when the first batch is built.
  dir.Write("instanced.scene", "<scene><instancedGeometries/></scene>");
  try {
    scene->Load(dir.File("instanced.scene"), kNoWindow, 0, nullptr, nullptr, &callback, group);
    FAIL() << "no exception";
  } catch (const Ogre::InvalidParametersException& error) {
    EXPECT_EQ(error.getDescription(), "Instanced geometry is not supported by the current render system and/or video card");
    EXPECT_EQ(error.getSource(), "StageScene::LoadInstancedGeometry");
  }
  // The load had already started, so the failure still has to be reported to the callback once.
  EXPECT_EQ(callback.Count("FinishedLoad false"), 1);
}
