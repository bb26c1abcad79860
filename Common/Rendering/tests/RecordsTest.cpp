// The renderer's persisted records: light settings, shadow settings and scene objects.
#include <Rendering/LightSettings.h>
#include <Rendering/SceneObject.h>
#include <Rendering/ShadowSettings.h>

#include <Com/Com.h>
#include <Runtime/XmlHelpers.h>

#include <gtest/gtest.h>

#include "XmlTestDocument.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using RenderingTest::Document;

// Reading a project merges into the list: an entry whose name matches an existing light updates
// that light, an unknown name is appended, and a light the project leaves out keeps its values.
TEST(LightSettings, ListMatchesNamesIgnoringCaseAndUpdatesInPlace) {
  CLightList lights;
  auto* key = new CLightSettings;
  key->SetName(L"KeyLight");
  key->Enabled = 1;
  lights.AddTail(key);
  auto* fill = new CLightSettings;
  fill->SetName(L"Fill");
  lights.AddTail(fill);
  EXPECT_EQ(key, lights.Find(L"KEYLIGHT"));
  // Both lights have names, so a null name matches neither. In the objects list below, a null name
  // finds the unnamed object instead.
  EXPECT_EQ(nullptr, lights.Find(nullptr));
  EXPECT_EQ(fill, lights.GetAt(1));
  // With two lights, index 2 is one past the end; GetAt answers it with null.
  EXPECT_EQ(nullptr, lights.GetAt(2));

  // One entry differs from an existing name only in case, one has no name, and one is new, so the
  // count goes from 2 to 3.
  Document project(
      L"<Project><LightsList><Light Name=\"KEYLIGHT\" Intensity=\"40\" Enabled=\"false\"/>"
      L"<Light Intensity=\"5\"/><Light Name=\"Rim\" Enabled=\"true\"/></LightsList></Project>");
  ASSERT_EQ(S_OK, lights.ReadElement(project.root));
  EXPECT_EQ(3, lights.GetCount());  // the nameless light is skipped, Rim appended
  // The same pointer comes back, so the light was updated and not replaced; only its spelling
  // changed to the project's.
  EXPECT_EQ(key, lights.Find(L"keylight"));
  EXPECT_STREQ(L"KEYLIGHT", key->Name);
  EXPECT_EQ(0, key->Enabled);
  EXPECT_EQ(40, key->Intensity);
  EXPECT_EQ(100, fill->Intensity);  // not mentioned: unchanged
  // Rim gave no intensity, so it keeps the 100 a new light starts with.
  EXPECT_EQ(100, lights.Find(L"Rim")->Intensity);

  Document saved;
  ASSERT_EQ(S_OK, lights.WriteElement(saved.doc, saved.root));
  // The text is compared whole, so list order, attribute order and the true/false spelling are all
  // fixed here. Fill was never enabled explicitly, which shows that a new light starts enabled.
  EXPECT_EQ(L"<Project><LightsList><Light Name=\"KEYLIGHT\" Intensity=\"40\" Enabled=\"false\"/>"
            L"<Light Name=\"Fill\" Intensity=\"100\" Enabled=\"true\"/>"
            L"<Light Name=\"Rim\" Intensity=\"100\" Enabled=\"true\"/></LightsList></Project>",
            saved.Xml());
  // A project without a LightsList is a failure here, unlike the objects list, which accepts a
  // missing Objects element.
  Document none(L"<Project><Lights/></Project>");
  EXPECT_EQ(E_FAIL, lights.ReadElement(none.root));
}

// Unlike the lights, a read does not merge: elements missing from the project go back to their
// defaults, so the 60 and 33 set beforehand become 14 and 100.
TEST(ShadowSettings, ReadingStartsFromTheDefaults) {
  CShadowSettings shadows;
  shadows.YScale = 60;
  shadows.XScale = 33;
  Document project(L"<Project><Shadows><Enabled>true</Enabled></Shadows></Project>");
  ASSERT_EQ(S_OK, shadows.ReadElement(project.root));
  EXPECT_EQ(1, shadows.Enabled);
  EXPECT_EQ(14, shadows.YScale);
  EXPECT_EQ(100, shadows.XScale);

  shadows.XScale = 70;
  shadows.YSkew = 12;
  Document saved(L"<Stream/>");
  ASSERT_EQ(S_OK, shadows.WriteElement(saved.doc, saved.root));
  // Only XScale and YSkew were changed, so the other numbers are the defaults. The Shadows element
  // goes under whatever root it is given, here Stream instead of Project.
  EXPECT_EQ(L"<Stream><Shadows><Enabled>true</Enabled><XScale>70</XScale><YScale>14</YScale><XSkew>-25</XSkew>"
            L"<YSkew>12</YSkew><Raise>31</Raise><Opacity>82</Opacity><XOffset>5</XOffset><YOffset>8</YOffset>"
            L"</Shadows></Stream>",
            saved.Xml());
  CShadowSettings again;
  ASSERT_EQ(S_OK, again.ReadElement(saved.root));
  EXPECT_EQ(70, again.XScale);
  EXPECT_EQ(12, again.YSkew);
  Document empty(L"<Stream/>");
  EXPECT_EQ(E_FAIL, again.ReadElement(empty.root));
}

TEST(ShadowSettings, PassConstants) {
  // The expected constants are listed as skewX, skewY, scaleX, scaleY, offsetX, offsetY, raise.
  struct Row {
    int xSkew, yScale, xOffset, yOffset;
    ShadowAspect aspect;
    ShadowPassConstants expected;
  };
  // The angle is negative, so t25 is about -0.466, and -t25 in the table is the positive value.
  const float t25 = static_cast<float>(std::tan(-25 * M_PI / 180));
  // Percentages become fractions: YScale 14 gives 0.14, and offsets 5 and 8 give -0.05 and -0.08.
  // A quarter turn swaps the axes of skew and scale; clockwise the offsets become (0.08, -0.05),
  // counter-clockwise (-0.08, 0.05) with the skew negated. The last two rows show the limits of
  // YScale: 0 is raised to 0.01 and 250 is cut to 1.
  const Row rows[] = {
      {-25, 14, 5, 8, ShadowAspect::Upright, {t25, 0, 1, 0.14f, -0.05f, -0.08f, 0.31f}},
      {-25, 14, 5, 8, ShadowAspect::Clockwise90, {0, t25, 0.14f, 1, 0.08f, -0.05f, 0.31f}},
      {-25, 14, 5, 8, ShadowAspect::CounterClockwise90, {0, -t25, 0.14f, 1, -0.08f, 0.05f, 0.31f}},
      {0, 100, 0, 0, ShadowAspect::Upright, {0, 0, 1, 1, 0, 0, 0.31f}},  // exactly under the silhouette
      {0, 0, 0, 0, ShadowAspect::Upright, {0, 0, 1, 0.01f, 0, 0, 0.31f}},
      {0, 250, 0, 0, ShadowAspect::Upright, {0, 0, 1, 1, 0, 0, 0.31f}},
  };
  for (const Row& row : rows) {
    CShadowSettings s;
    s.XSkew = row.xSkew;
    s.YScale = row.yScale;
    s.XOffset = row.xOffset;
    s.YOffset = row.yOffset;
    const ShadowPassConstants c = s.ShadowConstants(row.aspect);
    // Both sides are flattened in the same order, so the index in a failure message names the
    // constant: 0 is skewX, 6 is raise.
    const float got[] = {c.skewX, c.skewY, c.scaleX, c.scaleY, c.offsetX, c.offsetY, c.raise};
    const float want[] = {row.expected.skewX,   row.expected.skewY,   row.expected.scaleX, row.expected.scaleY,
                          row.expected.offsetX, row.expected.offsetY, row.expected.raise};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(want[i], got[i], 1e-6) << "row skew " << row.xSkew << " constant " << i;
  }
  CShadowSettings s;
  EXPECT_FLOAT_EQ(0.0f, s.EnabledConstant());
  // Opacity is divided by 130, not 100, so the default 82 gives about 0.63.
  EXPECT_FLOAT_EQ(82.0f / 130.0f, s.OpacityConstant());
  EXPECT_FLOAT_EQ(0.31f, s.BlurConstant());
}

TEST(SceneObjects, LookUpsAndUnnamedObjects) {
  CObjectsList objects;
  // Desk and DESK are equal to the list's lookups, yet both are kept: adding does not check for
  // duplicates.
  for (LPCWSTR name : {L"Desk", L"DESK", L"Lamp"}) {
    auto* object = new CSceneObject;
    object->SetName(name);
    objects.AddTail(object);
  }
  auto* unnamed = new CSceneObject;
  objects.AddTail(unnamed);
  // Of two matching names the earlier in list order wins, so the result is Desk at index 0.
  EXPECT_STREQ(L"Desk", objects.Find(L"desk")->Name);
  EXPECT_EQ(2, objects.IndexOf(L"LAMP"));
  EXPECT_EQ(-1, objects.IndexOf(L"Chair"));
  EXPECT_EQ(unnamed, objects.Find(nullptr));
  EXPECT_STREQ(L"Lamp", objects.FindByAnsiName("lamp")->Name);
  EXPECT_EQ(unnamed, objects.FindByAnsiName(nullptr));

  Document saved;
  ASSERT_EQ(S_OK, objects.WriteElement(saved.doc, saved.root));
  EXPECT_EQ(std::wstring::npos, saved.Xml().find(L"<Object>")) << "an object without a name is never written";

  // RemoveAt hands the object back to the caller, who deletes it below.
  CSceneObject* lamp = objects.RemoveAt(2);
  EXPECT_STREQ(L"Lamp", lamp->Name);
  EXPECT_TRUE(objects.Remove(lamp) == false);
  delete lamp;
  // The probe was never in the list, so Remove must match by name and not by address. That also
  // explains why removing the lamp again failed: no object of that name was left.
  CSceneObject probe;
  probe.SetName(L"dEsK");
  EXPECT_TRUE(objects.Remove(&probe));  // the first of the two
  CSceneObject* left = objects.GetAt(0);
  EXPECT_STREQ(L"DESK", left->Name);
  delete objects.RemoveAt(0);
  EXPECT_EQ(unnamed, objects.GetAt(0));
  EXPECT_EQ(nullptr, objects.GetAt(1));
}

TEST(SceneObjects, AddedMeshesAreFoundAfterAMoveThroughTheirRelativePath) {
  namespace fs = std::filesystem;
  // The process id keeps the folders of simultaneous runs apart.
  const fs::path base = fs::temp_directory_path() / ("mc-objects-" + std::to_string(getpid()));
  fs::create_directories(base / "a" / "meshes");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // folder is renamed.
  std::ofstream(base / "a" / "meshes" / "chair.mesh") << "mesh";
  const std::wstring projectA = (base / "a" / "set.set").wstring();
  const std::wstring meshA = (base / "a" / "meshes" / "chair.mesh").wstring();

  CObjectsList objects;
  objects.SetBasePath(projectA.c_str());
  auto* chair = new CSceneObject;
  chair->SetName(L"Chair");
  chair->SetMeshPath(meshA.c_str());
  chair->Scale = 10.0;
  chair->Visible = 1;
  objects.AddTail(chair);
  Document saved;
  ASSERT_EQ(S_OK, objects.WriteElement(saved.doc, saved.root));
  const std::wstring xml = saved.Xml();
  // The relative path starts from the folder of the project file passed to SetBasePath, not from
  // the file itself.
  EXPECT_NE(std::wstring::npos, xml.find(L"RelPath=\"./meshes/chair.mesh\"")) << xml;
  EXPECT_NE(std::wstring::npos, xml.find(L"Scale=\"10.000000\"")) << xml;

  // The saved element still holds the absolute path under "a", which no longer exists, so only the
  // relative path can lead to the mesh under "b".
  fs::rename(base / "a", base / "b");  // project and meshes move together
  CObjectsList moved;
  moved.SetBasePath((base / "b" / "set.set").wstring().c_str());
  ASSERT_EQ(S_OK, moved.ReadElement(saved.root));
  ASSERT_EQ(1, moved.GetCount());
  EXPECT_EQ((base / "b" / "meshes" / "chair.mesh").wstring(), moved.GetAt(0)->MeshPath);
  EXPECT_DOUBLE_EQ(10.0, moved.GetAt(0)->Scale);
  EXPECT_EQ(1, moved.GetAt(0)->Visible);

  CObjectsList elsewhere;  // the relative path leads nowhere: the absolute one is used
  elsewhere.SetBasePath((base / "c" / "set.set").wstring().c_str());
  ASSERT_EQ(S_OK, elsewhere.ReadElement(saved.root));
  // That absolute path is handed back although its folder has been renamed.
  EXPECT_EQ(meshA, elsewhere.GetAt(0)->MeshPath);

  Document other(L"<Project><Objects><Object Visible=\"true\"/><Object Name=\"Lamp\" Mesh=\"\"/></Objects></Project>");
  ASSERT_EQ(S_OK, moved.ReadElement(other.root));  // replaces the list; the nameless object is dropped
  ASSERT_EQ(1, moved.GetCount());
  EXPECT_STREQ(L"Lamp", moved.GetAt(0)->Name);
  // An empty Mesh attribute reads as no path: null, not an empty string.
  EXPECT_EQ(nullptr, moved.GetAt(0)->MeshPath);
  Document none(L"<Project/>");
  ASSERT_EQ(S_OK, moved.ReadElement(none.root));  // no "Objects": unchanged
  EXPECT_EQ(1, moved.GetCount());
  // 1e300 is a finite double but overflows a float, so being a valid number is not enough for a
  // scale to be accepted.
  Document odd(L"<Project><Objects><Object Name=\"A\" Scale=\"nan\"/><Object Name=\"B\" Scale=\"1e300\"/>"
               L"</Objects></Project>");
  ASSERT_EQ(S_OK, moved.ReadElement(odd.root));  // a scale no node can take leaves the default
  ASSERT_EQ(2, moved.GetCount());
  EXPECT_DOUBLE_EQ(1.0, moved.GetAt(0)->Scale);
  EXPECT_DOUBLE_EQ(1.0, moved.GetAt(1)->Scale);
  fs::remove_all(base);
}

}  // namespace
