/*
 * Drives scene loads that have to fail and checks what a caller can observe afterwards: the
 * exception's class, description and source, and the callbacks sent before it was thrown. Input is
 * written into the fixture's folder `dir`, loaded through `Load` or `LoadText`, and the exception
 * is inspected in the catch block. Tests that create their own `StageScene` read its scene manager
 * first, then destroy the scene, then hand the manager to Ogre's root for destruction. Two tests
 * look at input that must be accepted instead: the version strings that pass and the keys and
 * defaults of the terrain configuration reader.
 */
#include "SceneTestSupport.h"

#include <Stage/StageScene.h>
#include <Stage/TerrainSceneManager.h>

#include <OgreException.h>

#include <functional>

using namespace SceneTest;

namespace {

// One row of the failure table. A row describes both the input and everything the loop compares,
// so a new kind of failure needs a new row in Cases() and no new test code.
struct FailureCase {
  const char* label;
  const char* sceneText;  // null: no file is written
  const char* fileName;
  // Held as a function because the rows name different exception classes; a catch clause per class
  // could not be chosen from data.
  std::function<bool(const Ogre::Exception&)> isExpectedClass;
  std::string description;  // "@" stands for the absolute path of the file
  const char* source;
  // Expected number of "FinishedLoad false" callbacks. It is 0 for a load that fails before
  // StartedLoad and 1 for a failure after it, so a caller sees a finish exactly when it has seen a
  // start.
  int finishedFalse;
  int startedLoad;
};

// Builds the class check for a row. The cast is made on a pointer, so a mismatch gives null and
// the check returns false instead of throwing; a class derived from T passes as well.
template <typename T>
std::function<bool(const Ogre::Exception&)> Is()
{
  return [](const Ogre::Exception& error) { return dynamic_cast<const T*>(&error) != nullptr; };
}

std::vector<FailureCase> Cases()
{
  // The first two rows fail while the file is being read or parsed, so both counters are 0; the
  // others fail once the scene's content is being handled and expect 1 and 1. The version rows
  // also fix how the number is printed back: "1.6.6" and "1.7" come out unchanged, while "2.0" is
  // reported as "2".
  return {
      {"missing file in a folder", nullptr, "absent/missing.scene", Is<Ogre::FileNotFoundException>(),
       "Unable to read scene file: @", "StageScene::Load", 0, 0},
      {"malformed XML", "<scene><nodes></scene>", "bad.scene", Is<Ogre::InvalidStateException>(), "Unable to load scene file: @",
       "StageScene::Load", 0, 0},
      {"version 1.6.6", R"(<scene minOgreVersion="1.6.6"/>)", "v1.scene", Is<Ogre::UnimplementedException>(),
       "The scene file's required Ogre version (1.6.6) is not supported by the Ogre version this viewer uses ( 1.6.5)",
       "StageScene::LoadScene", 1, 1},
      {"version 1.7", R"(<scene minOgreVersion="1.7"/>)", "v2.scene", Is<Ogre::UnimplementedException>(),
       "The scene file's required Ogre version (1.7) is not supported by the Ogre version this viewer uses ( 1.6.5)",
       "StageScene::LoadScene", 1, 1},
      {"version 2.0", R"(<scene minOgreVersion="2.0"/>)", "v3.scene", Is<Ogre::UnimplementedException>(),
       "The scene file's required Ogre version (2) is not supported by the Ogre version this viewer uses ( 1.6.5)",
       "StageScene::LoadScene", 1, 1},
      {"duplicate object name", R"(<scene><camera name="Cam"/><nodes><node name="N"><camera name="Cam"/></node></nodes></scene>)",
       "dup.scene", Is<Ogre::ItemIdentityException>(), "Duplicate object name: Cam", "StageScene::GetNewObjectName", 1, 1},
      {"bad enumeration word", R"(<scene><light name="L" type="Laser"/></scene>)", "enum.scene",
       Is<Ogre::InvalidParametersException>(), "Invalid light type specified: Laser", "StageUtilities::ParseLightType", 1, 1},
      {"model cycle", R"(<scene><nodes><node name="Holder" modelFile="a.model"/></nodes></scene>)", "cycle.scene",
       Is<Ogre::InvalidStateException>(), "The model file \"a.model\" refers to itself through its nested model files",
       "StageModel::CreateInstance", 1, 1},
  };
}

}  // namespace

class StageSceneFailure : public SceneFixture {};

TEST_F(StageSceneFailure, EachFailureHasItsClassDescriptionSourceAndFinishedLoad)
{
  // The two models name each other: a.model nests b.model, and b.model names a.model again. The
  // "model cycle" row enters at a.model and must end in an exception instead of recursing without
  // end. Both files are written once before the loop because the rows share one folder.
  dir.Write("a.model", R"(<model><node name="inner" modelFile="b.model"/></model>)");
  dir.Write("b.model", R"(<model modelFile="a.model"/>)");
  for (const FailureCase& failure : Cases()) {
    SCOPED_TRACE(failure.label);
    // The row without text leaves its path absent on disk, which is the condition it tests;
    // writing an empty file would turn it into a parsing case.
    if (failure.sceneText)
      dir.Write(failure.fileName, failure.sceneText);
    // Each row gets a fresh scene and a fresh callback, so state left by one failed load cannot
    // change the counts or the outcome of the next.
    auto failing = std::make_unique<Stage::StageScene>();
    RecordingCallback callback;
    bool thrown = false;
    try {
      failing->Load(dir.File(failure.fileName), kNoWindow, 0, nullptr, nullptr, &callback, group);
    } catch (const Ogre::Exception& error) {
      thrown = true;
      // The expected text is completed on a copy because the folder's path is known only at run
      // time. For bad.scene the "@" in "Unable to load scene file: @" becomes the full path of
      // that file; rows without an "@" are compared as they stand.
      std::string description = failure.description;
      size_t at = description.find('@');
      if (at != std::string::npos)
        description.replace(at, 1, dir.File(failure.fileName));
      // typeid is applied to a reference to a polymorphic object, so a failed check prints the
      // class that was really thrown and not Ogre::Exception.
      EXPECT_TRUE(failure.isExpectedClass(error)) << typeid(error).name();
      EXPECT_EQ(error.getDescription(), description);
      EXPECT_EQ(error.getSource(), failure.source);
    }
    // Checked after the catch block because a load that returns normally skips every comparison in
    // it and would otherwise pass unnoticed.
    EXPECT_TRUE(thrown);
    EXPECT_EQ(callback.Count("LoadingSceneFile"), 1);
    EXPECT_EQ(callback.Count("StartedLoad"), failure.startedLoad);
    EXPECT_EQ(callback.Count("FinishedLoad false"), failure.finishedFalse);
    EXPECT_EQ(callback.Count("FinishedLoad true"), 0);
    // The pointer has to be taken before reset(), since it cannot be asked for once the scene is
    // gone. It is null for a load that ended before a scene manager was made, hence the test
    // before destroying it.
    Ogre::SceneManager* manager = failing->GetSceneManager();
    failing.reset();
    if (manager)
      Ogre::Root::getSingleton().destroySceneManager(manager);
  }
}

TEST_F(StageSceneFailure, AcceptedVersionsLoad)
{
  // The limit is inclusive: 1.6.5 itself passes, a version with two parts such as 1.6 passes, and
  // so does an older one. The empty string produces minOgreVersion="", which must count as no
  // requirement and not as a malformed number.
  for (const char* version : {"1.6.5", "1.6", "1.4.2", ""}) {
    SCOPED_TRACE(version);
    auto accepted = std::make_unique<Stage::StageScene>();
    dir.Write("ok.scene", std::string("<scene minOgreVersion=\"") + version + "\"/>");
    EXPECT_NO_THROW(accepted->Load(dir.File("ok.scene"), kNoWindow, 0, nullptr, nullptr, nullptr, group));
    Ogre::SceneManager* manager = accepted->GetSceneManager();
    accepted.reset();
    if (manager)
      Ogre::Root::getSingleton().destroySceneManager(manager);
  }
}

TEST_F(StageSceneFailure, TerrainOnTheGenericSceneManagerFailsClearly)
{
  try {
    // No scene manager type is requested here, so the terrain element meets a manager that cannot
    // hold terrain. The message has to name the data file, although no terrain.cfg is written by
    // this test.
    LoadText(R"(<scene><terrain dataFile="terrain.cfg"/></scene>)");
    FAIL() << "no exception";
  } catch (const Ogre::Exception& error) {
    EXPECT_NE(error.getDescription().find("terrain.cfg"), std::string::npos);
    EXPECT_EQ(error.getSource(), "StageScene::LoadTerrain");
  }
}

// A terrain file with a bad value ends the load; the message names the file and the key.
TEST_F(StageSceneFailure, BadTerrainFilesEndTheLoadNamingFileAndKey)
{
  struct BadFile {
    const char* lines;
    const char* key;
  };
  // The usable base is h.raw with a raw size of 33 and a page size of 33; the rows leave out one
  // of these or add one wrong value, so that a single key is to blame. For example, TileSize=65
  // exceeds the page of 33, and a raw size of 17 contradicts a page size of 33.
  const BadFile cases[] = {
      {"PageSize=33\n", "Heightmap.image"},
      {"Heightmap.image=h.raw\nHeightmap.raw.size=33\n", "PageSize"},
      {"Heightmap.image=h.raw\nHeightmap.raw.size=33\nPageSize=32\n", "PageSize"},
      {"Heightmap.image=h.raw\nHeightmap.raw.size=17\nPageSize=33\n", "Heightmap.raw.size"},
      {"Heightmap.image=h.raw\nHeightmap.raw.size=33\nHeightmap.raw.bpp=3\nPageSize=33\n", "Heightmap.raw.bpp"},
      {"Heightmap.image=h.raw\nHeightmap.raw.size=33\nPageSize=33\nTileSize=65\n", "TileSize"},
      {"Heightmap.image=h.raw\nHeightmap.raw.size=33\nPageSize=33\nTileSize=x\n", "TileSize"},
      {"Heightmap.image=h.raw\nHeightmap.raw.size=33\nPageSize=33\nMaxHeight=-1\n", "MaxHeight"},
      {"Heightmap.image=h.raw\nHeightmap.raw.size=33\nPageSize=33\nPageWorldX=12m\n", "PageWorldX"},
      {"Heightmap.image=h.raw\nHeightmap.raw.size=33\nPageSize=33\nHeightmap.flip=maybe\n", "Heightmap.flip"},
      {"PageSource=Pages\nHeightmap.image=h.raw\nHeightmap.raw.size=33\nPageSize=33\n", "PageSource"},
      {"Heightmap.image=missing.raw\nHeightmap.raw.size=33\nPageSize=33\n", "Heightmap.image"},
      // The raw file holds 33x33 bytes, not 16-bit heights.
      {"Heightmap.image=h.raw\nHeightmap.raw.size=33\nHeightmap.raw.bpp=2\nPageSize=33\n", "Heightmap.image"},
      {"Heightmap.image=h.raw\nHeightmap.raw.size=33\nPageSize=33\nWorldTexture=nowhere.png\n", "WorldTexture"},
  };
  // 33 x 33 is 1089 bytes, right for one byte per height. The row with two bytes per height would
  // need 2178, so it fails on the length of the file and must name the image key.
  dir.Write("h.raw", std::string(33 * 33, '\0'));
  int index = 0;
  for (const BadFile& bad : cases) {
    SCOPED_TRACE(bad.lines);
    // A new name for each row, bad1.cfg, bad2.cfg and so on, makes the check on the description
    // prove that the message names the file of this very load.
    std::string cfg = "bad" + std::to_string(++index) + ".cfg";
    // The comment line and the unknown key come first in every file, so each row also shows that
    // these lines are passed over and that the reported key is the bad one further down.
    dir.Write(cfg, std::string("# a terrain\nUnknownKey=whatever\n") + bad.lines);
    auto failing = std::make_unique<Stage::StageScene>();
    dir.Write("terrain.scene", "<scene sceneManager=\"ExteriorClose\"><terrain dataFile=\"" + cfg + "\"/></scene>");
    try {
      failing->Load(dir.File("terrain.scene"), kNoWindow, 0, nullptr, nullptr, nullptr, group);
      // Records the failure without leaving the test, so the manager below is still destroyed and
      // the remaining rows still run.
      ADD_FAILURE() << "no exception";
    } catch (const Ogre::Exception& error) {
      EXPECT_NE(error.getDescription().find(cfg), std::string::npos) << error.getDescription();
      EXPECT_NE(error.getDescription().find(bad.key), std::string::npos) << error.getDescription();
      EXPECT_EQ(error.getSource(), "StageScene::LoadTerrain");
    }
    Ogre::SceneManager* manager = failing->GetSceneManager();
    // Unlike a file that cannot be read, a terrain failure comes after the scene manager was
    // created, so a manager of the terrain type must exist even though the load threw.
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getTypeName(), "StageTerrainSceneManager");
    failing.reset();
    Ogre::Root::getSingleton().destroySceneManager(manager);
  }
}

TEST(TerrainConfig, ReadsTheKeysAndIgnoresOthers)
{
  // The text mixes CRLF and LF line ends, puts spaces around one "=", and contains a line without
  // any "=". Keys that have no matching check below, such as MaxMipMapLevel, must not disturb the
  // ones that do.
  Stage::TerrainConfig config = Stage::ReadTerrainConfig(
      "# comment\r\nWorldTexture = ground.png\r\nDetailTexture=detail.png\nDetailTile=3\nPageSource=Heightmap\n"
      "Heightmap.image=h.raw\nHeightmap.raw.size=129\nHeightmap.raw.bpp=2\nHeightmap.flip=true\nPageSize=129\n"
      "TileSize=65\nMaxPixelError=8\nPageWorldX=1500\nPageWorldZ=1000\nMaxHeight=100\nMaxMipMapLevel=5\n"
      "VertexNormals=yes\nno equals sign here\n",
      "t.cfg");
  EXPECT_EQ(config.worldTexture, "ground.png");
  EXPECT_EQ(config.detailTexture, "detail.png");
  EXPECT_EQ(config.detailTile, 3u);
  EXPECT_EQ(config.heightmapImage, "h.raw");
  EXPECT_EQ(config.rawSize, 129u);
  EXPECT_EQ(config.rawBytesPerPixel, 2u);
  EXPECT_TRUE(config.flip);
  EXPECT_EQ(config.pageSize, 129u);
  EXPECT_EQ(config.tileSize, 65u);
  EXPECT_FLOAT_EQ(config.maxPixelError, 8);
  EXPECT_FLOAT_EQ(config.worldX, 1500);
  EXPECT_FLOAT_EQ(config.worldZ, 1000);
  EXPECT_FLOAT_EQ(config.maxHeight, 100);

  // Defaults: one world unit between heights, tiles of 17, an image heightmap.
  config = Stage::ReadTerrainConfig("Heightmap.image=h.png\nPageSize=9", "t.cfg");
  EXPECT_EQ(config.rawSize, 0u);
  // The default tile of 17 does not fit in a page of 9, so the tile shrinks to the page size.
  EXPECT_EQ(config.tileSize, 9u);
  // Nine heights along a side have eight gaps between them; at one unit per gap the page is 8
  // wide, not 9.
  EXPECT_FLOAT_EQ(config.worldX, 8);
  EXPECT_FLOAT_EQ(config.worldZ, 8);
  EXPECT_FLOAT_EQ(config.maxHeight, 1);
}

TEST_F(StageSceneFailure, TheLoadingListenerIsRemovedAfterAFailedLoad)
{
  // The version check throws after loading has begun, so a listener installed for the load has to
  // be taken off on the exception path too. The resource group manager is shared by the process,
  // and a listener left in it would outlive the scene it belongs to.
  EXPECT_THROW(LoadText(R"(<scene minOgreVersion="9"/>)"), Ogre::UnimplementedException);
  EXPECT_EQ(Ogre::ResourceGroupManager::getSingleton().getLoadingListener(), nullptr);
}

TEST_F(StageSceneFailure, ANonPositiveRenderTextureSizeFailsBeforeAnyTextureIsMade)
{
  try {
    LoadText(R"(<scene><renderTextures><renderTexture name="T" width="-1"/></renderTextures></scene>)");
    FAIL() << "no exception";
  } catch (const Ogre::InvalidParametersException& error) {
    // Only the width is given, so the message also fixes the default height: -1 from the file and
    // 512 for the missing attribute.
    EXPECT_EQ(error.getDescription(), "Invalid render texture size specified: -1x512");
    EXPECT_EQ(error.getSource(), "StageScene::LoadRenderTextures");
  }
}

TEST_F(StageSceneFailure, WhatNeedsARenderSystemFailsClearlyWithoutOne)
{
  // Both messages are compared whole, unlike the terrain messages, because they contain nothing
  // that changes between runs. An exception of a class other than InvalidStateException is not
  // caught below and fails the test by itself.
  const struct {
    const char* scene;
    const char* description;
    const char* source;
  } cases[] = {
      {R"(<scene><renderTextures><renderTexture name="T" width="8" height="8"/></renderTextures></scene>)",
       "Render texture 'T' needs a render system", "StageScene::LoadRenderTextures"},
      {R"(<scene><environment><shadows technique="stenciladditive"/></environment></scene>)",
       "Stencil shadows need a render system", "StageScene::LoadShadows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    try {
      LoadText(c.scene);
      FAIL() << "no exception";
    } catch (const Ogre::InvalidStateException& error) {
      EXPECT_EQ(error.getDescription(), c.description);
      EXPECT_EQ(error.getSource(), c.source);
    }
  }
}

TEST_F(StageSceneFailure, BillboardPoolsLargerThanTheLimitFailBeforeAnyPoolIsMade)
{
  dir.Write("pool.model", R"(<node name="N"><billboardSet name="Big" poolSize="1000001"/></node>)");
  // The first pool size exceeds 32 bits whether its digits are read as decimal or as octal, so it
  // must be rejected and not wrap round to a small number. The second scene reaches its set
  // through a model file, which shows that the limit holds on that path as well.
  for (const char* text : {R"(<scene><nodes><node name="S"><billboardSet name="Huge" poolSize="044444444444444"/></node></nodes></scene>)",
                           R"(<scene><nodes><node name="M" modelFile="pool.model"/></nodes></scene>)"}) {
    SCOPED_TRACE(text);
    auto pool = std::make_unique<Stage::StageScene>();
    dir.Write("pool.scene", text);
    try {
      pool->Load(dir.File("pool.scene"), kNoWindow, 0, nullptr, nullptr, nullptr, group);
      FAIL() << "no exception";
    } catch (const Ogre::InvalidParametersException& error) {
      EXPECT_NE(error.getDescription().find("is too large"), std::string::npos) << error.getDescription();
    }
    Ogre::SceneManager* manager = pool->GetSceneManager();
    pool.reset();
    if (manager)
      Ogre::Root::getSingleton().destroySceneManager(manager);
  }
}
