// A keyed 1280x720 composite with one, two and three chroma-key sources: the render cycle (picture
// upload, six key passes per source, the set into "RttTex", one read-back) against the 70 ms period, and
// frames per second beside ffmpeg's chromakey and overlay filters on the same pictures, in one run.
// Run under Xvfb with LIBGL_ALWAYS_SOFTWARE=1.
#include <Rendering/ChromaKeyVideoStream.h>

#include <Com/Com.h>
#include <MediaRuntime/CDirect3DProvider.h>

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreLogManager.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times a chroma-key composite drawn through Ogre and the same kind of composite made by ffmpeg,
// for one to three sources. main() sets up a hidden OpenGL window and a test clip, then for each
// source count calls MeasureCycle() and FfmpegFramesPerSecond() and prints one row. In
// MeasureCycle() the pictures come from StillPicker, pass through a CChromaKeyVideoStream for each
// source onto the material of a quad, and are rendered into a texture that is read back to memory.
// All source counts share one Ogre root, so each call must remove the named resources it created.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kCycles = 40;

// Hands out one picture (a red square on green) again and again.
class StillPicker : public IDirect3DVideoPicker {
 public:
  StillPicker() : m_picture(size_t(kWidth) * kHeight) {
    // The strict comparisons make x 481 to 799 and y 161 to 559 red, nearly the same box as in
    // ffmpeg's clip.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        m_picture[size_t(y) * kWidth + x] =
            (x > 480 && x < 800 && y > 160 && y < 560) ? 0xFFFF0000u : 0xFF00FF00u;
  }
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constant because the picker lives on MeasureCycle()'s stack; releasing it never
  // deletes it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The block comes from CoTaskMemAlloc and passes to the caller, who has to free it. The frame
  // time of 400000 is in units of 100 ns, so 40 ms or 25 frames a second.
  STDMETHODIMP GetFormat(VIDEOINFOHEADER** format) override {
    *format = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    std::memset(*format, 0, sizeof(VIDEOINFOHEADER));
    (*format)->AvgTimePerFrame = 400000;
    (*format)->bmiHeader.biWidth = kWidth;
    (*format)->bmiHeader.biHeight = kHeight;
    return S_OK;
  }
  STDMETHODIMP GetFrame(IDirect3DSurface9* surface, REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, 0))) return E_FAIL;
    // Copies row by row because the surface's pitch may be larger than the 5120 bytes of a picture
    // row.
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch, &m_picture[size_t(y) * kWidth],
                  kWidth * 4);
    surface->UnlockRect();
    *start = *stop = -1;
    return S_OK;
  }
  STDMETHODIMP_(D3DPOOL) GetSurfacePool() override { return D3DPOOL_SYSTEMMEM; }
  STDMETHODIMP SetSurfacePool(D3DPOOL) override { return S_OK; }
  STDMETHODIMP HasFrame() override { return S_OK; }
  STDMETHODIMP SetNotifyWindow(HWND, UINT, LONG) override { return S_OK; }
  STDMETHODIMP SetAvgTimePerFrame(REFERENCE_TIME) override { return S_OK; }
  STDMETHODIMP GetAvgTimePerFrame(REFERENCE_TIME* time) override {
    *time = 400000;
    return S_OK;
  }
  STDMETHODIMP SetFlag(LONG) override { return S_OK; }
  STDMETHODIMP GetFlag(LONG* flag) override {
    *flag = 0;
    return S_OK;
  }

 private:
  std::vector<uint32_t> m_picture;
};

void AddQuad(Ogre::SceneManager* scene, const std::string& name, const std::string& material, float x, float z,
             float width) {
  Ogre::ManualObject* quad = scene->createManualObject(name);
  quad->begin(material, Ogre::RenderOperation::OT_TRIANGLE_LIST);
  // The height follows the picture's 16:9 shape: a width of 1280 / 3, about 426.7, gives a height
  // of 240. Both values are halved because the corners are placed around the centre.
  const float w = width / 2, h = width * kHeight / kWidth / 2;
  // The Backdrop material has neither texture nor lighting, so these vertex colours are what makes
  // it blue.
  quad->position(x - w, h, z), quad->textureCoord(0, 0), quad->colour(Ogre::ColourValue::Blue);
  quad->position(x + w, h, z), quad->textureCoord(1, 0), quad->colour(Ogre::ColourValue::Blue);
  quad->position(x + w, -h, z), quad->textureCoord(1, 1), quad->colour(Ogre::ColourValue::Blue);
  quad->position(x - w, -h, z), quad->textureCoord(0, 1), quad->colour(Ogre::ColourValue::Blue);
  // Both triangles run anticlockwise as seen from the camera on the positive z side; the opposite
  // order would be removed by Ogre's default culling.
  quad->triangle(0, 2, 1);
  quad->triangle(0, 3, 2);
  quad->end();
  scene->getRootSceneNode()->createChildSceneNode(name)->attachObject(quad);
}

// Mean milliseconds of the parts of a cycle, and the process's CPU milliseconds per cycle (all threads,
// llvmpipe's included: less sensitive to a busy machine than the wall-clock times).
struct Phases {
  double key = 0, scene = 0, readBack = 0, cpu = 0;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Milliseconds per render cycle with n keyed sources (the median), and the mean of its parts.
double MeasureCycle(Ogre::Root* root, int sources, Phases* phases) {
  Ogre::SceneManager* scene = root->createSceneManager();
  Ogre::MaterialManager::getSingleton().create("Backdrop", "General")->getTechnique(0)->getPass(0)->setLightingEnabled(false);
  AddQuad(scene, "BackdropQuad", "Backdrop", 0, -10, kWidth);
  CDirect3DProvider provider(nullptr);
  StillPicker picker;
  // Declared after the provider and the picker, which the streams hold pointers to, so that the
  // streams would also be destroyed first.
  std::vector<std::unique_ptr<CChromaKeyVideoStream>> streams;
  for (int i = 0; i < sources; ++i) {
    const std::string material = "Talent" + std::to_string(i);
    Ogre::MaterialPtr talent = Ogre::MaterialManager::getSingleton().create(material, "General");
    talent->getTechnique(0)->getPass(0)->setLightingEnabled(false);
    talent->getTechnique(0)->getPass(0)->createTextureUnitState();
    // Centres the row of quads: three sources sit at about -426.7, 0 and 426.7, two at -213.3 and
    // 213.3. Each source lies one unit nearer the camera than the one before, and all are in front
    // of the backdrop at -10.
    AddQuad(scene, material + "Quad", material, (i - (sources - 1) / 2.0f) * kWidth / 3.0f, float(i), kWidth / 3.0f);
  }
  Ogre::Camera* camera = scene->createCamera("Cam");
  camera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
  // One world unit equals one pixel of the target, so the backdrop of width kWidth fills the
  // picture exactly.
  camera->setOrthoWindow(kWidth, kHeight);
  camera->setNearClipDistance(1);
  scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, 100))->attachObject(camera);
  for (int i = 0; i < sources; ++i) {
    streams.emplace_back(new CChromaKeyVideoStream(&provider, ("Stream" + std::to_string(i)).c_str(),
                                                   ("Talent" + std::to_string(i)).c_str()));
    streams.back()->SetPicker(&picker);
    if (streams.back()->AttachToScene() != S_OK) std::fprintf(stderr, "source %d not attached\n", i);
  }
  Ogre::TexturePtr rtt = Ogre::TextureManager::getSingleton().createManual(
      "RttTex", "General", Ogre::TEX_TYPE_2D, kWidth, kHeight, 0, Ogre::PF_A8R8G8B8, Ogre::TU_RENDERTARGET);
  rtt->getBuffer()->getRenderTarget()->addViewport(camera)->setOverlaysEnabled(false);
  // Keeps Ogre from drawing the target by itself, so that it is drawn only by the timed update()
  // call below.
  rtt->getBuffer()->getRenderTarget()->setAutoUpdated(false);
  std::vector<uint8_t> readBack(size_t(kWidth) * kHeight * 4);
  std::vector<double> times;
  double cpuStart = 0;
  for (int cycle = 0; cycle < kCycles + 3; ++cycle) {
    // The first three cycles warm up caches and shaders and are left out of the CPU time as well
    // as the wall-clock times.
    if (cycle == 3) cpuStart = CpuSeconds();
    // Queueing the pictures happens before the clock starts, so it is absent from the cycle time,
    // but its CPU time is still counted in phases->cpu.
    for (auto& stream : streams) stream->FillQueue();
    const auto begin = std::chrono::steady_clock::now();
    for (auto& stream : streams) stream->UpdateTexture();
    const auto keyed = std::chrono::steady_clock::now();
    rtt->getBuffer()->getRenderTarget()->update();
    const auto rendered = std::chrono::steady_clock::now();
    // Reading back has to wait for drawing that OpenGL still has queued, so this part can include
    // rendering work as well as the copy.
    rtt->getBuffer()->blitToMemory(Ogre::PixelBox(kWidth, kHeight, 1, Ogre::PF_A8R8G8B8, readBack.data()));
    const auto end = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(end - begin).count();
    if (cycle >= 3) {
      times.push_back(ms);
      // Dividing every share by kCycles as it is added leaves the mean in the field, with no final
      // division.
      phases->key += std::chrono::duration<double, std::milli>(keyed - begin).count() / kCycles;
      phases->scene += std::chrono::duration<double, std::milli>(rendered - keyed).count() / kCycles;
      phases->readBack += std::chrono::duration<double, std::milli>(end - rendered).count() / kCycles;
    }
  }
  phases->cpu = (CpuSeconds() - cpuStart) * 1000 / kCycles;
  // The streams go first, while the materials and the scene they were attached to still exist. The
  // removals after that are needed because the next call creates the same names again, and Ogre
  // throws on a duplicate.
  streams.clear();
  Ogre::TextureManager::getSingleton().remove(rtt);
  Ogre::MaterialManager::getSingleton().remove("Backdrop", "General");
  for (int i = 0; i < sources; ++i) Ogre::MaterialManager::getSingleton().remove("Talent" + std::to_string(i), "General");
  root->destroySceneManager(scene);
  std::sort(times.begin(), times.end());
  // With 40 sorted times this picks index 20, the upper of the two middle values. A few slow
  // cycles barely move it, unlike a mean.
  return times[times.size() / 2];
}

// ffmpeg's frames per second keying n copies of the same pictures over a blue backdrop.
double FfmpegFramesPerSecond(const std::string& folder, int sources) {
  const std::string clip = folder + "/talent.mkv";
  std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=blue:s=1280x720:d=4:r=25";
  std::string graph;
  std::string last = "[0:v]";
  // Input 0 is the blue backdrop, so the clip for source i is input i + 1. The clip is opened once
  // for every source, which makes ffmpeg decode it that many times.
  for (int i = 0; i < sources; ++i) {
    command += " -i '" + clip + "'";
    graph += "[" + std::to_string(i + 1) + ":v]chromakey=0x00FF00:0.1:0.0[k" + std::to_string(i) + "];";
  }
  // Chains the overlays, each drawing on the result of the one before. For two sources this part
  // reads [0:v][k0]overlay=0:0[o0];[o0][k1]overlay=100:0[out]; with the final semicolon still to
  // be removed.
  for (int i = 0; i < sources; ++i) {
    const std::string out = i + 1 == sources ? "[out]" : "[o" + std::to_string(i) + "]";
    graph += last + "[k" + std::to_string(i) + "]overlay=" + std::to_string(i * 100) + ":0" + out + ";";
    last = out;
  }
  graph.pop_back();
  command += " -filter_complex '" + graph + "' -map '[out]' -f null -";
  const auto begin = std::chrono::steady_clock::now();
  // A failed run returns 0, which main() prints as a ratio of 0 instead of dividing by it.
  if (std::system(command.c_str()) != 0) return 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // The inputs last 4 seconds at 25 frames a second, hence 100 frames. The time covers the whole
  // ffmpeg process, including its start and the decoding of the clip.
  return 100 / seconds;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "KeyingBench needs an X display (Xvfb with LIBGL_ALWAYS_SOFTWARE=1)\n");
    return 1;
  }
  // Must come before any other Xlib call in the process.
  XInitThreads();
  const char* plugins = std::getenv("MC_OGRE_PLUGIN_DIR");
  // Created before the Root, which would otherwise make a log manager of its own. The last
  // argument of createLog suppresses the file, so no log is written to disk.
  auto* logs = new Ogre::LogManager();
  logs->createLog("keying-bench.log", true, false, true);
  auto* root = new Ogre::Root("", "", "");
  // The environment variable overrides the plugin folder compiled in; an empty value counts as
  // unset.
  root->loadPlugin(std::string(plugins && *plugins ? plugins : MC_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
  root->setRenderSystem(root->getRenderSystemByName("OpenGL Rendering Subsystem"));
  root->initialise(false);
  Ogre::NameValuePairList params;
  params["hidden"] = "true";
  params["vsync"] = "false";
  // The hidden window is there for its OpenGL context, without which no textures can be created.
  root->createRenderWindow("KeyingBench", 8, 8, false, &params);

  char folderTemplate[] = "/tmp/keying-bench-XXXXXX";
  const std::string folder = mkdtemp(folderTemplate);
  // Draws a red box of 320x400 on the key colour, matching StillPicker's picture. FFV1 is
  // lossless, so compression adds no noise to the green.
  const std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                           "color=c=0x00FF00:s=1280x720:d=4:r=25,drawbox=x=480:y=160:w=320:h=400:c=red:t=fill "
                           "-c:v ffv1 '" + folder + "/talent.mkv'";
  if (std::system(make.c_str()) != 0) std::fprintf(stderr, "ffmpeg could not make the clip\n");

  std::printf("sources  cycle ms  of 70 ms period  our fps  ffmpeg fps  ratio (ours/ffmpeg)  "
              "upload+key ms  scene ms  read-back ms  CPU ms/cycle\n");
  for (int sources = 1; sources <= 3; ++sources) {
    Phases phases;
    const double ms = MeasureCycle(root, sources, &phases);
    const double ours = 1000.0 / ms;
    const double theirs = FfmpegFramesPerSecond(folder, sources);
    // A cycle of 35 ms would print as 0.50 of the period and about 28.6 frames a second.
    std::printf("%7d  %8.1f  %15.2f  %7.1f  %10.1f  %19.2f  %13.1f  %8.1f  %12.1f  %12.1f\n", sources, ms, ms / 70.0,
                ours, theirs, theirs > 0 ? ours / theirs : 0.0, phases.key, phases.scene, phases.readBack, phases.cpu);
  }
  std::filesystem::remove_all(folder);
  // The root still logs while it shuts down, so the log manager has to be deleted after it.
  delete root;
  delete logs;
  return 0;
}
