// The renderer's project file, and the scene objects and lights it restores.
#include <Rendering/Rendering.h>

#include <Capturing/CBaseFileWritterGraph.h>
#include <Capturing/CPlaybackGraph.h>
#include <Rendering/Animation.h>
#include <Rendering/ChromaKeyVideoStream.h>
#include <Rendering/OverlayVideoStream.h>
#include <Rendering/ProjectLoadingCallback.h>
#include <Rendering/VideoTextureStream.h>
#include <Stage/StageScene.h>

#include <Win32/PathApi.h>

#include <OgreEntity.h>
#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>
#include <OgreLight.h>
#include <OgreSceneManager.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "ElementHelpers.h"
#include "LockGuard.h"

namespace {

// Times are counted in ten-millionths of a second, so 2.5 seconds is 25000000 units. Dividing this
// constant by a frame time gives the frame rate.
const LONGLONG kUnitsPerSecond = 10000000;
// The position of a word is the output type's number, in the order that the choice of graph class
// uses, with 0 for Avi. The words are stored in project files, so a new type goes at the end and
// the existing ones keep their place and spelling.
const LPCWSTR kOutputWords[] = {L"Avi", L"Images", L"Mov", L"Wmv", L"Mp4", L"Mpeg2",
                                L"Flv", L"Mkv",    L"Mts", L"Avchd", L"Vc1hd"};

// A folder of that name does not count as a file, and neither does a path whose attributes cannot
// be read.
bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A missing child and an empty one both give an empty string. The BSTR is copied and freed here,
// so callers have nothing to release.
std::wstring ChildText(IXMLDOMNode* node, LPCWSTR name) {
  BSTR text = nullptr;
  std::wstring result;
  if (XmlGetChildText(&text, node, name) && text) result = text;
  if (text) SysFreeString(text);
  return result;
}

// The trailing slash is kept so that a relative path can be appended directly: "a/b/c.xml" gives
// "a/b/". A bare file name gives an empty folder, which leaves the appended path as it is.
std::wstring FolderOf(const std::wstring& file) {
  const size_t slash = file.find_last_of(L"/\\");
  return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash + 1);
}

const wchar_t kUnplayable[] =
    L"Specified file could not been played : \"%ls\" Verify that file exists, and all codecs, which are required for "
    L"it playback, installed\n";

// A missing or unknown type falls back to the plain stream, so a source is never refused for its
// type word. The caller owns the new stream until the renderer accepts it.
CVideoTextureStream* NewStream(LPCWSTR type, IDirect3DProvider* provider) {
  if (type && rendering::SameTextIgnoringCase(type, L"chromakey")) return new CChromaKeyVideoStream(provider, "", "");
  if (type && rendering::SameTextIgnoringCase(type, L"overlay")) return new COverlayVideoStream(provider, "", "");
  return new CVideoTextureStream(provider, "", "");
}

// An element as it was read: its name, attributes and children (text nodes keep their text only).
struct XmlCopy {
  bool text = false;
  std::wstring name;  // the text of a text node
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  std::vector<XmlCopy> children;
};

// Takes over the BSTR: the text is copied and the original freed, so the caller must not use or
// free it afterwards. Null becomes an empty string.
std::wstring Taken(BSTR text) {
  std::wstring value = text ? text : L"";
  if (text) SysFreeString(text);
  return value;
}

// Copies the element recursively into plain strings, so the result holds no reference to the
// document and can outlive it. Child nodes other than elements and text, such as comments, are
// dropped.
XmlCopy CopyOf(IXMLDOMNode* node) {
  XmlCopy copy;
  BSTR text = nullptr;
  node->get_nodeName(&text);
  copy.name = Taken(text);
  IXMLDOMNamedNodeMap* attributes = nullptr;
  LONG count = 0;
  if (SUCCEEDED(node->get_attributes(&attributes)) && attributes) {
    attributes->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
      IXMLDOMNode* attribute = nullptr;
      // A node that cannot be fetched is skipped and the rest of the copy goes on.
      if (FAILED(attributes->get_item(i, &attribute)) || !attribute) continue;
      BSTR name = nullptr, value = nullptr;
      attribute->get_nodeName(&name);
      attribute->get_text(&value);
      copy.attributes.emplace_back(Taken(name), Taken(value));
      attribute->Release();
    }
    attributes->Release();
  }
  IXMLDOMNodeList* children = nullptr;
  if (SUCCEEDED(node->get_childNodes(&children)) && children) {
    children->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
      IXMLDOMNode* child = nullptr;
      if (FAILED(children->get_item(i, &child)) || !child) continue;
      DOMNodeType type = NODE_INVALID;
      child->get_nodeType(&type);
      if (type == NODE_ELEMENT) {
        copy.children.push_back(CopyOf(child));
      } else if (type == NODE_TEXT) {
        // Text is stored as a child in its place among the elements, so that writing back keeps
        // the order of mixed content.
        XmlCopy part;
        part.text = true;
        child->get_text(&text);
        part.name = Taken(text);
        copy.children.push_back(part);
      }
      child->Release();
    }
    children->Release();
  }
  return copy;
}

// The reverse of CopyOf: rebuilds the nodes in the given document, which may be a different one
// from the document they were read from.
void WriteCopy(const XmlCopy& copy, IXMLDOMDocument* document, IXMLDOMNode* parent) {
  BSTR text = SysAllocString(copy.name.c_str());
  if (copy.text) {
    IXMLDOMText* node = nullptr;
    if (SUCCEEDED(document->createTextNode(text, &node)) && node) {
      parent->appendChild(node, nullptr);
      // The parent holds its own reference once the node is appended, so the one from creation is
      // given back.
      node->Release();
    }
    SysFreeString(text);
    return;
  }
  IXMLDOMElement* element = nullptr;
  const HRESULT made = document->createElement(text, &element);
  SysFreeString(text);
  if (FAILED(made) || !element) return;
  for (const auto& attribute : copy.attributes) SetStringAttribute(document, element, attribute.first.c_str(), attribute.second.c_str());
  // The children are built under the new element before it is attached to its parent. If the
  // element cannot be created, its whole branch is left out.
  for (const XmlCopy& child : copy.children) WriteCopy(child, document, element);
  parent->appendChild(element, nullptr);
  element->Release();
}

LONGLONG SecondsToUnits(double seconds) {
  // Negative ones are unset, and so is one beyond any time.
  LONGLONG units = -1;
  // The sign bit is tested because a comparison with zero would miss a negative zero. The unset -1
  // unit is -0.0000001 seconds, which "%f" writes as "-0.000000"; that reads back as -0.0 and
  // returns -1 here. A positive 0.0 stays a real time of 0.
  if (!std::signbit(seconds) && !rendering::UnitsOfSeconds(seconds, &units)) units = -1;
  return units;
}

}  // namespace

// A source whose media could not be played when the project was read. It holds what a later save
// needs to put the element back, and no stream object exists for it.
struct CRendering::KeptSource {
  int index = 0;      // among the project's sources
  bool main = false;  // it was the main source
  std::string name;   // its stream name
  XmlCopy element;
};

// A null name forgets every kept source; otherwise those whose stream name matches go. A forgotten
// source is no longer written by the next save.
void CRendering::ForgetKeptSources(const char* name) {
  CLockGuard streams(&m_locks[StreamLock]);
  m_keptSources.erase(std::remove_if(m_keptSources.begin(), m_keptSources.end(),
                                     [&](const std::shared_ptr<KeptSource>& kept) { return !name || kept->name == name; }),
                      m_keptSources.end());
}

// Null for a number outside the table; the writer then leaves the type attribute out.
LPCWSTR CRendering::OutputTypeWord(int type) {
  return type >= 0 && type < int(sizeof(kOutputWords) / sizeof(kOutputWords[0])) ? kOutputWords[type] : nullptr;
}

// Case is ignored. An unknown word gives -1, on which the reader keeps its current type.
int CRendering::OutputTypeOfWord(LPCWSTR word) {
  for (int type = 0; type < int(sizeof(kOutputWords) / sizeof(kOutputWords[0])); ++type)
    if (rendering::SameTextIgnoringCase(word, kOutputWords[type])) return type;
  return -1;
}

HRESULT CRendering::SaveProject(LPCWSTR path, BOOL writeThumbnail) {
  // Stored before the save starts, since WriteElement takes no such parameter and looks at this
  // member when it comes to the thumbnail.
  m_writeThumbnail = writeThumbnail;
  return Save(path);
}

// Writes the sections one after another under the project element. A section whose element cannot
// be created is left out without failing the save; only a missing project element returns an
// error.
HRESULT CRendering::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) {
  IXMLDOMElement* project = rendering::OwnElement(document, parent, L"Project");
  if (!project) return E_FAIL;

  IXMLDOMElement* scene = AppendElement(document, L"Scene", project);
  if (scene) {
    AppendTextElement(document, L"SceneFile", scene, m_sceneFile.c_str());
    if (m_basePath && !m_sceneFile.empty()) {
      std::vector<WCHAR> relative(MAX_PATH + 1);
      // The base path is passed as a file, so the result is relative to its folder, which is how
      // ReadElement resolves it. The call fails when the two paths share no root, and then only
      // the absolute path is stored.
      if (PathRelativePathToW(relative.data(), m_basePath, 0, m_sceneFile.c_str(), 0) &&
          !rendering::SameTextIgnoringCase(relative.data(), m_sceneFile.c_str())) {
        if (IXMLDOMElement* file = XmlFindChild(scene, L"SceneFile")) {
          SetStringAttribute(document, file, L"RelPath", relative.data());
          file->Release();
        }
      }
    }
    AppendIntElement(document, scene, L"Width", m_width);
    AppendIntElement(document, scene, L"Height", m_height);
    AppendIntElement(document, scene, L"FSAA", m_antiAliasing);
    AppendIntElement(document, scene, L"Quality", m_antiAliasingQuality);
    // The scene-wide colour correction the operator set.
    CColorsInfo colors = CopyColors();
    colors.WriteElement(document, scene);
    scene->Release();
  }

  if (IXMLDOMElement* range = AppendElement(document, L"Rendering", project)) {
    // Seconds with "%f": the unset value -1 becomes a negative zero.
    WCHAR text[64];
    // Six decimals are coarser than a unit, so a time is stored to the microsecond: 12345678 units
    // become 1.234568 seconds.
    swprintf(text, 64, L"%f", double(m_renderStart) / kUnitsPerSecond);
    SetStringAttribute(document, range, L"Start", text);
    swprintf(text, 64, L"%f", double(m_renderStop) / kUnitsPerSecond);
    SetStringAttribute(document, range, L"Stop", text);
    range->Release();
  }

  WriteStreams(document, project);
  WriteOutput(document, project);

  {
    // Held while the list is walked, so that no animation can be added or removed under the same
    // lock meanwhile.
    CLockGuard animations(&m_locks[AnimationLock]);
    if (!m_animations.empty()) {
      if (IXMLDOMElement* list = AppendElement(document, L"Animations", project)) {
        for (CAnimation* animation : m_animations) animation->WriteElement(document, list);
        list->Release();
      }
    }
  }

  m_lights.WriteElement(document, project);
  m_objects.SetBasePath(m_basePath);
  m_objects.WriteElement(document, project);
  {
    // The thumbnail text is guarded by the cycle lock here and when it is read. The lock is taken
    // for this step alone, not for the whole save.
    CLockGuard cycle(m_cycleLock);
    if (m_writeThumbnail && !m_thumbnail.empty())
      AppendTextElement(document, L"Thumbnail", project, m_thumbnail.c_str());
  }
  project->Release();
  return S_OK;
}

// The stage is passed as a pointer to a member function, so one function serves every
// notification. The lock stays held during the call, so another thread that needs it to change the
// callback waits until the call has returned.
void CRendering::AnnounceStage(void (CProjectLoadingCallback::*stage)()) {
  CLockGuard lock(&m_loadingCallbackLock);
  if (m_loadingCallback) (m_loadingCallback->*stage)();
}

// The old scene is closed first, so a failed load does not bring it back. The order matters:
// lights and objects are applied to the scene just loaded, and the output comes last because it
// may change the size and rate.
HRESULT CRendering::ReadElement(IXMLDOMElement* project) {
  CloseScene(TRUE);
  AnnounceStage(&CProjectLoadingCallback::StartedProjectLoad);
  IXMLDOMElement* scene = XmlFindChild(project, L"Scene");
  if (!scene) return E_FAIL;
  int value = 0;
  // Absent or non-positive sizes keep the current ones. The two anti-aliasing values below also
  // accept 0. All four are set before the scene is loaded.
  if (XmlGetChildInt(scene, L"Width", &value) && value > 0) m_width = value;
  if (XmlGetChildInt(scene, L"Height", &value) && value > 0) m_height = value;
  if (XmlGetChildInt(scene, L"FSAA", &value) && value >= 0) m_antiAliasing = value;
  if (XmlGetChildInt(scene, L"Quality", &value) && value >= 0) m_antiAliasingQuality = value;

  // The scene: first next to the project by its relative path, then by its absolute path.
  bool loaded = false;
  IXMLDOMElement* file = XmlFindChild(scene, L"SceneFile");
  if (file && m_basePath) {
    LPWSTR relative = nullptr;
    if (XmlGetAttribute(file, L"RelPath", &relative) && relative && *relative) {
      // The relative path starts at the project's folder, so a project moved together with its
      // scene still finds it.
      std::wstring path = FolderOf(m_basePath) + relative;
      for (WCHAR& c : path)
        if (c == L'\\') c = L'/';
      std::vector<WCHAR> canonical(path.size() + MAX_PATH + 1);
      // The Windows function is limited to MAX_PATH characters, so longer paths skip this step. If
      // it fails, the joined path is used as it stands.
      if (path.size() < MAX_PATH && PathCanonicalizeW(canonical.data(), path.c_str())) path = canonical.data();
      // A load counts only if the call succeeds and a scene is really there afterwards; otherwise
      // the absolute path gets its turn.
      if (FileExists(path)) loaded = LoadScene(path.c_str()) && IsSceneLoaded();
    }
    delete[] relative;
  }
  HRESULT hr = S_OK;
  if (!loaded) {
    const std::wstring absolute = ChildText(scene, L"SceneFile");
    // Only a file that exists but does not load fails the project. With no path, or a file that is
    // gone, the result stays S_OK and the rest of the project is still read.
    if (!absolute.empty() && FileExists(absolute) && !(LoadScene(absolute.c_str()) && IsSceneLoaded())) hr = E_FAIL;
  }
  if (file) file->Release();
  if (SUCCEEDED(hr)) {
    CColorsInfo colors;
    if (SUCCEEDED(colors.ReadElement(scene))) SetColors(&colors);
  }
  scene->Release();
  if (FAILED(hr)) return hr;

  if (IXMLDOMElement* thumbnail = XmlFindChild(project, L"Thumbnail")) {
    const std::wstring text = ChildText(project, L"Thumbnail");
    CLockGuard cycle(m_cycleLock);
    m_thumbnail = text;
    thumbnail->Release();
  }
  if (IXMLDOMElement* range = XmlFindChild(project, L"Rendering")) {
    double seconds = 0;
    // The unset value was written as a negative zero: it reads back as unset.
    if (XmlGetAttributeDouble(L"Start", &seconds, range)) m_renderStart = SecondsToUnits(seconds);
    if (XmlGetAttributeDouble(L"Stop", &seconds, range)) m_renderStop = SecondsToUnits(seconds);
    range->Release();
  }

  m_lights.ReadElement(project);
  // GetAt returns null past the last entry, which ends the loop. A light that the scene does not
  // contain is simply not found by ApplyLight.
  for (int i = 0; CLightSettings* light = m_lights.GetAt(i); ++i) ApplyLight(*light);

  // A temporary list: it only carries the saved values, which are then copied to the renderer's
  // own objects of the same name.
  CObjectsList objects;
  objects.SetBasePath(m_basePath);
  objects.ReadElement(project);
  for (int i = 0; CSceneObject* read = objects.GetAt(i); ++i) {
    // An object with a mesh path has to be added to the scene before it can be looked up, and is
    // skipped if that fails. One without a path is only looked up.
    if (read->MeshPath && !AddSceneObject(read->MeshPath)) continue;
    CSceneObject* own = m_objects.Find(read->Name);
    if (!own) continue;
    const std::string name = rendering::Utf8FromWide(read->Name);
    // An animation of the same name gets the object's saved scale for its keys before its key
    // frames are read further down.
    if (CAnimation* animation = FindAnimation(name.c_str())) animation->SetKeyScale(float(read->Scale));
    own->Scale = read->Scale;
    // Goes through the setter, so that the scene's entity changes along with the stored flag.
    SetSceneObjectVisible(own, read->Visible);
  }

  AnnounceStage(&CProjectLoadingCallback::LoadingVideoStreams);
  ReadStreams(project);

  AnnounceStage(&CProjectLoadingCallback::LoadingAnimationSettings);
  if (IXMLDOMElement* list = XmlFindChild(project, L"Animations")) {
    CLockGuard cycle(m_cycleLock);
    rendering::ForEachChildElement(list, [&](IXMLDOMElement* element) {
      if (!IsElementNamed(element, L"Animation")) return;
      LPWSTR wideName = nullptr;
      if (!XmlGetAttribute(element, L"Name", &wideName) || !wideName) return;
      const std::string name = rendering::Utf8FromWide(wideName);
      delete[] wideName;
      CAnimation* animation = CreateAnimation(name.c_str());
      if (!animation) return;
      if (FAILED(animation->ReadElement(element))) {
        // An animation that could not be read is taken out again, so no half-filled one stays in
        // the list.
        RemoveAnimation(name.c_str());
        return;
      }
      // Each key frame once, first to last.
      Ogre::NodeAnimationTrack* track = animation->GetTrack();
      LONGLONG last = -1;
      for (unsigned short i = 0; track && i < track->getNumKeyFrames(); ++i) {
        const LONGLONG time = animation->KeyFrameTime(track->getNodeKeyFrame(i));
        if (time == last) break;
        SendKeyFrameMessage(WM_KEYFRAME_CHANGED, animation, time);
        last = time;
      }
    });
    list->Release();
  }
  // Puts the animated objects in their positions at the start of the time line.
  SetAnimationsTime(0);

  AnnounceStage(&CProjectLoadingCallback::LoadingOutputSettings);
  ReadOutput(project);
  AnnounceStage(&CProjectLoadingCallback::FinishedProjectLoad);
  return S_OK;
}

// Merges two lists into one numbering. With streams A and B and a kept source of index 1, the
// order written is A, kept, B. The streams' lock covers the whole merge, since both lists belong
// to it.
void CRendering::WriteStreams(IXMLDOMDocument* document, IXMLDOMElement* project) {
  CLockGuard streams(&m_locks[StreamLock]);
  if (m_streams.empty() && m_keptSources.empty()) return;
  IXMLDOMElement* list = AppendElement(document, L"Streams", project);
  if (!list) return;
  // The kept sources go back in their places among the others.
  std::vector<std::shared_ptr<KeptSource>> kept = m_keptSources;
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
  auto nextKept = kept.begin();
  auto stream = m_streams.begin();
  int main = -1;
  for (int index = 0; stream != m_streams.end() || nextKept != kept.end(); ++index) {
    // A kept source is due once its index is reached. When the streams run out first, the
    // remaining kept ones follow at once: with stream A alone and a kept index of 3, the kept
    // source is written second.
    if (nextKept != kept.end() && ((*nextKept)->index <= index || stream == m_streams.end())) {
      WriteCopy((*nextKept)->element, document, list);
      // A kept source stays the main one only while no playable stream has taken that role.
      if ((*nextKept)->main && !m_mainStream) main = index;
      ++nextKept;
    } else {
      (*stream)->WriteElement(m_basePath, document, list);
      if (*stream == m_mainStream) main = index;
      ++stream;
    }
  }
  // The number is the position in the list just written, not the one read earlier. Without a main
  // source the attribute is left out, and the reader's -1 then matches no source.
  if (main >= 0) SetIntAttribute(document, list, L"MainStream", main);
  list->Release();
}

void CRendering::ReadStreams(IXMLDOMElement* project) {
  IXMLDOMElement* list = XmlFindChild(project, L"Streams");
  if (!list) return;
  // No cycle lock here: adding a stream to a loaded scene waits for the rendering thread, which takes it.
  // Counts down to the main stream, one step for every source, whatever became of it.
  int main = -1;
  XmlGetAttributeInt(L"MainStream", &main, list);
  int index = 0;
  rendering::ForEachChildElement(list, [&](IXMLDOMElement* element) {
    if (!IsElementNamed(element, L"Source")) return;
    // For a main stream of 2 the sources see 2, 1 and 0, so the third is the main one. Both
    // counters move before anything can fail, because a dropped source still occupies its number
    // in the file.
    const int countDown = main--;
    const int position = index++;
    LPWSTR type = nullptr;
    XmlGetAttribute(element, L"Type", &type);
    CVideoTextureStream* stream = NewStream(type, static_cast<IDirect3DProvider*>(this));
    delete[] type;
    if (FAILED(stream->ReadElement(m_basePath, element))) {
      delete stream;
      return;
    }
    if (!CPlaybackGraph::CanPlayFile(stream->GetMediaPath().c_str())) {
      // The file named as the operator finds it: a relative name is the project folder's.
      std::wstring path = stream->GetMediaPath();
      if (m_basePath && !path.empty() && path[0] != L'/') path = FolderOf(m_basePath) + path;
      // The format's own size plus the path's length leaves room for the whole message, as the
      // path replaces the "%ls".
      std::vector<WCHAR> text(path.size() + sizeof(kUnplayable) / sizeof(WCHAR) + 1);
      swprintf(text.data(), text.size(), kUnplayable, path.c_str());
      ShowError(text.data());
      // The source stays in the project as it was read: the preview shows nothing in its place, and a
      // save writes it back unchanged.
      auto kept = std::make_shared<KeptSource>();
      // The place in the file, counted over all sources, so that WriteStreams can restore it.
      kept->index = position;
      kept->main = countDown == 0;
      // The name is taken before the stream is deleted; ForgetKeptSources finds the source by it.
      kept->name = stream->GetName();
      kept->element = CopyOf(element);
      delete stream;
      // The lock is taken only for the insertion, after the message box has been closed and the
      // element copied.
      CLockGuard streams(&m_locks[StreamLock]);
      m_keptSources.push_back(kept);
      return;
    }
    // An accepted stream belongs to the renderer from here on; a refused one is still owned by
    // this function and deleted.
    if (!(countDown == 0 ? SetMainStream(stream) : AddStream(stream))) delete stream;
  });
  list->Release();
}

void CRendering::WriteOutput(IXMLDOMDocument* document, IXMLDOMElement* project) {
  IXMLDOMElement* output = AppendElement(document, L"Output", project);
  if (!output) return;
  if (LPCWSTR word = OutputTypeWord(m_outputType)) SetStringAttribute(document, output, L"Type", word);
  // The graph's FPS is a number; "Auto" (pictures as the sources give them) is marked beside it.
  if (m_frameRate == 0) SetStringAttribute(document, output, L"FrameRate", L"Auto");
  {
    CLockGuard lock(&m_locks[OutputLock]);
    // Without a graph only the attributes are written. ReadOutput sees an element with no children
    // and then takes just the type from it.
    if (m_outputGraph) m_outputGraph->Save(m_basePath, document, output);
  }
  output->Release();
}

void CRendering::ReadOutput(IXMLDOMElement* project) {
  IXMLDOMElement* output = XmlFindChild(project, L"Output");
  if (!output) return;
  LPWSTR word = nullptr;
  if (XmlGetAttribute(output, L"Type", &word) && word) {
    const int type = OutputTypeOfWord(word);
    // Set before the graph is created below, since CreateOutputGraph chooses the class by this
    // member. An unknown word keeps the current type.
    if (type >= 0) m_outputType = type;
  }
  delete[] word;
  VARIANT_BOOL children = VARIANT_FALSE;
  output->hasChildNodes(&children);
  int width = 0;
  int height = 0;
  bool read = false;
  if (children == VARIANT_TRUE) {
    CLockGuard lock(&m_locks[OutputLock]);
    delete m_outputGraph;
    m_outputGraph = CreateOutputGraph();
    // Settings that cannot be loaded leave no graph at all, and the size and frame rate then stay
    // as they were.
    if (m_outputGraph && FAILED(m_outputGraph->Load(m_basePath, output))) {
      delete m_outputGraph;
      m_outputGraph = nullptr;
    }
    if (m_outputGraph) {
      read = true;
      width = m_outputGraph->GetWidth();
      height = m_outputGraph->GetHeight();
      // The saved rate is the project's rate.
      const LONGLONG frameTime = m_outputGraph->GetAvgFrameTime();
      // Rounded to whole frames, since a frame time is itself rounded: 333333 units give 30.00003,
      // so 30. A plain cast would turn 333334, which gives 29.99994, into 29.
      if (frameTime > 0) m_frameRate = int(std::llround(double(kUnitsPerSecond) / double(frameTime)));
    }
  }
  LPWSTR rate = nullptr;
  // Checked after the graph's rate, so that "Auto" replaces the number taken from the frame time
  // with 0.
  if (read && XmlGetAttribute(output, L"FrameRate", &rate) && rate && wcscmp(rate, L"Auto") == 0) m_frameRate = 0;
  delete[] rate;
  output->Release();
  // Called once the output lock has been released, with the values copied out while it was held.
  if (read) SetSize(width, height);
}

BOOL CRendering::SetSceneObjectVisible(CSceneObject* object, BOOL visible) {
  if (!object || !m_sceneManager) return FALSE;
  BOOL result = FALSE;
  // The scene is touched through Invoke. The lambda writes to a local variable by reference, so it
  // has to be finished before this function returns.
  Invoke([&] {
    Ogre::Entity* entity = object->Entity;
    const std::string name = rendering::Utf8FromWide(object->Name);
    // The stored entity pointer may be empty, and then the name decides. The check comes first
    // because Ogre throws when asked for an entity that does not exist.
    if (!entity && m_sceneManager->hasEntity(name)) entity = m_sceneManager->getEntity(name);
    if (!entity) return;
    entity->setVisible(visible != FALSE);
    // The flag is read back from the entity, so it records the state the scene really has.
    object->Visible = entity->getVisible() ? 1 : 0;
    result = TRUE;
  });
  return result;
}

// Only a light already in the list can be changed. The new values stay stored even if the scene
// has no such light, in which case the result is FALSE.
BOOL CRendering::SetLight(const CLightSettings& light) {
  CLightSettings* entry = m_lights.Find(light.Name);
  if (!entry) return FALSE;
  entry->Enabled = light.Enabled;
  entry->Intensity = light.Intensity;
  entry->SetName(light.Name);
  return ApplyLight(*entry);
}

BOOL CRendering::ApplyLight(const CLightSettings& light) {
  if (!m_sceneManager) return FALSE;
  BOOL found = FALSE;
  Invoke([&] {
    // Ogre keeps movable objects by type, and this asks for lights alone, which is what makes the
    // cast below valid.
    for (const auto& entry : m_sceneManager->getMovableObjects(Ogre::LightFactory::FACTORY_TYPE_NAME)) {
      if (!light.IsNamed(rendering::WideFromUtf8(entry.second->getName()).c_str())) continue;
      static_cast<Ogre::Light*>(entry.second)->setCastShadows(light.Enabled != 0);
      found = TRUE;
      // Leaves only the lambda. The search ends at the first light whose name matches, and the
      // result is returned below.
      return;
    }
  });
  return found;
}
