// Terrain world geometry: the configuration file, the heights, the terrain and its material.
#include <Stage/TerrainSceneManager.h>

#include <OgreGpuProgramManager.h>
#include <OgreHighLevelGpuProgram.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreImage.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgrePixelFormat.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <Terrain/OgreTerrain.h>
#include <Terrain/OgreTerrainMaterialGenerator.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

namespace Stage {

// Shared by the factory's metadata, getTypeName and the duplicate check in Register, so all three
// have to use this one string.
const char* const TerrainSceneManager::kTypeName = "StageTerrainSceneManager";

namespace {

const char* const kSource = "TerrainSceneManager::setWorldGeometry";

// Throws for every refusal about a terrain file, so the message names that file. Being noreturn,
// it lets callers such as GroupOf end without a return value.
[[noreturn]] void Refuse(const std::string& fileName, const std::string& message)
{
  OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "Terrain file \"" + fileName + "\": " + message, kSource);
}

[[noreturn]] void RefuseValue(const std::string& fileName, const std::string& key, const std::string& value,
                              const std::string& expected)
{
  Refuse(fileName, "invalid value \"" + value + "\" for " + key + " (" + expected + ")");
}

std::string Trim(const std::string& text)
{
  // Stripping \r as well lets files with Windows line ends parse the same; text of blanks alone
  // becomes an empty string.
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return std::string();
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Accepts decimal digits up to 1048576 and refuses everything else, including trailing text such
// as "12px". Zero passes, so a caller that needs more checks for it.
unsigned ReadUnsigned(const std::string& fileName, const std::string& key, const std::string& value)
{
  // strtoul reports overflow only through errno, which keeps older errors unless it is cleared
  // first.
  errno = 0;
  char* end = nullptr;
  // A minus sign is caught here because strtoul would accept "-1" and wrap it to a huge positive
  // number.
  unsigned long number = value.empty() || value[0] == '-' ? 0 : std::strtoul(value.c_str(), &end, 10);
  // The order matters: end is still null when the value is empty or negative, and the first two
  // tests stop the evaluation before *end is read.
  if (value.empty() || value[0] == '-' || errno != 0 || *end != '\0' || number > 1u << 20)
    RefuseValue(fileName, key, value, "a whole number");
  return static_cast<unsigned>(number);
}

float ReadPositive(const std::string& fileName, const std::string& key, const std::string& value)
{
  char* end = nullptr;
  float number = value.empty() ? 0.0f : std::strtof(value.c_str(), &end);
  // strtof also accepts "inf" and "nan" and turns an overflow into infinity; isfinite refuses all
  // of these. A number too small for a float that becomes 0 fails the last test.
  if (value.empty() || *end != '\0' || !std::isfinite(number) || number <= 0)
    RefuseValue(fileName, key, value, "a number above zero");
  return number;
}

bool ReadBool(const std::string& fileName, const std::string& key, const std::string& value)
{
  std::string lower = value;
  // The lambda takes unsigned char because tolower is undefined for negative char values.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "true" || lower == "yes" || lower == "1" || lower == "on")
    return true;
  if (lower == "false" || lower == "no" || lower == "0" || lower == "off")
    return false;
  RefuseValue(fileName, key, value, "yes or no");
}

bool IsPowerOfTwoPlusOne(unsigned size)
{
  // For 513, 512 & 511 is 0, so it passes; for 512, 511 & 510 is 510, so it fails. The lower bound
  // is needed because 1 and 2 would also give 0.
  return size >= 3 && ((size - 1) & (size - 2)) == 0;
}

// Turns the resource manager's exception into a refusal that names the configuration key, so the
// reader of the message knows which entry to correct.
std::string GroupOf(const std::string& fileName, const std::string& key, const std::string& resource)
{
  try {
    return Ogre::ResourceGroupManager::getSingleton().findGroupContainingResource(resource);
  } catch (const Ogre::Exception&) {
    Refuse(fileName, key + " \"" + resource + "\" is not in any resource location");
  }
}

// A texture made in memory, or else a file of a resource location.
std::string TextureGroupOf(const std::string& fileName, const std::string& key, const std::string& texture)
{
  // Stays null when there is no texture manager or no texture of that name; the lookup then falls
  // back to the files. A texture already known to the manager wins over a file of the same name.
  Ogre::TexturePtr made;
  if (Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr())
    made = textures->getByName(texture, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
  return made ? made->getGroup() : GroupOf(fileName, key, texture);
}

// Lit by up to four of the scene's lights per pixel with the terrain's normal map, in the terrain's object space.
const char* const kVertexProgram = R"(#version 120
uniform mat4 worldViewProj;
varying vec2 uv;
varying vec3 objectPosition;
void main()
{
  gl_Position = worldViewProj * gl_Vertex;
  uv = gl_MultiTexCoord0.xy;
  objectPosition = gl_Vertex.xyz;
}
)";

// A light's w picks its kind: at 0 the position is used as a direction and is not attenuated,
// above 0 it is a point. Attenuation holds range, constant, linear and quadratic factors: with
// (100, 1, 0.01, 0) a distance of 50 gives 1 / 1.5, about 0.67, and a distance of 101 gives 0. The
// small lower limits prevent a division by zero.
const char* const kFragmentProgram = R"(#version 120
uniform sampler2D normalMap;
uniform sampler2D worldMap;
uniform sampler2D detailMap;
uniform float detailTile;
uniform vec4 ambient;
uniform vec4 lightPosition[4];
uniform vec4 lightDiffuse[4];
uniform vec4 lightAttenuation[4];
varying vec2 uv;
varying vec3 objectPosition;
void main()
{
  vec3 normal = normalize(texture2D(normalMap, uv).xyz * 2.0 - 1.0);
  vec3 light = ambient.rgb;
  for (int i = 0; i < 4; ++i) {
    vec3 toLight = lightPosition[i].xyz - objectPosition * lightPosition[i].w;
    float distance = length(toLight);
    float attenuation = 1.0;
    if (lightPosition[i].w > 0.0) {
      vec4 a = lightAttenuation[i];
      attenuation = distance > a.x ? 0.0 : 1.0 / max(a.y + a.z * distance + a.w * distance * distance, 1e-4);
    }
    light += lightDiffuse[i].rgb * max(dot(normal, toLight / max(distance, 1e-6)), 0.0) * attenuation;
  }
  vec3 colour = texture2D(worldMap, uv).rgb * texture2D(detailMap, uv * detailTile).rgb;
  gl_FragColor = vec4(colour * light, 1.0);
}
)";

// Has to equal the array sizes and the loop bound written out in kFragmentProgram, which cannot
// see this constant.
const int kLights = 4;

// Returns the program of this name, creating it on the first call. Programs stay registered when a
// terrain goes, and creating a second one with the same name in the group would throw, hence the
// lookup first. The source is set just once, at creation.
Ogre::GpuProgramPtr Program(const char* name, const char* source, Ogre::GpuProgramType type)
{
  const std::string& group = Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
  Ogre::HighLevelGpuProgramManager& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
  Ogre::HighLevelGpuProgramPtr program = programs.getByName(name, group);
  if (!program) {
    program = programs.createProgram(name, group, "glsl", type);
    program->setSource(source);
  }
  return program;
}

// One white pixel that stands in for a texture the configuration leaves out. The fragment program
// multiplies its two colour textures, so white leaves the other one unchanged. It is shared by the
// terrains and is not removed with them.
Ogre::TexturePtr White()
{
  const std::string& group = Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
  Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
  Ogre::TexturePtr white = textures.getByName("StageTerrain/White", group);
  if (!white) {
    uint8_t pixels[4] = {255, 255, 255, 255};
    Ogre::Image image;
    image.loadDynamicImage(pixels, 1, 1, 1, Ogre::PF_BYTE_RGBA);
    white = textures.loadImage("StageTerrain/White", group, image, Ogre::TEX_TYPE_2D, 0);
  }
  return white;
}

// Textures the terrain's material needs, kept by the generator of one terrain.
struct TerrainLook {
  // Contains the scene manager's name, which keeps the materials of several managers apart.
  std::string materialName;
  std::string group;
  std::string worldTexture;
  std::string detailTexture;
  unsigned detailTile = 1;
  Ogre::TexturePtr normals;
  // When set, generate returns this material as it is, and Forget leaves it registered because it
  // was not made here.
  Ogre::MaterialPtr custom;
};

// Supplies the terrain with a single material. It turns off the terrain component's optional
// features that kVertexProgram and kFragmentProgram have no inputs for.
class TerrainProfile : public Ogre::TerrainMaterialGenerator::Profile {
public:
  TerrainProfile(Ogre::TerrainMaterialGenerator* parent, const TerrainLook& look)
      : Ogre::TerrainMaterialGenerator::Profile(parent, "StageTerrain", "Terrain of a scene file"), look(look)
  {
  }

  // The vertex program uses gl_Vertex directly as the position, so packed vertices would be drawn
  // in the wrong place.
  bool isVertexCompressionSupported() const override { return false; }
  void setLightmapEnabled(bool) override {}
  Ogre::uint8 getMaxLayers(const Ogre::Terrain*) const override { return 1; }
  void updateParams(const Ogre::MaterialPtr&, const Ogre::Terrain*) override {}
  void updateParamsForCompositeMap(const Ogre::MaterialPtr&, const Ogre::Terrain*) override {}
  void requestOptions(Ogre::Terrain* terrain) override
  {
    // Morphing between detail levels needs an extra vertex input that kVertexProgram does not
    // read.
    terrain->_setMorphRequired(false);
    terrain->_setNormalMapRequired(false);  // the material has a normal map of its own
    terrain->_setLightMapRequired(false);
    terrain->_setCompositeMapRequired(false);
  }
  Ogre::MaterialPtr generateForCompositeMap(const Ogre::Terrain* terrain) override { return generate(terrain); }
  // Drops what was made for one terrain: the generated material first, then the normal map it
  // refers to. To be called once the terrain is deleted. The null test on the normal map and the
  // existence test on the material make a second call do nothing.
  void Forget()
  {
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    if (!look.custom && materials.resourceExists(look.materialName, look.group))
      materials.remove(look.materialName, look.group);
    if (look.normals)
      Ogre::TextureManager::getSingleton().remove(look.normals);
    look.normals.reset();
  }

  // Builds the material on the first call and finds it by name on later ones. A material left
  // under this name would therefore be returned with its old textures, which is why DestroyTerrain
  // calls Forget before a new terrain is built.
  Ogre::MaterialPtr generate(const Ogre::Terrain*) override
  {
    if (look.custom)
      return look.custom;
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    Ogre::MaterialPtr material = materials.getByName(look.materialName, look.group);
    if (material)
      return material;
    material = materials.create(look.materialName, look.group);
    // A newly created material already has one technique with one pass, so these are filled in,
    // not added.
    Ogre::Technique* shaded = material->getTechnique(0);
    Ogre::Pass* pass = shaded->getPass(0);
    pass->setMaxSimultaneousLights(kLights);
    pass->setGpuProgram(Ogre::GPT_VERTEX_PROGRAM, Program("StageTerrain/VP", kVertexProgram, Ogre::GPT_VERTEX_PROGRAM));
    pass->setGpuProgram(Ogre::GPT_FRAGMENT_PROGRAM,
                        Program("StageTerrain/FP", kFragmentProgram, Ogre::GPT_FRAGMENT_PROGRAM));
    Ogre::GpuProgramParametersSharedPtr vertex = pass->getVertexProgramParameters();
    vertex->setNamedAutoConstant("worldViewProj", Ogre::GpuProgramParameters::ACT_WORLDVIEWPROJ_MATRIX);
    Ogre::GpuProgramParametersSharedPtr fragment = pass->getFragmentProgramParameters();
    // The samplers hold texture unit numbers, and units are numbered in the order they are created
    // below: normals, world, detail. Reordering those calls means changing these three values too.
    fragment->setNamedConstant("normalMap", 0);
    fragment->setNamedConstant("worldMap", 1);
    fragment->setNamedConstant("detailMap", 2);
    fragment->setNamedConstant("detailTile", static_cast<float>(look.detailTile));
    fragment->setNamedAutoConstant("ambient", Ogre::GpuProgramParameters::ACT_AMBIENT_LIGHT_COLOUR);
    fragment->setNamedAutoConstant("lightPosition", Ogre::GpuProgramParameters::ACT_LIGHT_POSITION_OBJECT_SPACE_ARRAY,
                                   kLights);
    fragment->setNamedAutoConstant("lightDiffuse", Ogre::GpuProgramParameters::ACT_LIGHT_DIFFUSE_COLOUR_ARRAY, kLights);
    fragment->setNamedAutoConstant("lightAttenuation", Ogre::GpuProgramParameters::ACT_LIGHT_ATTENUATION_ARRAY,
                                   kLights);

    Ogre::TextureUnitState* normals = pass->createTextureUnitState();
    normals->setTexture(look.normals);
    // The normal map and the world texture cover the terrain once, so clamping keeps filtering at
    // one edge from picking up texels of the opposite edge. The detail texture wraps because its
    // coordinates go past 1: with detailTile 8, uv 0.5 becomes 4.
    normals->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
    AddTexture(pass, look.worldTexture, Ogre::TextureUnitState::TAM_CLAMP);
    AddTexture(pass, look.detailTexture, Ogre::TextureUnitState::TAM_WRAP);

    // Without shaders: the world texture alone, unlit.
    Ogre::Pass* plain = material->createTechnique()->createPass();
    // This second technique is used when the hardware or render system does not support the first
    // one.
    plain->setLightingEnabled(false);
    AddTexture(plain, look.worldTexture, Ogre::TextureUnitState::TAM_CLAMP);
    return material;
  }

private:
  // Appends a unit to the pass, so the order of calls decides the unit's number. An empty name
  // gets the white texture.
  static void AddTexture(Ogre::Pass* pass, const std::string& name, Ogre::TextureUnitState::TextureAddressingMode mode)
  {
    Ogre::TextureUnitState* unit = pass->createTextureUnitState();
    if (name.empty())
      unit->setTexture(White());
    else
      unit->setTextureName(name);
    unit->setTextureAddressingMode(mode);
  }

  TerrainLook look;
};

// Owns one TerrainProfile and makes it the active one. DestroyTerrain reaches the profile through
// Forget, which relies on mProfiles holding nothing but a TerrainProfile.
class Generator : public Ogre::TerrainMaterialGenerator {
public:
  explicit Generator(const TerrainLook& look)
  {
    mProfiles.push_back(OGRE_NEW TerrainProfile(this, look));
    setActiveProfile(mProfiles.back());
  }
  // Removes the material and the normal map made for the terrain.
  void Forget() { static_cast<TerrainProfile*>(mProfiles.back())->Forget(); }
};

// Object-space normals of a grid of heights (rows along z, spacing apart) as an RGB texture, row 0 first.
Ogre::TexturePtr MakeNormalMap(const std::vector<float>& heights, unsigned size, float spacing,
                               const std::string& name, const std::string& group)
{
  // Four bytes per texel, although the fourth is a constant 255.
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  auto at = [&](unsigned x, unsigned z) { return heights[static_cast<size_t>(z) * size + x]; };
  for (unsigned z = 0; z < size; ++z) {
    for (unsigned x = 0; x < size; ++x) {
      // Inner points use both neighbours, two spacings apart; at an edge the point itself replaces
      // the absent neighbour, and right - left is then 1. A size of at least 2 is needed, or that
      // difference would be 0.
      unsigned left = x ? x - 1 : x, right = x + 1 < size ? x + 1 : x;
      unsigned back = z ? z - 1 : z, front = z + 1 < size ? z + 1 : z;
      // The slope along each axis, negated, with 1 as the up component. With spacing 2 and
      // neighbours at 0 and 4, the x slope is 4 / (2 * 2) = 1, so the normal before scaling to
      // unit length is (-1, 1, 0).
      Ogre::Vector3 normal(-(at(right, z) - at(left, z)) / ((right - left) * spacing), 1,
                           -(at(x, front) - at(x, back)) / ((front - back) * spacing));
      normal.normalise();
      uint8_t* pixel = &pixels[(static_cast<size_t>(z) * size + x) * 4];
      // Maps -1..1 to 0..255, which the fragment program undoes. The normal (-0.707, 0.707, 0) is
      // stored as 37, 218, 128, and flat ground as 128, 255, 128.
      pixel[0] = static_cast<uint8_t>(std::lround((normal.x * 0.5f + 0.5f) * 255));
      pixel[1] = static_cast<uint8_t>(std::lround((normal.y * 0.5f + 0.5f) * 255));
      pixel[2] = static_cast<uint8_t>(std::lround((normal.z * 0.5f + 0.5f) * 255));
      pixel[3] = 255;
    }
  }
  Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
  // A name can be registered once per group, so a texture left under it has to go before loadImage
  // creates the new one.
  if (textures.resourceExists(name, group))
    textures.remove(name, group);
  Ogre::Image image;
  image.loadDynamicImage(pixels.data(), size, size, 1, Ogre::PF_BYTE_RGBA);
  return textures.loadImage(name, group, image, Ogre::TEX_TYPE_2D, 0);
}

// The terrain component's options are one per process; every terrain manager shares them.
int globalUsers = 0;
// True just while the options in use were created by AcquireGlobals. Options that someone else
// created are used but not deleted.
bool globalsOwned = false;

// Counts one terrain as a user, and the first user creates the options if there are none. Each
// call needs one ReleaseGlobals, which DestroyTerrain makes.
void AcquireGlobals()
{
  if (globalUsers++ == 0 && !Ogre::TerrainGlobalOptions::getSingletonPtr()) {
    OGRE_NEW Ogre::TerrainGlobalOptions();
    globalsOwned = true;
  }
}

void ReleaseGlobals()
{
  // The last user deletes the options. Deleting them earlier would take them from the terrains of
  // other scene managers.
  if (--globalUsers == 0 && globalsOwned) {
    OGRE_DELETE Ogre::TerrainGlobalOptions::getSingletonPtr();
    globalsOwned = false;
  }
}

class Factory : public Ogre::SceneManagerFactory {
protected:
  void initMetaData() const override
  {
    // Scene managers are requested by this type name, and Register looks for it to see whether the
    // factory is already known.
    mMetaData.typeName = TerrainSceneManager::kTypeName;
    mMetaData.worldGeometrySupported = true;
  }

public:
  Ogre::SceneManager* createInstance(const Ogre::String& instanceName) override
  {
    return OGRE_NEW TerrainSceneManager(instanceName);
  }
  void destroyInstance(Ogre::SceneManager* instance) override { OGRE_DELETE instance; }
};

}  // namespace

// Collects "key = value" lines into a map, then checks and converts the known keys. Keys it does
// not know are ignored, and when a key is repeated the last line wins. Heightmap.image and
// PageSize are required; the other keys keep the defaults of TerrainConfig or values derived from
// the page size.
TerrainConfig ReadTerrainConfig(const std::string& text, const std::string& fileName)
{
  std::map<std::string, std::string> values;
  size_t start = 0;
  // With <=, text that ends in a newline yields one more empty line, which is skipped. The last
  // round sets start to size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    size_t equals = line.find('=');
    // Lines without "=" are skipped without an error. A # counts as a comment only at the start of
    // a line; after a value it becomes part of that value.
    if (line.empty() || line[0] == '#' || equals == std::string::npos)
      continue;
    // The split is at the first "=", so a value may contain further ones.
    values[Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
  }
  auto has = [&](const char* key) { return values.count(key) != 0; };

  TerrainConfig config;
  // Reading values[...] would insert an absent key, so has() is asked first throughout.
  if (has("PageSource") && values["PageSource"] != "Heightmap")
    RefuseValue(fileName, "PageSource", values["PageSource"], "only Heightmap");
  if (!has("Heightmap.image") || values["Heightmap.image"].empty())
    Refuse(fileName, "Heightmap.image is missing");
  config.heightmapImage = values["Heightmap.image"];
  if (!has("PageSize"))
    Refuse(fileName, "PageSize is missing");
  config.pageSize = ReadUnsigned(fileName, "PageSize", values["PageSize"]);
  if (!IsPowerOfTwoPlusOne(config.pageSize))
    RefuseValue(fileName, "PageSize", values["PageSize"], "a power of two plus one");
  if (has("TileSize")) {
    config.tileSize = ReadUnsigned(fileName, "TileSize", values["TileSize"]);
    // A tile size from the file that is too large is refused here, while the default is silently
    // reduced to the page size below: a page of 17 with a larger default gets tiles of 17.
    if (!IsPowerOfTwoPlusOne(config.tileSize) || config.tileSize > Ogre::Terrain::TERRAIN_MAX_BATCH_SIZE ||
        config.tileSize > config.pageSize)
      RefuseValue(fileName, "TileSize", values["TileSize"],
                  "a power of two plus one, at most " + std::to_string(Ogre::Terrain::TERRAIN_MAX_BATCH_SIZE) +
                      " and at most the PageSize");
  }
  config.tileSize = std::min(config.tileSize, config.pageSize);
  // The presence of this key selects a raw heightmap. Its size must equal PageSize, which is at
  // least 3, so a nonzero rawSize later tells Build to read raw bytes. Heightmap.raw.bpp counts
  // bytes and is read only together with this key.
  if (has("Heightmap.raw.size")) {
    config.rawSize = ReadUnsigned(fileName, "Heightmap.raw.size", values["Heightmap.raw.size"]);
    if (config.rawSize != config.pageSize)
      RefuseValue(fileName, "Heightmap.raw.size", values["Heightmap.raw.size"], "the PageSize");
    if (has("Heightmap.raw.bpp")) {
      config.rawBytesPerPixel = ReadUnsigned(fileName, "Heightmap.raw.bpp", values["Heightmap.raw.bpp"]);
      if (config.rawBytesPerPixel != 1 && config.rawBytesPerPixel != 2)
        RefuseValue(fileName, "Heightmap.raw.bpp", values["Heightmap.raw.bpp"], "1 or 2");
    }
  }
  if (has("Heightmap.flip"))
    config.flip = ReadBool(fileName, "Heightmap.flip", values["Heightmap.flip"]);
  // By default neighbouring heights are one world unit apart: a page of 513 points has 512 cells
  // and is 512 units wide.
  config.worldX = config.worldZ = static_cast<float>(config.pageSize - 1);
  if (has("PageWorldX"))
    config.worldX = ReadPositive(fileName, "PageWorldX", values["PageWorldX"]);
  if (has("PageWorldZ"))
    config.worldZ = ReadPositive(fileName, "PageWorldZ", values["PageWorldZ"]);
  if (has("MaxHeight"))
    config.maxHeight = ReadPositive(fileName, "MaxHeight", values["MaxHeight"]);
  if (has("MaxPixelError"))
    config.maxPixelError = ReadPositive(fileName, "MaxPixelError", values["MaxPixelError"]);
  if (has("WorldTexture"))
    config.worldTexture = values["WorldTexture"];
  if (has("DetailTexture"))
    config.detailTexture = values["DetailTexture"];
  if (has("DetailTile")) {
    config.detailTile = ReadUnsigned(fileName, "DetailTile", values["DetailTile"]);
    if (config.detailTile == 0)
      RefuseValue(fileName, "DetailTile", values["DetailTile"], "a whole number above zero");
  }
  if (has("CustomMaterialName"))
    config.customMaterial = values["CustomMaterialName"];
  return config;
}

// What belongs to the current terrain. A null terrain pointer means that none is built, and
// DestroyTerrain and ApplyRenderQueue both test it.
struct TerrainSceneManager::Impl {
  Ogre::Terrain* terrain = nullptr;
  Ogre::TerrainMaterialGeneratorPtr generator;
  Ogre::SceneNode* node = nullptr;
  // The render queue last given to the terrain's objects, compared in ApplyRenderQueue to avoid
  // walking the nodes each frame.
  Ogre::uint8 appliedQueue = 0;
};

TerrainSceneManager::TerrainSceneManager(const Ogre::String& instanceName)
    : Ogre::SceneManager(instanceName), impl(std::make_unique<Impl>())
{
}

TerrainSceneManager::~TerrainSceneManager()
{
  // Runs while the base scene manager still exists, because the terrain's nodes and objects belong
  // to it.
  DestroyTerrain();
}

const Ogre::String& TerrainSceneManager::getTypeName() const
{
  static const Ogre::String name = kTypeName;
  return name;
}

// Needs an existing Ogre::Root. Calling it again for the same root changes nothing, and a root
// created later gets the same factory.
void TerrainSceneManager::Register()
{
  static Factory* factory = new Factory;  // outlives every root
  Ogre::Root& root = Ogre::Root::getSingleton();
  for (const Ogre::SceneManagerMetaData* known : root.getSceneManagerMetaData())
    if (known->typeName == kTypeName)
      return;
  root.addSceneManagerFactory(factory);
}

// Null until a terrain is built and after clearScene. The scene manager keeps ownership, and the
// pointer is invalid once the world geometry is replaced or cleared.
Ogre::Terrain* TerrainSceneManager::GetTerrain() const
{
  return impl->terrain;
}

void TerrainSceneManager::clearScene()
{
  // Has to come first: the base call destroys the scene nodes, which the terrain still uses while
  // it is deleted. impl->node is not reset, since Build looks the node up again before using it.
  DestroyTerrain();
  Ogre::SceneManager::clearScene();
}

void TerrainSceneManager::setWorldGeometry(const Ogre::String& fileName)
{
  Ogre::DataStreamPtr stream;
  try {
    stream = Ogre::ResourceGroupManager::getSingleton().openResource(
        fileName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
  } catch (const Ogre::Exception&) {
    Refuse(fileName, "the file is not in any resource location");
  }
  // The stream carries the file's name, from which the other overload takes the name for its
  // messages.
  setWorldGeometry(stream, Ogre::BLANKSTRING);
}

void TerrainSceneManager::setWorldGeometry(Ogre::DataStreamPtr& stream, const Ogre::String&)
{
  std::string fileName = stream->getName();
  TerrainConfig config = ReadTerrainConfig(stream->getAsString(), fileName);
  Build(config, fileName);
}

// Reads and checks the heightmap, textures and material before the old terrain is touched, so a
// file refused there leaves the current terrain standing. From DestroyTerrain on, a failure leaves
// the scene without terrain.
void TerrainSceneManager::Build(const TerrainConfig& config, const std::string& fileName)
{
  const unsigned size = config.pageSize;
  // Heights by rows of the heightmap; row 0 lies at z = 0 unless flipped.
  std::vector<float> rows(static_cast<size_t>(size) * size);
  const std::string key = "Heightmap.image";
  std::string heightGroup = GroupOf(fileName, key, config.heightmapImage);
  if (config.rawSize) {
    Ogre::DataStreamPtr raw = Ogre::ResourceGroupManager::getSingleton().openResource(config.heightmapImage, heightGroup);
    // One or two bytes per height. A shorter file is refused below; bytes beyond this count are
    // not read.
    std::vector<uint8_t> bytes(rows.size() * config.rawBytesPerPixel);
    if (raw->read(bytes.data(), bytes.size()) != bytes.size())
      Refuse(fileName, key + " \"" + config.heightmapImage + "\" holds fewer than " + std::to_string(bytes.size()) +
                           " bytes");
    // Both forms end up in 0..1. Two-byte heights have the low byte first: the bytes 0 and 128
    // give 32768, and 32768 / 65535 is about 0.5.
    for (size_t i = 0; i < rows.size(); ++i)
      rows[i] = config.rawBytesPerPixel == 1 ? bytes[i] / 255.0f : (bytes[2 * i] | bytes[2 * i + 1] << 8) / 65535.0f;
  } else {
    Ogre::Image image;
    try {
      image.load(config.heightmapImage, heightGroup);
    } catch (const Ogre::Exception& error) {
      Refuse(fileName, key + " \"" + config.heightmapImage + "\" cannot be read: " + error.getDescription());
    }
    // Just the red channel is read below, which stands for the height only if the image is
    // greyscale.
    if (!Ogre::PixelUtil::isLuminance(image.getFormat()))
      Refuse(fileName, key + " \"" + config.heightmapImage + "\" is not a greyscale image");
    if (image.getWidth() != size || image.getHeight() != size)
      Refuse(fileName, key + " \"" + config.heightmapImage + "\" is " + std::to_string(image.getWidth()) + "x" +
                           std::to_string(image.getHeight()) + ", not PageSize " + std::to_string(size));
    for (unsigned y = 0; y < size; ++y)
      for (unsigned x = 0; x < size; ++x)
        rows[static_cast<size_t>(y) * size + x] = image.getColourAt(x, y, 0).r;
  }

  TerrainLook look;
  look.materialName = "StageTerrain/" + getName();
  look.worldTexture = config.worldTexture;
  look.detailTexture = config.detailTexture;
  look.detailTile = config.detailTile;
  // The material lives in the textures' group.
  look.group = Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
  if (!config.worldTexture.empty())
    look.group = TextureGroupOf(fileName, "WorldTexture", config.worldTexture);
  // The material finds its textures by name within its own single group, so two named textures in
  // different groups cannot both be used.
  if (!config.detailTexture.empty()) {
    std::string detailGroup = TextureGroupOf(fileName, "DetailTexture", config.detailTexture);
    if (config.worldTexture.empty())
      look.group = detailGroup;
    else if (detailGroup != look.group)
      Refuse(fileName, "DetailTexture \"" + config.detailTexture + "\" is not in the WorldTexture's resource group");
  }
  // The material has to be registered by now; it is looked up, not loaded from a file here.
  if (!config.customMaterial.empty()) {
    look.custom = Ogre::MaterialManager::getSingleton().getByName(
        config.customMaterial, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (!look.custom)
      Refuse(fileName, "CustomMaterialName \"" + config.customMaterial + "\" is not a material");
  }

  // Must precede MakeNormalMap: the old and new normal maps and materials share their names, so a
  // later removal could take the new ones.
  DestroyTerrain();
  // Heights by rows along z (row 0 at z = 0), in world units.
  std::vector<float> byZ(rows.size());
  // With flip and a size of 513, z = 0 takes image row 512 and z = 512 takes row 0. Multiplying by
  // maxHeight turns 0..1 into world units.
  for (unsigned z = 0; z < size; ++z) {
    unsigned imageRow = config.flip ? size - 1 - z : z;
    for (unsigned x = 0; x < size; ++x)
      byZ[static_cast<size_t>(z) * size + x] = rows[static_cast<size_t>(imageRow) * size + x] * config.maxHeight;
  }
  // The terrain's first row of heights is its far edge (-z from its centre).
  std::vector<float> heights(rows.size());
  // Reverses the order of the rows: with 513 rows, row 0 of byZ becomes row 512 of the terrain's
  // input. The normal map is built from byZ, not from this reversed copy.
  for (unsigned z = 0; z < size; ++z)
    std::copy_n(&byZ[static_cast<size_t>(z) * size], size, &heights[static_cast<size_t>(size - 1 - z) * size]);
  // The spacing from worldX serves both axes because the terrain is built square; the node
  // stretches z afterwards. Lighting is computed in the object space before that stretch, so the
  // normals match it. A worldX of 1024 with 513 points gives a spacing of 2.
  look.normals = MakeNormalMap(byZ, size, config.worldX / (size - 1), "StageTerrain/" + getName() + "/Normals", look.group);

  AcquireGlobals();
  Ogre::TerrainGlobalOptions& options = Ogre::TerrainGlobalOptions::getSingleton();
  // These options are shared by the whole process, so the values set here are not private to this
  // terrain.
  options.setMaxPixelError(config.maxPixelError);
  options.setCastsDynamicShadows(false);
  options.setUseVertexCompressionWhenAvailable(false);
  impl->generator.reset(OGRE_NEW Generator(look));
  options.setDefaultMaterialGenerator(impl->generator);

  Ogre::Terrain::ImportData data;
  data.terrainAlign = Ogre::Terrain::ALIGN_X_Z;
  data.terrainSize = static_cast<Ogre::uint16>(size);
  data.maxBatchSize = static_cast<Ogre::uint16>(config.tileSize);
  // The smallest batch may not exceed the largest: tiles of 65 give 17, tiles of 9 give 9.
  data.minBatchSize = static_cast<Ogre::uint16>(std::min(config.tileSize, 17u));
  data.worldSize = config.worldX;
  // The position is the terrain's centre, so half the width puts its corner at the node's origin.
  data.pos = Ogre::Vector3(config.worldX / 2, 0, config.worldX / 2);
  data.inputFloat = heights.data();
  // The buffer belongs to the local vector, so the component must not free it. The scale of 1 and
  // bias of 0 below fit heights that are already in world units.
  data.deleteInputData = false;
  data.inputScale = 1;
  data.inputBias = 0;

  // Reuses a node that the scene or an earlier build already made, because creating a second one
  // with this name would throw.
  impl->node = hasSceneNode("Terrain") ? getSceneNode("Terrain") : getRootSceneNode()->createChildSceneNode("Terrain");
  // The component builds square pages only, so the depth comes from this scale. With worldX 1000
  // and worldZ 500 the factor is 0.5, and z from 0 to 1000 becomes 0 to 500.
  impl->node->setScale(1, 1, config.worldZ / config.worldX);
  // Stored before prepare, so that DestroyTerrain in the handler below finds it and undoes the
  // globals, generator and textures as well.
  impl->terrain = OGRE_NEW Ogre::Terrain(this);
  try {
    if (!impl->terrain->prepare(data))
      Refuse(fileName, "the terrain component refused the heights");
    impl->terrain->load();
    impl->terrain->dirty();
    // True makes the update synchronous, so the derived data is complete before the terrain is
    // placed in the scene.
    impl->terrain->update(true);
  } catch (...) {
    DestroyTerrain();
    throw;
  }
  // Under the node "Terrain", so the scene's up axis turns it.
  Ogre::SceneNode* terrainRoot = impl->terrain->_getRootSceneNode();
  // A node can have one parent, and addChild throws while it still has another.
  if (terrainRoot->getParentSceneNode())
    terrainRoot->getParentSceneNode()->removeChild(terrainRoot);
  impl->node->addChild(terrainRoot);
  // The complement of a byte never equals that byte (50 gives 205), so the call below cannot take
  // the queue for already applied and return early.
  impl->appliedQueue = static_cast<Ogre::uint8>(~getWorldGeometryRenderQueue());
  ApplyRenderQueue();
}

// Undoes Build in reverse: the terrain goes first because it uses the material, then Forget
// removes the material and normal map, and last the shared options are released. Without a terrain
// it returns at once, which keeps the user count right on repeated calls. The node "Terrain" stays
// in the scene.
void TerrainSceneManager::DestroyTerrain()
{
  if (!impl->terrain)
    return;
  OGRE_DELETE impl->terrain;
  impl->terrain = nullptr;
  // The cast relies on Build being the one place that fills this pointer, always with a Generator.
  static_cast<Generator*>(impl->generator.get())->Forget();
  impl->generator.reset();
  ReleaseGlobals();
}

// Gives the terrain and every object under its root node the scene's world geometry queue. It
// returns early when there is no terrain or the queue is unchanged, so calling it for each scene
// graph update costs one comparison.
void TerrainSceneManager::ApplyRenderQueue()
{
  Ogre::uint8 queue = getWorldGeometryRenderQueue();
  if (!impl->terrain || queue == impl->appliedQueue)
    return;
  impl->terrain->setRenderQueueGroup(queue);
  // A list of nodes still to visit replaces recursion; the order of visits does not matter, as
  // each object gets the same queue.
  std::vector<Ogre::SceneNode*> pending{impl->terrain->_getRootSceneNode()};
  while (!pending.empty()) {
    Ogre::SceneNode* node = pending.back();
    pending.pop_back();
    for (Ogre::MovableObject* object : node->getAttachedObjects())
      object->setRenderQueueGroup(queue);
    // The children of a scene node are scene nodes themselves, which the cast depends on.
    for (Ogre::Node* child : node->getChildren())
      pending.push_back(static_cast<Ogre::SceneNode*>(child));
  }
  impl->appliedQueue = queue;
}

void TerrainSceneManager::_updateSceneGraph(Ogre::Camera* camera)
{
  // The world geometry's queue may change after the terrain is built.
  ApplyRenderQueue();
  Ogre::SceneManager::_updateSceneGraph(camera);
}

}  // namespace Stage
