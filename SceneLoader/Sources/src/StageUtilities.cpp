/*
 * Turns the text and attributes of scene XML into numbers, Ogre values and enum members, and
 * offers helpers for nodes, entities and file paths. Attribute readers pass through one filter
 * that treats an empty attribute like a missing one, then parse the text or return the caller's
 * default. Parsers built on the shared table lookup throw on an unknown word, while those for fog,
 * object visibility and scene manager type return a neutral value. List readers size their vector
 * from an element count before filling it. Nothing is remembered between calls except constant
 * tables.
 */
#include <Stage/StageUtilities.h>

#include <OgreDataStream.h>
#include <OgreEntity.h>
#include <OgreException.h>
#include <OgreMatrix3.h>
#include <OgreRenderable.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <filesystem>
#include <locale>
#include <map>
#include <sstream>

namespace Stage {
namespace StageUtilities {

namespace {

// Works on its own copy, so the caller's text keeps its letter case for error messages. The cast
// matters because std::tolower is undefined for negative char values, which non-ASCII bytes can
// have.
std::string Lower(std::string text)
{
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text)
{
  size_t begin = text.find_first_not_of(" \t\r\n");
  // Text that is empty or all blanks has no first character to keep, and npos must not reach the
  // length calculation below.
  if (begin == std::string::npos)
    return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// Being marked as not returning lets callers use a looked-up value straight after the check
// without a dummy return.
[[noreturn]] void ThrowInvalid(const std::string& message, const std::string& text, const char* function)
{
  OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, message + text, std::string("StageUtilities::") + function);
}

// Reads a leading decimal number; the text need not end after it.
template <typename T>
T ParseLeading(const std::string& text)
{
  std::istringstream stream(text);
  // The classic locale keeps the point as decimal separator whatever locale the program has set;
  // under some locales "1.5" would otherwise be read as 1.
  stream.imbue(std::locale::classic());
  stream.unsetf(std::ios::basefield);
  // Decimal is fixed, so "010" is ten rather than an octal eight, and "0x10" stops at the x and
  // gives 0.
  stream.setf(std::ios::dec, std::ios::basefield);
  T value{};
  stream >> value;
  // Failure covers both text without a number and a number too large for T; both give zero.
  // Trailing text is no failure, so "12px" gives 12.
  if (stream.fail())
    return T{};
  return value;
}

// Folds three cases into null: no element, no such attribute, and an empty value. The readers
// below can then choose their default with a single test.
const char* Attribute(const TiXmlElement* element, const char* name)
{
  const char* value = element ? element->Attribute(name) : nullptr;
  return (value && *value) ? value : nullptr;
}

}  // namespace

// Reads into a wider type first so that a value outside int can be clamped: "3000000000" gives
// 2147483647.
int ParseInt(const std::string& text)
{
  long long value = ParseLeading<long long>(text);
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The text is trimmed so that the sign test sees the first real character.
unsigned ParseUInt(const std::string& text)
{
  std::string trimmed = Trim(text);
  // Stream extraction accepts a minus sign for unsigned types and wraps the value, so "-5" would
  // become a huge number. It gives 0 here.
  if (!trimmed.empty() && trimmed[0] == '-')
    return 0;
  unsigned long long value = ParseLeading<unsigned long long>(trimmed);
  // Values above the 32-bit range stop at the top: "5000000000" gives 4294967295.
  return static_cast<unsigned>(std::min<unsigned long long>(value, UINT_MAX));
}

float ParseReal(const std::string& text)
{
  return ParseLeading<float>(text);
}

std::string GetStringAttribute(const TiXmlElement* element, const char* name, const std::string& defaultValue)
{
  const char* value = Attribute(element, name);
  return value ? std::string(value) : defaultValue;
}

// The default stands in for a missing or empty attribute, not for unreadable text: "abc" gives 0
// even when the default is 1. The integer readers behave the same way.
float GetRealAttribute(const TiXmlElement* element, const char* name, float defaultValue)
{
  const char* value = Attribute(element, name);
  return value ? ParseReal(value) : defaultValue;
}

int GetIntAttribute(const TiXmlElement* element, const char* name, int defaultValue)
{
  const char* value = Attribute(element, name);
  return value ? ParseInt(value) : defaultValue;
}

unsigned GetUIntAttribute(const TiXmlElement* element, const char* name, unsigned defaultValue)
{
  const char* value = Attribute(element, name);
  return value ? ParseUInt(value) : defaultValue;
}

unsigned GetBillboardPoolSizeAttribute(const TiXmlElement* element, unsigned defaultValue)
{
  unsigned size = GetUIntAttribute(element, "poolSize", defaultValue);
  // The limit also applies to the caller's default. A larger size throws instead of being cut
  // down, so a scene can't ask for an excessive allocation; a negative one has already become 0 in
  // ParseUInt.
  if (size > kMaxBillboardPoolSize) {
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "Billboard pool size " + std::to_string(size) + " is too large",
                "StageUtilities::GetBillboardPoolSizeAttribute");
  }
  return size;
}

bool GetBoolAttribute(const TiXmlElement* element, const char* name, bool defaultValue)
{
  const char* value = Attribute(element, name);
  return value ? ParseBool(value) : defaultValue;
}

Ogre::PixelFormat GetPixelFormatAttribute(const TiXmlElement* element, Ogre::PixelFormat defaultValue)
{
  const char* value = Attribute(element, "pixelFormat");
  return value ? ParsePixelFormat(value) : defaultValue;
}

Ogre::TextureType GetTextureTypeAttribute(const TiXmlElement* element, Ogre::TextureType defaultValue)
{
  const char* value = Attribute(element, "textureType");
  return value ? ParseTextureType(value) : defaultValue;
}

// A missing attribute and an unknown word both end as OV_NONE, which SetNodeVisibility takes as
// leave the node alone.
int GetObjectVisibilityAttribute(const TiXmlElement* element)
{
  const char* value = Attribute(element, "visibility");
  return value ? ParseObjectVisibility(value) : Types::OV_NONE;
}

// Three results are needed, since an absent attribute must stay distinct from an explicit false.
int GetVisibleAttribute(const TiXmlElement* element)
{
  const char* value = Attribute(element, "visible");
  if (!value)
    return Types::VS_LEAVE;
  return ParseBool(value) ? Types::VS_VISIBLE : Types::VS_HIDDEN;
}

// Returns the first text node and ignores any later ones. In <note>a<b/>c</note> the result is
// "a". A null element or one without text gives an empty string.
std::string GetElementText(const TiXmlElement* element)
{
  if (!element)
    return std::string();
  for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
    if (const TiXmlText* text = child->ToText())
      return text->ValueStr();
  }
  return std::string();
}

// Words outside the false list count as true, so "yes", "1" and "on" need no table. Empty text is
// false, though the attribute readers replace it with their default before it gets here.
bool ParseBool(const std::string& text)
{
  if (text.empty() || Lower(text) == "false" || text == "no" || text == "0")
    return false;
  return true;
}

Ogre::Vector3 LoadXYZ(const TiXmlElement* element)
{
  return Ogre::Vector3(GetRealAttribute(element, "x"), GetRealAttribute(element, "y"), GetRealAttribute(element, "z"));
}

// Alpha falls back to 1, so a colour given as r, g and b alone is opaque.
Ogre::ColourValue LoadColour(const TiXmlElement* element)
{
  return Ogre::ColourValue(GetRealAttribute(element, "r"), GetRealAttribute(element, "g"), GetRealAttribute(element, "b"),
                           GetRealAttribute(element, "a", 1));
}

// The fields are filled directly, so d is taken as written for Ogre's equation normal · p + d = 0.
// Ogre's constructor from a normal and a constant would negate it. The normal is not scaled to
// unit length.
Ogre::Plane LoadPlane(const TiXmlElement* element)
{
  Ogre::Plane plane;
  plane.normal = LoadXYZ(element);
  plane.d = GetRealAttribute(element, "d");
  return plane;
}

// Reads a plane from prefixed attributes on the element itself, unlike LoadPlane. Defaults apply
// per component, so giving planeD alone moves the default plane without turning it.
Ogre::Plane LoadPlaneAttributes(const TiXmlElement* element, float defaultX, float defaultY, float defaultZ, float defaultD)
{
  Ogre::Plane plane;
  plane.normal.x = GetRealAttribute(element, "planeX", defaultX);
  plane.normal.y = GetRealAttribute(element, "planeY", defaultY);
  plane.normal.z = GetRealAttribute(element, "planeZ", defaultZ);
  plane.d = GetRealAttribute(element, "planeD", defaultD);
  return plane;
}

// Accepts a quaternion, an axis with an angle, or three Euler angles, in that order of preference.
// A form is recognised by its first attribute, qx, axisX or angleX, so that one has to be present
// even when its value is 0. With none of them the rotation is the identity.
Ogre::Quaternion LoadRotation(const TiXmlElement* element)
{
  if (Attribute(element, "qx")) {
    return Ogre::Quaternion(GetRealAttribute(element, "qw"), GetRealAttribute(element, "qx"), GetRealAttribute(element, "qy"),
                            GetRealAttribute(element, "qz"));
  }
  if (Attribute(element, "axisX")) {
    Ogre::Vector3 axis(GetRealAttribute(element, "axisX"), GetRealAttribute(element, "axisY"), GetRealAttribute(element, "axisZ"));
    Ogre::Quaternion rotation;
    // Angles are in radians here and in the Euler form. Ogre expects an axis of unit length and
    // doesn't normalise it.
    rotation.FromAngleAxis(Ogre::Radian(GetRealAttribute(element, "angle")), axis);
    return rotation;
  }
  if (Attribute(element, "angleX")) {
    Ogre::Radian x(GetRealAttribute(element, "angleX"));
    Ogre::Radian y(GetRealAttribute(element, "angleY"));
    Ogre::Radian z(GetRealAttribute(element, "angleZ"));
    std::string order = Lower(GetStringAttribute(element, "order"));
    // Each builder takes the angles in the order of the axes it names.
    Ogre::Matrix3 matrix;
    // Two letters settle the order, since the third axis is the one left over: "zxy" and "zx" both
    // pick ZXY. A missing or one-letter order means XYZ, and a first letter other than x or y
    // takes the z branch.
    if (order.size() < 2)
      matrix.FromEulerAnglesXYZ(x, y, z);
    else if (order[0] == 'x')
      order[1] == 'y' ? matrix.FromEulerAnglesXYZ(x, y, z) : matrix.FromEulerAnglesXZY(x, z, y);
    else if (order[0] == 'y')
      order[1] == 'x' ? matrix.FromEulerAnglesYXZ(y, x, z) : matrix.FromEulerAnglesYZX(y, z, x);
    else
      order[1] == 'x' ? matrix.FromEulerAnglesZXY(z, x, y) : matrix.FromEulerAnglesZYX(z, y, x);
    return Ogre::Quaternion(matrix);
  }
  return Ogre::Quaternion::IDENTITY;
}

Ogre::FloatRect LoadFloatRectangle(const TiXmlElement* element)
{
  return Ogre::FloatRect(GetRealAttribute(element, "left"), GetRealAttribute(element, "top"), GetRealAttribute(element, "right"),
                         GetRealAttribute(element, "bottom"));
}

// A missing usage means static write-only, while an unknown word throws. The shadow copy defaults
// to on, which allows a write-only buffer to be read back from system memory.
void LoadBufferUsage(const TiXmlElement* element, Ogre::HardwareBuffer::Usage& usage, bool& shadowed)
{
  std::string text = GetStringAttribute(element, "usage");
  usage = text.empty() ? Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY : ParseHardwareBufferUsage(text);
  shadowed = GetBoolAttribute(element, "useShadow", true);
}

Types::BoundingVolume LoadBoundingVolume(const TiXmlElement* element)
{
  Types::BoundingVolume volume;
  std::string type = GetStringAttribute(element, "type");
  // The type is required in practice: a missing attribute reaches the lookup as text that matches
  // no entry, and that throws.
  volume.type = ParseBoundingVolumeType(type);
  volume.radius = GetRealAttribute(element, "radius");
  // The height shares storage with the box size, so a size child read later overwrites it.
  volume.size.x = GetRealAttribute(element, "height");
  int faceCount = GetIntAttribute(element, "faceCount");
  // The test keeps a negative count from turning into an enormous size in the cast.
  if (faceCount > 0)
    volume.faces.resize(static_cast<size_t>(faceCount));
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (child->ValueStr() == "size") {
      volume.size = LoadXYZ(child);
    } else if (child->ValueStr() == "faces") {
      size_t faceIndex = 0;
      // The declared faceCount bounds what is read. With faceCount 2 and three face elements the
      // third is ignored, and without faceCount no faces are read at all.
      for (const TiXmlElement* face = child->FirstChildElement(); face && faceIndex < volume.faces.size();
           face = face->NextSiblingElement(), ++faceIndex) {
        size_t vertexIndex = 0;
        // Faces are triangles, so vertices after the third are ignored; the inner array has no
        // room for more.
        for (const TiXmlElement* vertex = face->FirstChildElement(); vertex && vertexIndex < 3;
             vertex = vertex->NextSiblingElement(), ++vertexIndex)
          volume.faces[faceIndex][vertexIndex] = LoadXYZ(vertex);
      }
    }
  }
  return volume;
}

void LoadClipping(const TiXmlElement* element, float& nearClip, float& farClip)
{
  nearClip = GetRealAttribute(element, "near", 1);
  farClip = GetRealAttribute(element, "far", 100000);
}

std::string LoadUserDataReference(const TiXmlElement* element)
{
  return GetStringAttribute(element, "id");
}

void LoadCustomParameters(const TiXmlElement* element, Types::CustomParameters& parameters)
{
  parameters.resize(static_cast<size_t>(CountElements(element, "customParameter")));
  size_t index = 0;
  for (const TiXmlElement* child = element->FirstChildElement("customParameter"); child && index < parameters.size();
       child = child->NextSiblingElement("customParameter"), ++index) {
    parameters[index].id = GetIntAttribute(child, "id");
    parameters[index].value = Ogre::Vector4(GetRealAttribute(child, "x"), GetRealAttribute(child, "y"),
                                            GetRealAttribute(child, "z"), GetRealAttribute(child, "w"));
  }
  // Parameters nested deeper were counted but are not read; no empty entry is applied.
  parameters.resize(index);
}

// Fills a list whose position is the subentity index, for CreateEntity to apply. If an index
// occurs twice, the later element wins.
void LoadSubentities(const TiXmlElement* element, std::vector<std::string>& materials)
{
  // A mesh has at most 65535 subentities; the list grows to the highest index named within that.
  const int maxIndex = 65535;
  // The count is a starting size, not a limit. Two elements with indices 0 and 4 start the list at
  // 2 and grow it to 5, leaving 1 to 3 empty.
  materials.resize(static_cast<size_t>(CountElements(element, "subentity")));
  for (const TiXmlElement* child = element->FirstChildElement("subentity"); child; child = child->NextSiblingElement("subentity")) {
    int index = GetIntAttribute(child, "index");
    // An index out of range is skipped before the casts, so a negative one can't become a huge
    // position and a stray large one can't force a huge list. The highest index accepted is 65534.
    if (index < 0 || index >= maxIndex)
      continue;
    if (static_cast<size_t>(index) >= materials.size())
      materials.resize(static_cast<size_t>(index) + 1);
    materials[static_cast<size_t>(index)] = GetStringAttribute(child, "materialName");
  }
}

// Counts direct children, which is exactly what the loops walk, so no empty tracks or notes
// remain. Document order is kept; notes are not sorted by time.
void LoadNoteTracks(const TiXmlElement* element, Types::NoteTracks& noteTracks)
{
  noteTracks.resize(static_cast<size_t>(CountChildElements(element, "noteTrack")));
  size_t trackIndex = 0;
  for (const TiXmlElement* child = element->FirstChildElement("noteTrack"); child && trackIndex < noteTracks.size();
       child = child->NextSiblingElement("noteTrack"), ++trackIndex) {
    Types::NoteTrack& track = noteTracks[trackIndex];
    track.name = GetStringAttribute(child, "name");
    track.notes.resize(static_cast<size_t>(CountChildElements(child, "note")));
    size_t noteIndex = 0;
    for (const TiXmlElement* note = child->FirstChildElement("note"); note && noteIndex < track.notes.size();
         note = note->NextSiblingElement("note"), ++noteIndex) {
      track.notes[noteIndex].time = GetRealAttribute(note, "time");
      track.notes[noteIndex].text = GetElementText(note);
    }
  }
}

// Unlike the table parsers below, this reports an unknown word by returning false with a mask of
// 0, so the caller can decide what to do. The mask values are separate bits.
bool ParseSceneManagerType(const std::string& text, uint16_t& typeMask)
{
  static const std::map<std::string, uint16_t> names = {
      {"generic", 1}, {"exteriorclose", 2}, {"exteriorfar", 4}, {"exteriorrealfar", 8}, {"interior", 16}};
  auto found = names.find(Lower(text));
  typeMask = found == names.end() ? 0 : found->second;
  return found != names.end();
}

namespace {

// The text is lowercased before the search, so table keys must be written in lower case or they
// can't be found. The error message quotes the text as it was given.
template <typename T>
T Lookup(const std::map<std::string, T>& names, const std::string& text, const char* message, const char* function)
{
  auto found = names.find(Lower(text));
  if (found == names.end())
    ThrowInvalid(message, text, function);
  return found->second;
}

}  // namespace

Ogre::Light::LightTypes ParseLightType(const std::string& text)
{
  // The table is built on the first call and then shared. Initialisation of a local static is
  // thread-safe in C++, and the table isn't changed afterwards. The other parsers keep theirs the
  // same way.
  static const std::map<std::string, Ogre::Light::LightTypes> names = {
      {"point", Ogre::Light::LT_POINT}, {"directional", Ogre::Light::LT_DIRECTIONAL}, {"spot", Ogre::Light::LT_SPOTLIGHT}};
  return Lookup(names, text, "Invalid light type specified: ", "ParseLightType");
}

Ogre::ProjectionType ParseProjectionType(const std::string& text)
{
  static const std::map<std::string, Ogre::ProjectionType> names = {{"perspective", Ogre::PT_PERSPECTIVE},
                                                                    {"orthographic", Ogre::PT_ORTHOGRAPHIC}};
  return Lookup(names, text, "Invalid projection type specified: ", "ParseProjectionType");
}

Ogre::BillboardType ParseBillboardType(const std::string& text)
{
  static const std::map<std::string, Ogre::BillboardType> names = {
      {"point", Ogre::BBT_POINT},
      {"orientedcommon", Ogre::BBT_ORIENTED_COMMON},
      {"orientedself", Ogre::BBT_ORIENTED_SELF},
      {"perpendicularcommon", Ogre::BBT_PERPENDICULAR_COMMON},
      {"perpendicularself", Ogre::BBT_PERPENDICULAR_SELF}};
  return Lookup(names, text, "Invalid billboard type specified: ", "ParseBillboardType");
}

Ogre::BillboardOrigin ParseBillboardOrigin(const std::string& text)
{
  static const std::map<std::string, Ogre::BillboardOrigin> names = {
      {"topleft", Ogre::BBO_TOP_LEFT},         {"topcenter", Ogre::BBO_TOP_CENTER},
      {"topright", Ogre::BBO_TOP_RIGHT},       {"centerleft", Ogre::BBO_CENTER_LEFT},
      {"center", Ogre::BBO_CENTER},            {"centerright", Ogre::BBO_CENTER_RIGHT},
      {"bottomleft", Ogre::BBO_BOTTOM_LEFT},   {"bottomcenter", Ogre::BBO_BOTTOM_CENTER},
      {"bottomright", Ogre::BBO_BOTTOM_RIGHT}};
  return Lookup(names, text, "Invalid billboard origin specified: ", "ParseBillboardOrigin");
}

Ogre::BillboardRotationType ParseBillboardRotationType(const std::string& text)
{
  static const std::map<std::string, Ogre::BillboardRotationType> names = {{"vertex", Ogre::BBR_VERTEX},
                                                                           {"texcoord", Ogre::BBR_TEXCOORD}};
  return Lookup(names, text, "Invalid billboard rotation type specified: ", "ParseBillboardRotationType");
}

// Unknown words mean no fog instead of an error, unlike the parsers that go through Lookup.
Ogre::FogMode ParseFogMode(const std::string& text)
{
  std::string word = Lower(text);
  if (word == "exp")
    return Ogre::FOG_EXP;
  if (word == "exp2")
    return Ogre::FOG_EXP2;
  if (word == "linear")
    return Ogre::FOG_LINEAR;
  return Ogre::FOG_NONE;
}

Ogre::HardwareBuffer::Usage ParseHardwareBufferUsage(const std::string& text)
{
  static const std::map<std::string, Ogre::HardwareBuffer::Usage> names = {
      {"static", Ogre::HardwareBuffer::HBU_STATIC},
      {"dynamic", Ogre::HardwareBuffer::HBU_DYNAMIC},
      {"writeonly", Ogre::HardwareBuffer::HBU_WRITE_ONLY},
      {"staticwriteonly", Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY},
      {"dynamicwriteonly", Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY}};
  return Lookup(names, text, "Invalid hardware buffer usage specified: ", "ParseHardwareBufferUsage");
}

Ogre::Node::TransformSpace ParseTransformSpace(const std::string& text)
{
  static const std::map<std::string, Ogre::Node::TransformSpace> names = {
      {"local", Ogre::Node::TS_LOCAL}, {"parent", Ogre::Node::TS_PARENT}, {"world", Ogre::Node::TS_WORLD}};
  return Lookup(names, text, "Invalid transform space specified: ", "ParseTransformSpace");
}

Types::BoundingVolumeType ParseBoundingVolumeType(const std::string& text)
{
  static const std::map<std::string, Types::BoundingVolumeType> names = {{"sphere", Types::BV_SPHERE},
                                                                         {"box", Types::BV_BOX},
                                                                         {"cylinder", Types::BV_CYLINDER},
                                                                         {"capsule", Types::BV_CAPSULE},
                                                                         {"mesh", Types::BV_MESH}};
  return Lookup(names, text, "Invalid bounding volume type specified: ", "ParseBoundingVolumeType");
}

Ogre::ShadowTechnique ParseShadowTechnique(const std::string& text)
{
  static const std::map<std::string, Ogre::ShadowTechnique> names = {
      {"none", Ogre::SHADOWTYPE_NONE},
      {"stencilmodulative", Ogre::SHADOWTYPE_STENCIL_MODULATIVE},
      {"stenciladditive", Ogre::SHADOWTYPE_STENCIL_ADDITIVE},
      {"texturemodulative", Ogre::SHADOWTYPE_TEXTURE_MODULATIVE},
      {"textureadditive", Ogre::SHADOWTYPE_TEXTURE_ADDITIVE},
      {"texturemodulativeintegrated", Ogre::SHADOWTYPE_TEXTURE_MODULATIVE_INTEGRATED},
      {"textureadditiveintegrated", Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED}};
  return Lookup(names, text, "Invalid shadow technique specified: ", "ParseShadowTechnique");
}

UpAxis ParseUpAxis(const std::string& text)
{
  static const std::map<std::string, UpAxis> names = {{"y", UP_AXIS_Y}, {"z", UP_AXIS_Z}};
  return Lookup(names, text, "Invalid up axis specified: ", "ParseUpAxis");
}

Ogre::Animation::InterpolationMode ParseAnimationInterpolationMode(const std::string& text)
{
  static const std::map<std::string, Ogre::Animation::InterpolationMode> names = {{"linear", Ogre::Animation::IM_LINEAR},
                                                                                  {"spline", Ogre::Animation::IM_SPLINE}};
  return Lookup(names, text, "Invalid animation interpolation mode specified: ", "ParseAnimationInterpolationMode");
}

Ogre::Animation::RotationInterpolationMode ParseAnimationRotationInterpolationMode(const std::string& text)
{
  static const std::map<std::string, Ogre::Animation::RotationInterpolationMode> names = {
      {"linear", Ogre::Animation::RIM_LINEAR}, {"spherical", Ogre::Animation::RIM_SPHERICAL}};
  return Lookup(names, text, "Invalid animation rotation interpolation mode specified: ",
                "ParseAnimationRotationInterpolationMode");
}

// An unknown word gives OV_NONE rather than an exception, so the object keeps its present
// visibility.
int ParseObjectVisibility(const std::string& text)
{
  static const std::map<std::string, int> names = {
      {"visible", Types::OV_VISIBLE}, {"hidden", Types::OV_HIDDEN}, {"treevisible", Types::OV_TREE_VISIBLE}, {"treehidden", Types::OV_TREE_HIDDEN}};
  auto found = names.find(Lower(text));
  return found == names.end() ? Types::OV_NONE : found->second;
}

// Accepts a plain number, a queue name, or a name with an offset such as "main+3", which gives 50
// + 3 = 53. Numbers may go up to 255, whereas the named forms stop at 105, the value of "max".
uint8_t ParseRenderQueue(const std::string& text)
{
  static const std::map<std::string, unsigned> names = {
      {"background", 0}, {"skiesearly", 5},      {"queue1", 10}, {"queue2", 20},     {"worldgeometry1", 25}, {"queue3", 30},
      {"queue4", 40},    {"main", 50},           {"queue6", 60}, {"queue7", 70},     {"worldgeometry2", 75}, {"queue8", 80},
      {"queue9", 90},    {"skieslate", 95},      {"overlay", 100}, {"max", 105}};
  // This test must stay ahead of the digit test, because IsDigits is true for empty text.
  if (text.empty())
    return 50;
  if (IsDigits(text)) {
    unsigned long long value = ParseLeading<unsigned long long>(text);
    // Capping comes before the narrowing cast: "300" gives 255, where a bare cast to eight bits
    // would give 44.
    return static_cast<uint8_t>(std::min<unsigned long long>(value, 255));
  }
  std::string name = text;
  unsigned long long offset = 0;
  size_t plus = text.find('+');
  if (plus != std::string::npos) {
    name = text.substr(0, plus);
    // Blanks around the plus sign are allowed, and a negative offset counts as 0. The wide type
    // keeps the later sum from wrapping even with the largest offset ParseUInt can return.
    offset = ParseUInt(Trim(text.substr(plus + 1)));
  }
  auto found = names.find(Lower(Trim(name)));
  if (found == names.end())
    ThrowInvalid("Invalid render queue specified: ", text, "ParseRenderQueue");
  // "skieslate+20" adds up to 115 and is held at 105.
  return static_cast<uint8_t>(std::min<unsigned long long>(found->second + offset, 105));
}

Ogre::PixelFormat ParsePixelFormat(const std::string& text)
{
  // A4L4 has no 8-bit form in this engine; the 16-bit luminance-alpha format holds the same channels.
  static const std::map<std::string, Ogre::PixelFormat> names = {
      {"L8", Ogre::PF_L8},
      {"L16", Ogre::PF_L16},
      {"A8", Ogre::PF_A8},
      {"A4L4", Ogre::PF_BYTE_LA},
      {"BYTE_LA", Ogre::PF_BYTE_LA},
      {"R5G6B5", Ogre::PF_R5G6B5},
      {"B5G6R5", Ogre::PF_B5G6R5},
      {"R3G3B2", Ogre::PF_R3G3B2},
      {"A4R4G4B4", Ogre::PF_A4R4G4B4},
      {"A1R5G5B5", Ogre::PF_A1R5G5B5},
      {"R8G8B8", Ogre::PF_R8G8B8},
      {"B8G8R8", Ogre::PF_B8G8R8},
      {"A8R8G8B8", Ogre::PF_A8R8G8B8},
      {"A8B8G8R8", Ogre::PF_A8B8G8R8},
      {"B8G8R8A8", Ogre::PF_B8G8R8A8},
      {"R8G8B8A8", Ogre::PF_R8G8B8A8},
      {"X8R8G8B8", Ogre::PF_X8R8G8B8},
      {"X8B8G8R8", Ogre::PF_X8B8G8R8},
      {"A2R10G10B10", Ogre::PF_A2R10G10B10},
      {"A2B10G10R10", Ogre::PF_A2B10G10R10},
      {"FLOAT16_R", Ogre::PF_FLOAT16_R},
      {"FLOAT16_RGB", Ogre::PF_FLOAT16_RGB},
      {"FLOAT16_RGBA", Ogre::PF_FLOAT16_RGBA},
      {"FLOAT32_R", Ogre::PF_FLOAT32_R},
      {"FLOAT32_RGB", Ogre::PF_FLOAT32_RGB},
      {"FLOAT32_RGBA", Ogre::PF_FLOAT32_RGBA},
      {"FLOAT16_GR", Ogre::PF_FLOAT16_GR},
      {"FLOAT32_GR", Ogre::PF_FLOAT32_GR},
      {"DEPTH", Ogre::PF_DEPTH16},
      {"SHORT_RGBA", Ogre::PF_SHORT_RGBA},
      {"SHORT_GR", Ogre::PF_SHORT_GR},
      {"SHORT_RGB", Ogre::PF_SHORT_RGB}};
  // The search uses the text as it stands, so format names are case-sensitive: "L8" is found but
  // "l8" throws. That is why Lookup, which lowercases, isn't used here.
  auto found = names.find(text);
  if (found == names.end())
    ThrowInvalid("Invalid pixel format specified: ", text, "ParsePixelFormat");
  return found->second;
}

Ogre::TextureType ParseTextureType(const std::string& text)
{
  static const std::map<std::string, Ogre::TextureType> names = {
      {"1d", Ogre::TEX_TYPE_1D}, {"2d", Ogre::TEX_TYPE_2D}, {"3d", Ogre::TEX_TYPE_3D}, {"cubic", Ogre::TEX_TYPE_CUBE_MAP}};
  return Lookup(names, text, "Invalid texture type specified: ", "ParseTextureType");
}

// Finds the file through Ogre's resource groups, reads all of it, then parses it. It either leaves
// a parsed document or throws, with different error codes for a file that can't be opened and for
// XML that can't be parsed.
void LoadXmlDocument(const std::string& fileName, TiXmlDocument& document, const std::string& resourceGroupName)
{
  Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
  Ogre::DataStreamPtr stream;
  try {
    // The named group is preferred and the other groups are a fallback. Its existence is tested
    // first because Ogre throws when asked about a resource in an unknown group.
    if (groups.resourceGroupExists(resourceGroupName) && groups.resourceExists(resourceGroupName, fileName))
      stream = groups.openResource(fileName, resourceGroupName, nullptr, false);
    else if (groups.resourceExistsInAnyGroup(fileName))
      stream = groups.openResource(fileName, groups.findGroupContainingResource(fileName), nullptr, false);
  } catch (const Ogre::Exception&) {
    // A failure while opening is handled like a file that wasn't found, so callers see one kind of
    // error for both.
    stream.reset();
  }
  if (!stream)
    OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Could not open XML file: " + fileName, "StageUtilities::LoadXmlDocument");
  // The whole text is copied out before the stream is closed, so parsing no longer depends on the
  // resource system.
  std::string text = stream->getAsString();
  stream->close();
  stream.reset();
  document.Parse(text.c_str());
  if (document.Error())
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALID_STATE, "There was an error with the XML file: " + fileName,
                "StageUtilities::LoadXmlDocument");
}

// Counts matches at any depth, including the element itself. The total can therefore exceed the
// number of direct children, and callers that loop over children use it as an upper bound.
int CountElements(const TiXmlElement* element, const char* name)
{
  if (!element)
    return 0;
  int count = element->ValueStr() == name ? 1 : 0;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
    count += CountElements(child, name);
  return count;
}

// Counts direct children with this name and nothing deeper, so the result equals the number of
// steps in a loop over the same children.
int CountChildElements(const TiXmlElement* element, const char* name)
{
  int count = 0;
  if (element) {
    for (const TiXmlElement* child = element->FirstChildElement(name); child; child = child->NextSiblingElement(name))
      ++count;
  }
  return count;
}

// Empty text passes, since there is no character to fail the test; callers that need a number must
// rule it out first. Signs, blanks and points don't pass.
bool IsDigits(const std::string& text)
{
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives the largest power of two not above n: for 100 the loop doubles up to 64 and stops because
// 64 is more than 50.
unsigned FloorPowerOfTwo(unsigned n)
{
  // A power of two has a single bit set, so n & (n - 1) clears it to zero. Zero is returned as it
  // is, as no power of two lies below it.
  if (n == 0 || (n & (n - 1)) == 0)
    return n;
  unsigned power = 1;
  // Comparing with n / 2 instead of doubling first avoids overflow. For 4294967295 the loop ends
  // at 2147483648, the highest bit.
  while (power <= n / 2)
    power <<= 1;
  return power;
}

// Returns references to local statics, which stay valid after the call. The Z-up value is a
// 90-degree turn about X, which carries the Y axis onto Z; it matches the vector from GetUpVector.
const Ogre::Quaternion& GetUpAxisRotation(UpAxis upAxis)
{
  static const Ogre::Quaternion yUp = Ogre::Quaternion::IDENTITY;
  static const Ogre::Quaternion zUp(0.707107f, 0.707107f, 0, 0);
  return upAxis == UP_AXIS_Z ? zUp : yUp;
}

const Ogre::Vector3& GetUpVector(UpAxis upAxis)
{
  return upAxis == UP_AXIS_Z ? Ogre::Vector3::UNIT_Z : Ogre::Vector3::UNIT_Y;
}

// The second argument of setVisible decides whether child nodes follow, which is the difference
// between the plain and the tree values. Other values, OV_NONE among them, leave the node
// untouched.
void SetNodeVisibility(int visibility, Ogre::SceneNode* node)
{
  switch (visibility) {
  case Types::OV_VISIBLE: node->setVisible(true, false); break;
  case Types::OV_HIDDEN: node->setVisible(false, false); break;
  case Types::OV_TREE_VISIBLE: node->setVisible(true, true); break;
  case Types::OV_TREE_HIDDEN: node->setVisible(false, true); break;
  default: break;
  }
}

void SetCustomParameters(Ogre::Renderable* renderable, const Types::CustomParameters& parameters)
{
  for (const Types::CustomParameter& parameter : parameters)
    renderable->setCustomParameter(static_cast<size_t>(parameter.id), parameter.value);
}

// An entity is drawn through its subentities, and custom parameters belong to the renderable, so
// the whole set is given to each one.
void SetCustomParameters(Ogre::Entity* entity, const Types::CustomParameters& parameters)
{
  for (size_t i = 0; i < entity->getNumSubEntities(); ++i)
    SetCustomParameters(entity->getSubEntity(i), parameters);
}

// Makes the identity the node's initial state without moving the node. Ogre applies animation
// relative to the initial state, so key frames then act as full transforms in the parent's space
// instead of being added to the node's placement.
void SetIdentityInitialState(Ogre::Node* node)
{
  Ogre::Vector3 position = node->getPosition();
  Ogre::Quaternion orientation = node->getOrientation();
  Ogre::Vector3 scale = node->getScale();
  node->setPosition(Ogre::Vector3::ZERO);
  node->setOrientation(Ogre::Quaternion::IDENTITY);
  node->setScale(Ogre::Vector3::UNIT_SCALE);
  // setInitialState records the transform the node has at this moment, so it must come after the
  // reset above and before the saved values are put back.
  node->setInitialState();
  node->setPosition(position);
  node->setOrientation(orientation);
  node->setScale(scale);
}

// Material names are matched to subentities by position. The shorter of the two lists sets the
// limit, so surplus names are ignored, and an empty name keeps the material the mesh came with.
Ogre::Entity* CreateEntity(Ogre::SceneManager* sceneManager, const std::string& entityName, const std::string& meshFile,
                           const std::vector<std::string>& subentityMaterials)
{
  Ogre::Entity* entity = sceneManager->createEntity(entityName, meshFile);
  size_t count = std::min(entity->getNumSubEntities(), subentityMaterials.size());
  for (size_t i = 0; i < count; ++i) {
    if (!subentityMaterials[i].empty())
      entity->getSubEntity(i)->setMaterialName(subentityMaterials[i]);
  }
  return entity;
}

namespace {

bool IsSlash(char c)
{
  return c == '/' || c == '\\';
}

}  // namespace

// Covers a leading slash, a drive letter such as "C:" and a double-slash network path. A single
// leading backslash doesn't count as absolute. The rules are the same on all platforms, so a drive
// path is recognised outside Windows too.
bool IsAbsolutePath(const std::string& path)
{
  if (!path.empty() && path[0] == '/')
    return true;
  if (path.size() < 2)
    return false;
  return path[1] == ':' || (IsSlash(path[0]) && IsSlash(path[1]));
}

// Gives an absolute path with forward slashes and with "." and ".." parts resolved. Relative input
// is completed from the current working directory, so the result can change with it. Empty input
// stays empty.
std::string MakeFullPath(const std::string& path)
{
  std::string text = path;
  // Backslashes are converted before the path is built, because outside Windows they are ordinary
  // characters in a file name and wouldn't split it.
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.empty())
    return text;
  std::error_code error;
  // The overload with an error code doesn't report system failures by exception; the converted
  // text is then returned without being made absolute.
  std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(text), error);
  if (error)
    return text;
  // Normalising works on the text alone: "a/../b" becomes "b" whether or not a exists, and
  // symbolic links aren't followed.
  return full.lexically_normal().generic_string();
}

// An absolute path, or any path when there is no base directory, is returned exactly as given,
// without normalising. Just the joined form goes through MakeFullPath.
std::string JoinPath(const std::string& path, const std::string& baseDirectory)
{
  if (IsAbsolutePath(path))
    return path;
  if (baseDirectory.empty())
    return path;
  std::string joined = baseDirectory;
  // Reading the last character is valid because an empty base has already returned above.
  if (!IsSlash(joined.back()))
    joined += '/';
  // Leading slashes are dropped so that the join has a single separator: base "media" and path
  // "\a\b.png" give "media/a\b.png", which MakeFullPath then completes. A path that is empty or a
  // lone backslash leads to the base directory itself.
  size_t start = path.find_first_not_of("/\\");
  joined += start == std::string::npos ? std::string() : path.substr(start);
  return MakeFullPath(joined);
}

}  // namespace StageUtilities
}  // namespace Stage
