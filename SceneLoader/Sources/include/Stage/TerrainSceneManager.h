// The scene manager of the exterior scene types: OGRE's generic manager whose world geometry is a terrain
// configuration file (key=value lines naming a heightmap, its page and tile sizes, world extent, height and
// textures), built with OGRE's terrain component and lit by the scene's lights.
#pragma once

#include <OgreSceneManager.h>

#include <memory>
#include <string>

namespace Ogre {
class Terrain;
}

namespace Stage {

// What a terrain configuration file says. Sizes are in vertices, extents in world units.
struct TerrainConfig {
  std::string heightmapImage;   // Heightmap.image: the image, or the raw file when rawSize is set
  unsigned rawSize = 0;         // Heightmap.raw.size: side of a raw heightmap (0: an image)
  unsigned rawBytesPerPixel = 1;// Heightmap.raw.bpp: 1 or 2 (little-endian)
  bool flip = false;            // Heightmap.flip: the heightmap's rows upside down
  unsigned pageSize = 0;        // PageSize: heightmap side, 2^n+1
  unsigned tileSize = 17;       // TileSize: largest batch side, 2^n+1, at most the page size
  float worldX = 0;             // PageWorldX (default PageSize-1)
  float worldZ = 0;             // PageWorldZ (default PageSize-1)
  float maxHeight = 1;          // MaxHeight: the height of a full-scale heightmap value
  float maxPixelError = 3;      // MaxPixelError
  std::string worldTexture;     // WorldTexture: stretched once over the page
  std::string detailTexture;    // DetailTexture: repeated DetailTile times over the page
  unsigned detailTile = 1;      // DetailTile
  std::string customMaterial;   // CustomMaterialName: used instead of the built-in material
};

// Reads a configuration file's text; throws Ogre::Exception naming the file and the key of a bad value.
TerrainConfig ReadTerrainConfig(const std::string& text, const std::string& fileName);

class TerrainSceneManager : public Ogre::SceneManager {
public:
  static const char* const kTypeName;

  explicit TerrainSceneManager(const Ogre::String& instanceName);
  ~TerrainSceneManager() override;

  const Ogre::String& getTypeName() const override;
  void clearScene() override;
  // Opens the file as a resource of any group and builds the terrain under the scene node "Terrain".
  void setWorldGeometry(const Ogre::String& fileName) override;
  void setWorldGeometry(Ogre::DataStreamPtr& stream, const Ogre::String& typeName) override;
  void _updateSceneGraph(Ogre::Camera* camera) override;

  Ogre::Terrain* GetTerrain() const;

  // Registers the factory with the current root once; every exterior scene type creates this manager.
  static void Register();

private:
  void Build(const TerrainConfig& config, const std::string& fileName);
  void DestroyTerrain();
  void ApplyRenderQueue();

  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace Stage
