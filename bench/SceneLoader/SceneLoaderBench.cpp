// Loads a generated scene of 1,000 nodes, each with an entity, and reports the seconds per load.
#include <Stage/StageScene.h>

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreLogManager.h>
#include <OgreManualObject.h>
#include <OgreMesh.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>
#include <OgreRoot.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Keep this a multiple of ten: WriteScene makes kNodes / 10 groups of one parent and nine
// children, so 1000 gives 100 x 10 nodes. With 1005 the file would still hold 1000 nodes while the
// counter reported 1005.
const int kNodes = 1000;

struct Fixture {
  // The order matters: Root picks up a log manager that already exists, the buffer manager stands
  // in for the one a render system would bring, and initialising the materials creates BaseWhite,
  // which WriteMesh names.
  Fixture()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "mc-scene-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a temporary folder");
    dir = pattern;
    logs = new Ogre::LogManager();
    logs->createLog("scene-bench.log", true, false, true);
    root = new Ogre::Root("", "", "");
    buffers = new Ogre::DefaultHardwareBufferManager();
    Ogre::MaterialManager::getSingleton().initialise();
    WriteMesh();
    WriteScene();
  }

  ~Fixture()
  {
    // Root goes first, since its teardown still frees hardware buffers and writes to the log.
    delete root;
    delete buffers;
    delete logs;
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }

  void WriteMesh()
  {
    Ogre::ManualObject manual("bench-builder");
    manual.begin("BaseWhite", Ogre::RenderOperation::OT_TRIANGLE_LIST);
    // Bit 0 of i picks x and bit 1 picks y, giving (-1,-1), (1,-1), (-1,1), (1,1). The quad order
    // 0, 1, 3, 2 then walks the outline counter-clockwise, so the face points to +z like the
    // normals.
    for (int i = 0; i < 4; ++i) {
      manual.position((i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, 0);
      manual.normal(0, 0, 1);
    }
    manual.quad(0, 1, 3, 2);
    manual.end();
    Ogre::ResourceGroupManager::getSingleton().createResourceGroup("BenchBuilder");
    Ogre::MeshPtr mesh = manual.convertToMesh("bench-builder", "BenchBuilder");
    Ogre::MeshSerializer().exportMesh(mesh.get(), dir + "/tile.mesh");
    Ogre::MeshManager::getSingleton().remove(mesh);
  }

  void WriteScene()
  {
    std::ostringstream text;
    text << "<scene formatVersion=\"1.0\"><nodes>\n";
    for (int group = 0; group < kNodes / 10; ++group) {
      text << "<node name=\"g" << group << "\"><position x=\"" << group << "\" y=\"0\" z=\"0\"/>"
           << "<entity name=\"ge" << group << "\" meshFile=\"tile.mesh\"/>\n";
      for (int child = 0; child < 9; ++child) {
        text << "  <node name=\"n" << group << "_" << child << "\"><position x=\"0\" y=\"" << child
             << "\" z=\"0\"/><rotation qw=\"1\" qx=\"0\" qy=\"0\" qz=\"0\"/>"
             << "<entity name=\"e" << group << "_" << child << "\" meshFile=\"tile.mesh\"/></node>\n";
      }
      text << "</node>\n";
    }
    text << "</nodes></scene>\n";
    std::ofstream(dir + "/bench.scene") << text.str();
  }

  std::string dir;
  Ogre::LogManager* logs = nullptr;
  Ogre::Root* root = nullptr;
  Ogre::DefaultHardwareBufferManager* buffers = nullptr;
};

void BM_LoadThousandNodeScene(benchmark::State& state)
{
  // Static, because the library may call this function several times with different iteration
  // counts; the engine is set up once, before the timed loop.
  static Fixture fixture;
  int run = 0;
  for (auto _ : state) {
    std::string group = "Bench" + std::to_string(run++);
    Ogre::ResourceGroupManager::getSingleton().createResourceGroup(group);
    Ogre::SceneManager* manager = nullptr;
    {
      Stage::StageScene scene;
      scene.Load(fixture.dir + "/bench.scene", static_cast<Ogre::RenderWindow*>(nullptr), 0, nullptr, nullptr, nullptr, group);
      // The manager outlives the scene object, so its pointer is kept for removal after the block.
      // The scene's destructor still counts towards the time.
      manager = scene.GetSceneManager();
      benchmark::DoNotOptimize(scene.GetLoadedObjects().size());
    }
    state.PauseTiming();
    // Untimed cleanup. Dropping the group removes its resources, so the next load starts without
    // them, and frees its name for a later call, where run restarts at 0.
    fixture.root->destroySceneManager(manager);
    Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup(group);
    state.ResumeTiming();
  }
  state.counters["nodes"] = kNodes;
}

}  // namespace

BENCHMARK(BM_LoadThousandNodeScene)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
