/*
 * Checks the parsers, XML readers, path helpers and small numeric helpers of Stage::StageUtilities
 * against fixed expected results. Parser tests pass literal strings; reader tests pass TinyXML
 * elements, either built in memory by Element or parsed from inline XML. Besides normal input they
 * pin down the edges: empty text, letter case, numbers beyond a limit, absent attributes and
 * nested elements. Each test builds its own data, so none depends on another having run.
 */
#include <Stage/StageUtilities.h>

#include <OgreException.h>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>

using namespace Stage::StageUtilities;

namespace {

// The tag name is a fixed "e", so a reader tested through this helper must work from the
// attributes alone. Setting the same name twice keeps the last value.
TiXmlElement Element(const std::vector<std::pair<const char*, const char*>>& attributes)
{
  TiXmlElement element("e");
  for (const auto& attribute : attributes)
    element.SetAttribute(attribute.first, attribute.second);
  return element;
}

}  // namespace

TEST(StageUtilitiesParsers, RenderQueues)
{
  // A queue name gives a base to which an optional offset is added: "main+3" is 50 + 3. Named
  // forms stop at 105, so " Overlay + 10 " gives 105 and not 110, while a bare number stops at
  // 255. Empty text means the main queue, and a plus sign without a number adds nothing.
  const std::vector<std::pair<const char*, int>> cases = {
      {"", 50},          {"main+3", 53},       {" Overlay + 10 ", 105}, {"42", 42},   {"background", 0},
      {"SkiesLate", 95}, {"max + 200", 105},   {"main + 300", 105},     {"300", 255}, {"overlay+", 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseRenderQueue(c.first), c.second) << c.first;
  // A try block is used instead of EXPECT_THROW because the description and source of the
  // exception are checked too. FAIL makes the test fail if nothing is thrown.
  try {
    ParseRenderQueue("queue5");
    FAIL();
  } catch (const Ogre::InvalidParametersException& error) {
    EXPECT_EQ(error.getDescription(), "Invalid render queue specified: queue5");
    EXPECT_EQ(error.getSource(), "StageUtilities::ParseRenderQueue");
  }
}

TEST(StageUtilitiesParsers, PixelFormatsAreCaseSensitive)
{
  EXPECT_EQ(ParsePixelFormat("A8R8G8B8"), Ogre::PF_A8R8G8B8);
  EXPECT_EQ(ParsePixelFormat("FLOAT16_R"), Ogre::PF_FLOAT16_R);
  // The words are not just enumerator names without "PF_": this one and "A4L4" map to differently
  // named formats, so a lookup built by adding the prefix would fail here.
  EXPECT_EQ(ParsePixelFormat("DEPTH"), Ogre::PF_DEPTH16);
  EXPECT_EQ(ParsePixelFormat("A4L4"), Ogre::PF_BYTE_LA);
  EXPECT_THROW(ParsePixelFormat("a8r8g8b8"), Ogre::InvalidParametersException);
  EXPECT_THROW(ParsePixelFormat("PF_A8R8G8B8"), Ogre::InvalidParametersException);
}

TEST(StageUtilitiesParsers, Booleans)
{
  // Letter case matters in an uneven way: "false" is recognised in three spellings but "no" only
  // in lower case, so "No" and "NO" count as true.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"", false}, {"false", false}, {"FALSE", false}, {"False", false}, {"no", false}, {"0", false},
      {"No", true}, {"NO", true},   {"true", true},   {"1", true},      {"yes", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseBool(c.first), c.second) << c.first;
}

TEST(StageUtilitiesParsers, EnumerationWordsIgnoreCaseAndNameTheParser)
{
  EXPECT_EQ(ParseLightType("SPOT"), Ogre::Light::LT_SPOTLIGHT);
  EXPECT_EQ(ParseShadowTechnique("TextureAdditiveIntegrated"), Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
  // An unknown fog mode falls back to none, whereas an unknown texture type throws, as checked
  // below.
  EXPECT_EQ(ParseFogMode("whatever"), Ogre::FOG_NONE);
  EXPECT_EQ(ParseObjectVisibility("TreeHidden"), 4);
  // Starts at a value that neither call should leave behind, so the checks prove that the parser
  // writes the mask in both cases. On a false result it is reset to 0, not left at the earlier 16.
  uint16_t mask = 99;
  EXPECT_TRUE(ParseSceneManagerType("Interior", mask));
  EXPECT_EQ(mask, 16);
  EXPECT_FALSE(ParseSceneManagerType("OctreeSceneManager", mask));
  EXPECT_EQ(mask, 0);
  try {
    // The trailing space makes the word invalid: it is not trimmed, unlike the spaces around a
    // render queue, and the message repeats it unchanged.
    ParseTextureType("2D ");
    FAIL();
  } catch (const Ogre::InvalidParametersException& error) {
    EXPECT_EQ(error.getDescription(), "Invalid texture type specified: 2D ");
    EXPECT_EQ(error.getSource(), "StageUtilities::ParseTextureType");
  }
}

TEST(StageUtilitiesParsers, NumbersStayDecimal)
{
  // A leading zero does not switch to octal, which would give 8, and "0x10" ends at the x, leaving
  // 0. Leading spaces and trailing text are tolerated.
  EXPECT_EQ(ParseInt("010"), 10);
  EXPECT_EQ(ParseInt("0x10"), 0);
  EXPECT_EQ(ParseInt(" -7abc"), -7);
  EXPECT_EQ(ParseInt("text"), 0);
  // A negative number becomes 0 instead of wrapping round to a huge unsigned value.
  EXPECT_EQ(ParseUInt("-3"), 0u);
  EXPECT_FLOAT_EQ(ParseReal("1.5e2"), 150.0f);
  TiXmlElement element = Element({{"queryFlags", "0010"}});
  EXPECT_EQ(GetUIntAttribute(&element, "queryFlags", 0), 10u);
}

TEST(StageUtilitiesParsers, RotationForms)
{
  const float half = Ogre::Math::HALF_PI;
  struct Case {
    const char* label;
    TiXmlElement element;
    Ogre::Quaternion expected;
  };
  Ogre::Quaternion aboutZ(Ogre::Radian(half), Ogre::Vector3::UNIT_Z);
  Ogre::Quaternion aboutX(Ogre::Radian(half), Ogre::Vector3::UNIT_X);
  // The cases carry qx, axisX or angleX, written out even when zero, and the last has none and
  // yields identity. Absent components count as zero, so qx="1" alone is a half turn about X. The
  // angle 1.5707964 is a quarter turn in radians.
  const std::vector<Case> cases = {
      {"quaternion with only qx", Element({{"qx", "1"}}), Ogre::Quaternion(0, 1, 0, 0)},
      {"angle and axis", Element({{"axisX", "0"}, {"axisZ", "1"}, {"angle", "1.5707964"}}), aboutZ},
      {"euler default order", Element({{"angleX", "1.5707964"}}), aboutX},
      {"euler zxy about z", Element({{"angleX", "0"}, {"angleZ", "1.5707964"}, {"order", "zxy"}}), aboutZ},
      {"euler zyx about z", Element({{"angleX", "0"}, {"angleZ", "1.5707964"}, {"order", "ZYX"}}), aboutZ},
      {"euler yzx about x", Element({{"angleX", "1.5707964"}, {"order", "yzx"}}), aboutX},
      {"none", Element({}), Ogre::Quaternion::IDENTITY},
  };
  for (const Case& c : cases) {
    Ogre::Quaternion rotation = LoadRotation(&c.element);
    EXPECT_TRUE(rotation.equals(c.expected, Ogre::Degree(0.1f))) << c.label << ": " << rotation;
  }
  // Combined angles: order "zyx" turns about Z first in the builder, so the X angle must stay about X.
  TiXmlElement both = Element({{"angleX", "1.5707964"}, {"angleZ", "1.5707964"}, {"order", "zyx"}});
  // In Ogre the right-hand factor acts on a vector first, so this turns about X and then Z: +Y
  // goes to +Z and stays there. The reversed product would send +Y to -X, a difference the
  // single-axis cases cannot show.
  Ogre::Quaternion expected = aboutZ * aboutX;
  EXPECT_TRUE(LoadRotation(&both).equals(expected, Ogre::Degree(0.1f)));
}

TEST(StageUtilitiesReaders, ElementReadersUseTheirDefaults)
{
  TiXmlElement empty("clipping");
  // Zero differs from both defaults, so the checks fail if the reader leaves the variables
  // untouched.
  float nearClip = 0;
  float farClip = 0;
  LoadClipping(&empty, nearClip, farClip);
  EXPECT_FLOAT_EQ(nearClip, 1.0f);
  EXPECT_FLOAT_EQ(farClip, 100000.0f);
  EXPECT_EQ(LoadColour(&empty), Ogre::ColourValue(0, 0, 0, 1));
  EXPECT_EQ(GetVisibleAttribute(&empty), 0);
  TiXmlElement hidden = Element({{"visible", "FALSE"}});
  EXPECT_EQ(GetVisibleAttribute(&hidden), 2);
}

TEST(StageUtilitiesReaders, CountedListsStayWithinWhatWasCounted)
{
  TiXmlDocument document;
  document.Parse(R"(<subentities>
      <subentity index="2" materialName="two"/><subentity index="9" materialName="nine"/>
      <subentity index="-1" materialName="negative"/><subentity index="70000" materialName="huge"/></subentities>)");
  std::vector<std::string> materials;
  LoadSubentities(document.RootElement(), materials);
  // The size is the highest accepted index plus one, 9 + 1. Indices -1 and 70000 are dropped
  // without growing the list, and slots nobody named stay empty.
  ASSERT_EQ(materials.size(), 10u);
  EXPECT_EQ(materials[2], "two");
  EXPECT_EQ(materials[9], "nine");
  EXPECT_TRUE(materials[0].empty());

  TiXmlDocument parameters;
  parameters.Parse(R"(<customParameters><customParameter id="1" x="2"/><group><customParameter id="9"/></group><customParameter id="3" w="4"/></customParameters>)");
  Stage::Types::CustomParameters list;
  LoadCustomParameters(parameters.RootElement(), list);
  // Only direct children count, so id 9 inside the group is skipped and id 3 comes second. Its
  // absent x, y and z read as zero.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].id, 3);
  EXPECT_EQ(list[1].value, Ogre::Vector4(0, 0, 0, 4));
}

TEST(StageUtilitiesPaths, JoinPathAndAbsolutePaths)
{
  EXPECT_TRUE(IsAbsolutePath("/srv/sets"));
  EXPECT_TRUE(IsAbsolutePath("C:/sets"));
  EXPECT_TRUE(IsAbsolutePath("\\\\server\\share"));
  EXPECT_FALSE(IsAbsolutePath("meshes/a.mesh"));
  // An absolute name ignores the base and comes back with its backslashes intact; a relative one
  // is joined, gets forward slashes and has ".." collapsed.
  EXPECT_EQ(JoinPath("\\\\server\\share\\a.mesh", "/base"), "\\\\server\\share\\a.mesh");
  EXPECT_EQ(JoinPath("meshes/a.mesh", "/srv/sets"), "/srv/sets/meshes/a.mesh");
  EXPECT_EQ(JoinPath("/meshes/a.mesh", "/srv/sets/"), "/meshes/a.mesh");
  EXPECT_EQ(JoinPath("meshes\\..\\b.mesh", "/srv/sets"), "/srv/sets/b.mesh");
  // Without a base the name stays as it is, not a path at the root of the file system.
  EXPECT_EQ(JoinPath("a.scene", ""), "a.scene");
  // The expected path is computed at run time because it depends on the directory the test is
  // started from.
  EXPECT_EQ(MakeFullPath("x/y"), (std::filesystem::current_path() / "x/y").generic_string());
}

TEST(StageUtilitiesMisc, SmallHelpers)
{
  EXPECT_EQ(FloorPowerOfTwo(600), 512u);
  EXPECT_EQ(FloorPowerOfTwo(1000), 512u);
  EXPECT_EQ(FloorPowerOfTwo(1024), 1024u);
  // Empty text passes because no character fails the check, so a caller that needs a number must
  // test for emptiness itself.
  EXPECT_TRUE(IsDigits(""));
  EXPECT_FALSE(IsDigits("1a"));
  const Ogre::Quaternion& zUp = GetUpAxisRotation(Stage::UP_AXIS_Z);
  // Both values are the cosine and sine of 45 degrees, half of a quarter turn about X, which takes
  // +Y to +Z.
  EXPECT_FLOAT_EQ(zUp.w, 0.707107f);
  EXPECT_FLOAT_EQ(zUp.x, 0.707107f);
}

TEST(StageUtilitiesReaders, BoundingVolumesAndNoteTracks)
{
  TiXmlDocument volumeDocument;
  // The faceCount of 1 limits the list, so the second face is ignored. The height ends up in
  // size.x, and coordinates left out of a vertex are zero.
  volumeDocument.Parse(R"(<boundingVolume type="Mesh" radius="2" height="3" faceCount="1">
      <faces>
        <face><v x="1"/><v y="2"/><v z="3"/><v x="9"/></face>
        <face><v x="7"/></face>
      </faces>
    </boundingVolume>)");
  Stage::Types::BoundingVolume volume = LoadBoundingVolume(volumeDocument.RootElement());
  EXPECT_EQ(volume.type, Stage::Types::BV_MESH);
  EXPECT_FLOAT_EQ(volume.radius, 2.0f);
  EXPECT_FLOAT_EQ(volume.size.x, 3.0f);
  ASSERT_EQ(volume.faces.size(), 1u);
  EXPECT_EQ(volume.faces[0][2], Ogre::Vector3(0, 0, 3));

  TiXmlDocument notesDocument;
  notesDocument.Parse(R"(<noteTracks>
      <noteTrack name="cues"><note time="1.5">start</note><note time="3">stop</note></noteTrack>
      <other><noteTrack name="nested"/></other>
    </noteTracks>)");
  Stage::Types::NoteTracks tracks;
  LoadNoteTracks(notesDocument.RootElement(), tracks);
  // The track nested in another element is not collected, only direct children are.
  ASSERT_EQ(tracks.size(), 1u);
  ASSERT_EQ(tracks[0].notes.size(), 2u);
  EXPECT_FLOAT_EQ(tracks[0].notes[0].time, 1.5f);
  EXPECT_EQ(tracks[0].notes[1].text, "stop");
}
