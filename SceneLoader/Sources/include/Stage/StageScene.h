// One virtual-set scene loaded from a .scene file into OGRE, and what is needed to unload it.
#pragma once

#include <Stage/ProgressCalculator.h>
#include <Stage/SceneRecords.h>
#include <Stage/StageUtilities.h>
#include <Stage/Version.h>

#include <OgreRenderTargetListener.h>
#include <OgreResourceGroupManager.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Loads a scene description into an OGRE scene manager and keeps the bookkeeping needed to look
// things up, update render textures and unload. Load receives the engine objects, options and
// observer, and the private Load methods each read one kind of XML element. References by name to
// nodes are queued as look targets, track targets and render texture records, then resolved in the
// Finish steps. As a render target listener, the scene also stays involved after loading, whenever
// a render texture is drawn.
class TiXmlElement;

namespace Ogre {
class AnimationState;
class Camera;
class Entity;
class MovableObject;
class MovablePlane;
class RenderTarget;
class RenderWindow;
class SceneManager;
class SceneNode;
class StaticGeometry;
}

namespace Stage {

class StageModel;
class StageRenderWindowIterator;
class StageSceneCallback;

class StageScene : public Ogre::RenderTargetListener {
public:
  // Bits of the load options; a set bit turns the named part of a load off or on.
  enum LoadOptions : uint32_t {
    NO_ENVIRONMENT = 0x1,
    NO_SHADOWS = 0x2,
    NO_SKY = 0x4,
    NO_NODES = 0x8,
    NO_EXTERNALS = 0x10,
    NO_TERRAIN = 0x20,
    // The values 0x40, 0x80, 0x100 and 0x4000 have no name in this enumeration. Options combine
    // with bitwise or: NO_SHADOWS | NO_SKY gives 0x6.
    NO_QUERY_FLAG_ALIASES = 0x200,
    NO_VISIBILITY_FLAG_ALIASES = 0x400,
    NO_RESOURCE_LOCATIONS = 0x800,
    // This is not the bit of the same name in StageModel, which is 0x1. Here 0x1 means
    // NO_ENVIRONMENT, so load options have to be translated, not passed on, when a model instance
    // needs its flags.
    NO_ANIMATION_STATES = 0x1000,
    DISCARD_EXTERNALS = 0x2000,
    // Asks for something to be added, whereas the NO_ bits leave something out.
    SET_DEFAULT_LIGHTING = 0x8000
  };

  // The progress tree of one load: an unnamed root with the child "nodes".
  class LoadSceneProgressCalculator : public ProgressCalculator {
  public:
    LoadSceneProgressCalculator();
    ProgressCalculator* nodes;
  };

  // Keeps other loading listeners out while a scene loads.
  class ResourceLoadingListener : public Ogre::ResourceLoadingListener {
  public:
    // OGRE lets a listener supply the data here; a null stream makes it go on with its normal
    // search of the resource group.
    Ogre::DataStreamPtr resourceLoading(const Ogre::String& name, const Ogre::String& group, Ogre::Resource* resource) override;
    void resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource* resource,
                              Ogre::DataStreamPtr& dataStream) override;
    // OGRE asks this when a new resource has the name of an existing one. Returning false drops
    // the new one and keeps the existing one in use.
    bool resourceCollision(Ogre::Resource* resource, Ogre::ResourceManager* resourceManager) override;
  };

  StageScene();
  ~StageScene() override;

  // Copying is ruled out because the scene owns records through unique_ptr and holds raw pointers
  // into them; a copied renderTextureByTarget would still point at the records of the source
  // scene.
  StageScene(const StageScene&) = delete;
  StageScene& operator=(const StageScene&) = delete;

  // The two overloads differ only in the second parameter, and both take a pointer there. A bare
  // nullptr is therefore ambiguous and does not compile; cast it to the wanted pointer type.
  void Load(const std::string& fileName, Ogre::RenderWindow* renderWindow, uint32_t loadOptions, Ogre::SceneManager* sceneManager,
            Ogre::SceneNode* rootNode, StageSceneCallback* callback, const std::string& defaultResourceGroupName);
  void Load(const std::string& fileName, StageRenderWindowIterator* renderWindows, uint32_t loadOptions,
            Ogre::SceneManager* sceneManager, Ogre::SceneNode* rootNode, StageSceneCallback* callback,
            const std::string& defaultResourceGroupName);
  // Unloads what the last load created apart from the engine objects themselves.
  void Destroy();

  Ogre::SceneNode* GetSceneNode(const std::string& name) const;
  Ogre::Entity* GetEntity(const std::string& name) const;
  Ogre::Camera* GetCamera(const std::string& name) const;
  Ogre::AnimationState* GetAnimationState(const std::string& name) const;
  std::string GetNewObjectName(const TiXmlElement* element, Ogre::SceneNode* node) const;
  StageModel* GetModel(const std::string& fileName);
  void AddExtraData(const Types::ObjectExtraDataPtr& extraData);

  // The render-texture update (scheme, hidden and exclusive objects, cube-face cameras).
  void preRenderTargetUpdate(const Ogre::RenderTargetEvent& event) override;
  // OGRE calls this once the target has been drawn. The active material scheme is global to the
  // engine, so what was switched for one target must be put back here before another target is
  // drawn.
  void postRenderTargetUpdate(const Ogre::RenderTargetEvent& event) override;

  uint32_t GetLoadOptions() const { return loadOptions; }
  Ogre::SceneManager* GetSceneManager() const { return sceneManager; }
  Ogre::SceneNode* GetRootNode() const { return rootNode; }
  Ogre::SceneNode* GetSkyNode() const { return skyNode; }
  UpAxis GetUpAxis() const { return upAxis; }
  // Derived from upAxis at each call, so there is no stored vector to keep in step with the axis.
  const Ogre::Vector3& GetUpVector() const { return StageUtilities::GetUpVector(upAxis); }
  const std::string& GetDefaultResourceGroupName() const { return defaultResourceGroupName; }
  const std::string& GetBaseResourceLocation() const { return baseResourceLocation; }
  bool IsLoadedFromFileSystem() const { return loadedFromFileSystem; }
  const Types::ObjectExtraData& GetSceneUserData() const { return sceneUserData; }
  const Version& GetFormatVersion() const { return formatVersion; }
  const Version& GetMinOgreVersion() const { return minOgreVersion; }
  const Version& GetExporterVersion() const { return exporterVersion; }
  const std::string& GetAuthor() const { return author; }
  const std::string& GetApplication() const { return application; }
  float GetUnitsPerMeter() const { return unitsPerMeter; }
  const std::string& GetUnitType() const { return unitType; }
  const Types::ObjectExtraData& GetSkyBoxUserData() const { return skyBoxUserData; }
  const Types::ObjectExtraData& GetSkyDomeUserData() const { return skyDomeUserData; }
  const Types::ObjectExtraData& GetSkyPlaneUserData() const { return skyPlaneUserData; }
  // Getters that return a reference expose the live member, not a copy. Iterators and element
  // addresses taken from a vector go stale when a later load changes it.
  const std::vector<ExternalItem>& GetExternalItems() const { return externalItems; }
  const std::vector<ExternalUserData>& GetExternalUserData() const { return externalUserData; }
  const std::string& GetTerrainUserDataReference() const { return terrainUserDataReference; }
  const std::string& GetTerrainUserData() const { return terrainUserData; }
  const Ogre::ColourValue& GetBackgroundColour() const { return backgroundColour; }
  float GetNearClip() const { return nearClip; }
  float GetFarClip() const { return farClip; }
  Ogre::FogMode GetFogMode() const { return fogMode; }
  float GetFogExpDensity() const { return fogExpDensity; }
  float GetFogLinearStart() const { return fogLinearStart; }
  float GetFogLinearEnd() const { return fogLinearEnd; }
  const Ogre::ColourValue& GetFogColour() const { return fogColour; }
  const std::map<std::string, Ogre::MovableObject*>& GetLoadedObjects() const { return loadedObjects; }
  const std::map<std::string, Ogre::AnimationState*>& GetAnimationStates() const { return animationStates; }
  const std::map<std::string, Ogre::MovablePlane*>& GetMovablePlanes() const { return movablePlanes; }
  // The const covers the vector and its unique_ptr elements but not the records behind them, so a
  // caller can still modify a RenderTextureParameters through this getter.
  const std::vector<std::unique_ptr<RenderTextureParameters>>& GetRenderTextures() const { return renderTextures; }
  const std::vector<FlagAlias>& GetQueryFlagAliases() const { return queryFlagAliases; }
  const std::vector<FlagAlias>& GetVisibilityFlagAliases() const { return visibilityFlagAliases; }
  const std::set<ResourceLocation>& GetResourceLocations() const { return resourceLocations; }
  const std::map<Ogre::MovableObject*, Types::ObjectExtraDataPtr>& GetObjectExtraData() const { return objectExtraData; }
  const std::map<Ogre::SceneNode*, Types::ObjectExtraDataPtr>& GetNodeExtraData() const { return nodeExtraData; }

private:
  // A request to aim a node or camera, stored until it can be carried out. The target is kept by
  // name because the file may mention a node before the element that creates it.
  struct LookTarget {
    Ogre::SceneNode* node = nullptr;
    Ogre::Camera* camera = nullptr;
    std::string nodeName;
    Ogre::Node::TransformSpace relativeTo = Ogre::Node::TS_LOCAL;
    // Tells a position of (0, 0, 0) that was really given from the default value, which looks the
    // same.
    bool positionGiven = false;
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    // Negative Z is the direction an OGRE camera faces without rotation. An object modelled to
    // face another way needs its own axis here, or its wrong side turns to the target.
    Ogre::Vector3 localDirection = Ogre::Vector3::NEGATIVE_UNIT_Z;
  };

  // The tracking counterpart of LookTarget. It has no position to fall back on, so the target has
  // to be a named node, and offset shifts the aimed point away from that node.
  struct TrackTarget {
    Ogre::SceneNode* node = nullptr;
    Ogre::Camera* camera = nullptr;
    std::string nodeName;
    Ogre::Vector3 offset = Ogre::Vector3::ZERO;
    Ogre::Vector3 localDirection = Ogre::Vector3::NEGATIVE_UNIT_Z;
  };

  // Frame
  void LoadScene(const TiXmlElement* sceneElement);
  void SetDefaultLighting();
  // Has to come after the nodes are created, since the queued records name their targets and a
  // name can be resolved only once its node exists.
  void FinishLookAndTrackTargets();
  std::vector<Ogre::RenderWindow*> GetRenderWindows() const;

  // Resource locations
  bool LoadResourceLocations(const TiXmlElement* element);
  bool AddResourceLocation(const ResourceLocation& location);
  void RegisterResourceLocations();

  // Nodes, externals, flag aliases
  void LoadNodes(const TiXmlElement* element);
  void LoadExternals(const TiXmlElement* element);
  void LoadQueryFlagAliases(const TiXmlElement* element);
  void LoadVisibilityFlagAliases(const TiXmlElement* element);
  // Shared by the query and visibility readers. The caller chooses the list to fill, so the two
  // sets of aliases stay separate even where names coincide.
  void LoadFlagAliases(const TiXmlElement* element, const char* name, std::vector<FlagAlias>& aliases);
  void LoadNode(const TiXmlElement* element, Ogre::SceneNode* parent);
  void LoadLookTarget(Ogre::Camera* camera, const TiXmlElement* element, Ogre::SceneNode* node);
  void LoadTrackTarget(Ogre::Camera* camera, const TiXmlElement* element, Ogre::SceneNode* node);
  void LoadNodeAnimations(Ogre::SceneNode* node, const TiXmlElement* element);
  void LoadNodeAnimation(const TiXmlElement* element, Ogre::SceneNode* node);
  void LoadNodeKeyframe(Ogre::NodeAnimationTrack* track, const TiXmlElement* element);

  // Objects
  bool LoadObject(const TiXmlElement* element, const Types::ObjectOwner& owner);
  void LoadEntity(const Types::ObjectOwner& owner, const TiXmlElement* element);
  void LoadBoneAttachments(const TiXmlElement* element, Ogre::Entity* entity);
  void LoadBoneAttachment(const TiXmlElement* element, Ogre::Entity* entity);
  void LoadLight(const TiXmlElement* element, const Types::ObjectOwner& owner);
  void LoadLightRange(const TiXmlElement* element, Ogre::Light* light);
  void LoadLightAttenuation(const TiXmlElement* element, Ogre::Light* light);
  void LoadCamera(const TiXmlElement* element, const Types::ObjectOwner& owner);
  void LoadParticleSystem(const TiXmlElement* element, const Types::ObjectOwner& owner);
  void LoadBillboardSet(const TiXmlElement* element, const Types::ObjectOwner& owner);
  void LoadBillboard(const TiXmlElement* element, Ogre::BillboardSet* billboardSet);
  void LoadPlane(const Types::ObjectOwner& owner, const TiXmlElement* element);
  bool LoadSharedObjectChild(const TiXmlElement* child, Types::ObjectExtraData& extraData);
  // Takes the MovableObject base class, so lights, cameras, entities, particle systems and
  // billboard sets can share one closing step instead of each repeating the registration.
  void FinishObject(Ogre::MovableObject* object, const std::string& name, const Types::ObjectOwner& owner,
                    const Types::ObjectExtraDataPtr& extraData);

  // Environment
  void LoadEnvironment(const TiXmlElement* element);
  void LoadFog(const TiXmlElement* element);
  void LoadSkyBox(const TiXmlElement* element);
  void LoadSkyDome(const TiXmlElement* element);
  void LoadSkyPlane(const TiXmlElement* element);
  void FinishSkyNode(Ogre::SceneNode* node, const Ogre::Quaternion& orientation, const TiXmlElement* animations);
  void LoadShadows(const TiXmlElement* element);
  Ogre::ShadowCameraSetupPtr ParseShadowCameraSetup(const std::string& type, const Ogre::Plane& plane);

  // Terrain, external items and external user data
  void LoadTerrain(const TiXmlElement* element);
  void LoadExternalItem(const TiXmlElement* element, ExternalItem& item);
  void LoadExternalUserData(const TiXmlElement* element);
  void LoadExternalUserDataItem(ExternalUserData& record, const TiXmlElement* element);

  // Render textures
  void LoadRenderTextures(const TiXmlElement* element);
  void FinishRenderTextures();
  // Turns names held by the record into pointers, for example hiddenObjects into hiddenNodes, so
  // the named objects must exist before this runs.
  void ResolveRenderTextureObjects(RenderTextureParameters& parameters);
  void LoadRenderTextureObjectNames(const char* childName, const TiXmlElement* element, std::vector<std::string>& names);
  void LoadRenderTextureMaterials(const TiXmlElement* element, std::vector<RenderTextureMaterial>& materials);

  // Static and instanced geometry
  void LoadInstancedGeometry(const TiXmlElement* element);
  void LoadStaticGeometry(const TiXmlElement* element);
  void LoadInstancedGeometryElement(const TiXmlElement* element);
  void LoadStaticGeometryElement(const TiXmlElement* element);
  // Instanced geometry goes through Ogre::StaticGeometry as well, which is why both kinds can
  // share LoadGeometryElement and LoadGeometryEntity.
  void LoadInstancedGeometryEntity(Ogre::StaticGeometry* geometry, const TiXmlElement* element);
  void LoadStaticGeometryEntity(Ogre::StaticGeometry* geometry, const TiXmlElement* element);
  void LoadGeometryElement(const TiXmlElement* element, bool instanced);
  void LoadGeometryEntity(Ogre::StaticGeometry* geometry, const TiXmlElement* element, const char* entityName);

  uint32_t loadOptions = 0;
  // Borrowed from the caller of Load; it must not be used once that caller may have released the
  // iterator.
  StageRenderWindowIterator* renderWindows = nullptr;
  Ogre::SceneManager* sceneManager = nullptr;
  std::string sceneManagerName;
  Ogre::SceneNode* rootNode = nullptr;
  Ogre::SceneNode* skyNode = nullptr;
  StageSceneCallback* callback = nullptr;
  std::string defaultResourceGroupName;
  std::string baseResourceLocation;
  bool loadedFromFileSystem = false;
  Types::ObjectExtraData sceneUserData;
  Version formatVersion;
  Version minOgreVersion;
  Version exporterVersion;
  std::string author;
  std::string application;
  UpAxis upAxis = UP_AXIS_Y;
  // Zero until a value is assigned, so test it before dividing by it.
  float unitsPerMeter = 0;
  std::string unitType;
  Types::ObjectExtraData skyBoxUserData;
  Types::ObjectExtraData skyDomeUserData;
  Types::ObjectExtraData skyPlaneUserData;
  std::vector<ExternalItem> externalItems;
  std::vector<ExternalUserData> externalUserData;
  std::string terrainUserDataReference;
  std::string terrainUserData;
  Ogre::ColourValue backgroundColour = Ogre::ColourValue::Black;
  // OGRE cameras reject a near clip distance of zero or less, so this default must not be handed
  // to a camera as it is.
  float nearClip = 0;
  float farClip = 100000;
  Ogre::FogMode fogMode = Ogre::FOG_NONE;
  float fogExpDensity = 0.001f;
  // Start and end matter for linear fog only, while the exponential modes use the density. With
  // the defaults 0 and 1, fog is half strength at distance 0.5 and complete from distance 1 on.
  float fogLinearStart = 0;
  float fogLinearEnd = 1;
  Ogre::ColourValue fogColour = Ogre::ColourValue::White;
  Ogre::ShadowCameraSetupPtr shadowCameraSetup;
  std::map<std::string, Ogre::MovablePlane*> movablePlanes;
  // OGRE's plane-optimal camera setup keeps a pointer to its plane and makes no copy, so this
  // plane must outlive any such setup held in shadowCameraSetup.
  Ogre::MovablePlane* shadowOptimalPlane = nullptr;
  // One map serves all kinds of object, although OGRE keeps names apart by type. A light and an
  // entity with the same name would compete for one entry, and a typed lookup has to check the
  // kind before casting down.
  std::map<std::string, Ogre::MovableObject*> loadedObjects;
  LoadSceneProgressCalculator loadProgress;
  std::vector<LookTarget> lookTargets;
  std::vector<TrackTarget> trackTargets;
  std::map<std::string, Ogre::AnimationState*> animationStates;
  // Keyed by address: remove the entry when its object is destroyed, because a later object may be
  // allocated at the same address and would inherit the data.
  std::map<Ogre::MovableObject*, Types::ObjectExtraDataPtr> objectExtraData;
  std::map<Ogre::SceneNode*, Types::ObjectExtraDataPtr> nodeExtraData;
  // The map owns the models, so a raw pointer to one is good only until its entry is erased or the
  // scene is destroyed. Adding further models does not move it.
  std::map<std::string, std::unique_ptr<StageModel>> models;
  // Records before this index count as finished: with a value of 2 and five render textures,
  // records 2 to 4 are still waiting.
  size_t firstUnfinishedRenderTexture = 0;
  std::vector<std::unique_ptr<RenderTextureParameters>> renderTextures;
  // Points at records owned by renderTextures. Each record has its own allocation, so the pointers
  // survive growth of that vector, but entries here must go before their records do.
  std::map<Ogre::RenderTarget*, RenderTextureParameters*> renderTextureByTarget;
  std::vector<FlagAlias> queryFlagAliases;
  std::vector<FlagAlias> visibilityFlagAliases;
  // There is room for one saved scheme, so the updates before and after a target must come in
  // pairs and cannot be nested.
  std::string savedMaterialScheme;
  std::string objectNamePrefix;
  std::string nodeNamePrefix;
  std::string nodeAnimationNamePrefix;
  std::set<ResourceLocation> resourceLocations;
  // OGRE stores only a raw pointer to its loading listener, so this member must be unregistered
  // before the scene goes away.
  ResourceLoadingListener loadingListener;
};

}  // namespace Stage
