/*
 * Turns the preferences into an XML tree and back, one element per group of values under the root.
 * WriteElement fills new groups through Group and ReadElement looks the same names up through
 * FoundGroup, so a value that is added needs both. A number or flag the file lacks keeps the value
 * it had, which at start-up is the one SetDefaults gave. The codec list lives in m_config, which
 * is written and read last. LoadUserSettings runs the start-up order: path, file, codecs, and a
 * save when the codec list changed.
 */
#include <Settings/AppSettings.h>

#include <Log/GlobalLog.h>
#include <Registry/Registry.h>
#include <Runtime/XmlHelpers.h>

#include <Win32/Crt.h>
#include <Win32/FileApi.h>
#include <Win32/ShellFolders.h>
#include <Win32/WinError.h>

#include <cwchar>
#include <string>

namespace {

const wchar_t kElementName[] = L"AppSettings";
const wchar_t kFolderName[] = L"Mattecraft";
const wchar_t kFileName[] = L"Mattecraft.settings";

// Element names for index 0, 1 and 2 of SourceName and SourceTexture. Reading and writing share
// them, so with a changed name the values in existing files would no longer be found.
const wchar_t* const kSourceElements[3] = {L"A", L"B", L"C"};
// Written in place of a null source name. The member itself stays null until the file is read
// again.
const wchar_t* const kDefaultSourceNames[3] = {L"VideoTextureA", L"VideoTextureB", L"VideoTextureC"};
const wchar_t* const kDefaultSourceTextures[3] = {L"VideoASource", L"VideoBSource", L"VideoCSource"};
// Indexed by Pane, so the order must follow the enumeration; a pane added there without a text
// here would leave a null name at the end.
const wchar_t* const kPaneElements[CAppSettings::PaneCount] = {
    L"Scene",  L"ASource", L"BSource", L"CSource", L"Output",     L"Chromakey", L"Lights",
    L"Objects", L"Shadows", L"Colors", L"Camera",  L"Background", L"Overlay"};

// A group element under the root, with a reference for the caller.
class Group {
 public:
  Group(IXMLDOMDocument* document, IXMLDOMElement* root, LPCWSTR name)
      : m_document(document), m_element(AppendElement(document, name, root)) {}
  ~Group() {
    if (m_element) m_element->Release();
  }
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  IXMLDOMElement* Get() const { return m_element; }
  void Int(LPCWSTR name, LONG value) { AppendIntElement(m_document, m_element, name, value); }
  void Flag(LPCWSTR name, LONG value) { AppendBoolElement(m_document, m_element, name, value == 1); }
  void Text(LPCWSTR name, LPCWSTR text) { AppendTextElement(m_document, name, m_element, text); }
  // A child element carrying the attributes "Name" and "Texture" (each only when set).
  void NameAndTexture(LPCWSTR child, LPCWSTR name, LPCWSTR texture) {
    IXMLDOMElement* element = AppendElement(m_document, child, m_element);
    if (!element) return;
    if (name) SetStringAttribute(m_document, element, L"Name", name);
    if (texture) SetStringAttribute(m_document, element, L"Texture", texture);
    element->Release();
  }

 private:
  IXMLDOMDocument* m_document;
  IXMLDOMElement* m_element;
};

// The root's child group, with a reference; null when absent.
class FoundGroup {
 public:
  FoundGroup(IXMLDOMElement* root, LPCWSTR name) : m_element(XmlFindChild(root, name)) {}
  ~FoundGroup() {
    if (m_element) m_element->Release();
  }
  FoundGroup(const FoundGroup&) = delete;
  FoundGroup& operator=(const FoundGroup&) = delete;

  IXMLDOMElement* Get() const { return m_element; }
  void Int(LPCWSTR name, LONG& value) {
    // Read into a local so that the caller's value changes only when the child was found and read.
    int read = 0;
    if (m_element && XmlGetChildInt(m_element, name, &read)) value = read;
  }
  // Flags are set only by the exact text "true".
  void Flag(LPCWSTR name, LONG& value) {
    bool read = false;
    if (m_element && XmlGetChildBool(m_element, name, &read)) value = read ? 1 : 0;
  }
  // A size of an output surface: values outside 1..max are refused.
  void Size(LPCWSTR name, LONG& value) {
    // Starting from the present value lets an absent element pass as no change. With 640 held
    // before, a file value of 1920 is taken, while 0 or 8193 is refused and 640 stays.
    LONG read = value;
    Int(name, read);
    if (read >= 1 && read <= CAppSettings::kMaxOutputSize) {
      value = read;
    } else {
      MC_LOG(LOGTYPE_WARNING, "Output size out of range in the settings file; kept the previous one", E_INVALIDARG);
    }
  }
  // Returns whether the child was read, which ReadElement uses to detect the single path of older
  // files. A null text is stored as an empty string, so the target then counts as set.
  bool Text(LPCWSTR name, LPWSTR* target) {
    BSTR text = nullptr;
    if (!m_element || !XmlGetChildText(&text, m_element, name)) return false;
    AssignWideString(target, text ? text : L"");
    SysFreeString(text);
    return true;
  }
  // The child's "Name" and "Texture" attributes into the two targets when present.
  void NameAndTexture(LPCWSTR child, LPWSTR* name, LPWSTR* texture) {
    if (!m_element) return;
    IXMLDOMElement* element = XmlFindChild(m_element, child);
    if (!element) return;
    LPWSTR text = nullptr;
    if (XmlGetAttribute(element, L"Name", &text)) AssignWideString(name, text);
    delete[] text;
    // Back to null, or a missing "Texture" could make the second delete[] free the array of the
    // name again.
    text = nullptr;
    if (XmlGetAttribute(element, L"Texture", &text)) AssignWideString(texture, text);
    delete[] text;
    element->Release();
  }

 private:
  IXMLDOMElement* m_element;
};

// A folder under a special folder of the user, made when missing; false when the special folder
// cannot be read. existed tells whether the folder was already there.
bool MakeUserFolder(int csidl, std::wstring* folder, bool* existed) {
  WCHAR base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, base))) return false;
  *folder = std::wstring(base) + L"/" + kFolderName;
  // CreateDirectoryW makes only the last level of the path. The error code has to be read right
  // after it, before another call can replace it.
  bool made = CreateDirectoryW(folder->c_str(), nullptr) != FALSE;
  if (existed) *existed = !made && GetLastError() == ERROR_ALREADY_EXISTS;
  return true;
}

}  // namespace

void GetVirtualSetsFolder(LPWSTR* target) {
  if (!target) return;
  AssignWideString(target, nullptr);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD size = 0;
    if (RegQueryValueExW(key, L"VirtualSetsFolder", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      // The size in bytes is used as a count of characters, one more is added and all are zeroed,
      // so the text ends in a null even if the registry value has none. A value of 20 bytes gets
      // 21 characters, of which at most 10 are filled.
      auto* buffer = new WCHAR[size + 1]();
      DWORD bytes = size;
      if (RegQueryValueExW(key, L"VirtualSetsFolder", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &bytes) ==
          ERROR_SUCCESS)
        *target = buffer;
      else
        delete[] buffer;
    }
    RegCloseKey(key);
  }
  // The test is for null, so a registry value that was read wins even when its text is empty.
  if (*target) return;
  std::wstring folder;
  if (MakeUserFolder(CSIDL_PERSONAL, &folder, nullptr)) AssignWideString(target, folder.c_str());
}

// The pointers must be null before SetDefaults runs, because AssignWideString frees what its
// target holds. SetDefaults also gives the numbers and flags their first values.
CAppSettings::CAppSettings()
    : BackgroundName(nullptr),
      BackgroundTexture(nullptr),
      OverlayName(nullptr),
      OverlayTexture(nullptr),
      SourceName{},
      SourceTexture{},
      LastPathScenes(nullptr),
      LastPathProjects(nullptr),
      LastPathSources(nullptr),
      m_config(new CRuntimeComponentConfig()) {
  SetName(kElementName);
  SetDefaults();
}

CAppSettings::~CAppSettings() {
  ClearStrings();
  delete m_config;
  AssignWideString(&BackgroundName, nullptr);
  AssignWideString(&BackgroundTexture, nullptr);
  AssignWideString(&OverlayName, nullptr);
  AssignWideString(&OverlayTexture, nullptr);
}

// Background and overlay texts are left alone: ReadElement calls this first, and with a file that
// does not name them the ones in use are kept.
void CAppSettings::ClearStrings() {
  for (int i = 0; i < 3; ++i) {
    AssignWideString(&SourceName[i], nullptr);
    AssignWideString(&SourceTexture[i], nullptr);
  }
  AssignWideString(&LastPathScenes, nullptr);
  AssignWideString(&LastPathProjects, nullptr);
  AssignWideString(&LastPathSources, nullptr);
}

// Source names and last paths end as null, for which WriteElement supplies values; the codec
// configuration is not touched.
void CAppSettings::SetDefaults() {
  ClearStrings();
  ShowStartScreen = 1;
  CheckForUpdate = 0;
  SetBackgroundName(L"pano_texture");
  SetBackgroundTexture(L"pano");
  SetOverlayName(L"overlay_texture");
  SetOverlayTexture(L"OverlaySource");
  TimeLineSteps = 20;
  TimeLineByFrames = 1;
  DefaultOutputType = 0;
  OutputWidth = 640;
  OutputHeight = 480;
  WindowWidth = 950;
  WindowHeight = 560;
  WindowMaximized = 0;
  // Opens the panes from PaneScene to PaneOutput, positions 0 to 4, and closes the other eight.
  for (int i = 0; i < PaneCount; ++i) PaneOpen[i] = i <= PaneOutput ? 1 : 0;
  ViewingMode = 2;
  SaveQuery = 1;
  QuitQuery = 1;
  AlwaysRenderFromZero = 1;
  QuickTime = 1;
  AnimateVideoPlane = 0;
  UseInstalledVideo = 1;
  UseInstalledAudio = 1;
}

// Once the list is enumerated, a later change of UseInstalledVideo or UseInstalledAudio does not
// reach the configuration through this call; it has to be handed over with SetSwitches or
// EnumerateCodecs.
CRuntimeComponentConfig* CAppSettings::GetCodecsConfig() {
  if (!m_config->IsEnumerated()) m_config->EnumerateCodecs(UseInstalledVideo == 1, UseInstalledAudio == 1);
  return m_config;
}

HRESULT CAppSettings::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* root) {
  {
    Group sources(document, root, L"Sources");
    for (int i = 0; i < 3; ++i)
      sources.NameAndTexture(kSourceElements[i], SourceName[i] ? SourceName[i] : kDefaultSourceNames[i],
                             SourceTexture[i] ? SourceTexture[i] : kDefaultSourceTextures[i]);
    sources.NameAndTexture(L"Background", BackgroundName, BackgroundTexture);
    sources.NameAndTexture(L"Overlay", OverlayName, OverlayTexture);
  }
  {
    Group timeLine(document, root, L"TimeLine");
    timeLine.Int(L"Steps", TimeLineSteps);
    timeLine.Flag(L"ByFrames", TimeLineByFrames);
  }
  {
    Group output(document, root, L"Output");
    output.Int(L"Type", DefaultOutputType);
    output.Int(L"Width", OutputWidth);
    output.Int(L"Height", OutputHeight);
  }
  {
    Group view(document, root, L"View");
    view.Flag(L"Maximized", WindowMaximized);
    view.Int(L"Width", WindowWidth);
    view.Int(L"Height", WindowHeight);
  }
  {
    Group panes(document, root, L"Panes");
    for (int i = 0; i < PaneCount; ++i) panes.Flag(kPaneElements[i], PaneOpen[i]);
  }
  {
    Group rendering(document, root, L"Rendering");
    rendering.Int(L"ViewingMode", ViewingMode);
    rendering.Flag(L"AlwaysRenderFromZero", AlwaysRenderFromZero);
    rendering.Flag(L"AnimateVideoPlane", AnimateVideoPlane);
  }
  {
    Group ui(document, root, L"UI");
    ui.Flag(L"SaveQuery", SaveQuery);
    ui.Flag(L"QuitQuery", QuitQuery);
    ui.Flag(L"QuickTime", QuickTime);
    // Paths never chosen start in the virtual-sets folder.
    if (!LastPathScenes) GetVirtualSetsFolder(&LastPathScenes);
    ui.Text(L"LastPathScenes", LastPathScenes);
    // Each path is tested by itself, and the folder found is kept in the member, so a save also
    // sets the paths of the running program.
    if (!LastPathSources) GetVirtualSetsFolder(&LastPathSources);
    ui.Text(L"LastPathSources", LastPathSources);
    if (!LastPathProjects) GetVirtualSetsFolder(&LastPathProjects);
    ui.Text(L"LastPathProjects", LastPathProjects);
    ui.Flag(L"ShowStartScreen", ShowStartScreen);
    ui.Flag(L"CheckForUpdate", CheckForUpdate);
  }
  {
    Group codecs(document, root, L"CodecsSettings");
    codecs.Flag(L"Use3rdPartyVideo", UseInstalledVideo);
    codecs.Flag(L"Use3rdPartyAudio", UseInstalledAudio);
  }
  if (GetOptionsCount() > 0) {
    Group list(document, root, L"OptionsList");
    for (int i = 0; i < GetOptionsCount(); ++i) {
      COptions* options = GetOptionsAt(i);
      IXMLDOMElement* element = AppendElement(document, L"Options", list.Get());
      if (!element) continue;
      // ReadElement finds the options object again by this number, not by its position in the
      // list.
      SetIntAttribute(document, element, L"Type", options->Type);
      SetStringAttribute(document, element, L"Name", options->Description);
      options->WriteElement(document, element);
      element->Release();
    }
  }
  m_config->WriteElement(document, root);
  return S_OK;
}

HRESULT CAppSettings::ReadElement(IXMLDOMElement* root) {
  // Cleared so that sources and paths the file lacks become null instead of keeping earlier texts;
  // numbers and flags are not reset.
  ClearStrings();
  {
    FoundGroup sources(root, L"Sources");
    for (int i = 0; i < 3; ++i) sources.NameAndTexture(kSourceElements[i], &SourceName[i], &SourceTexture[i]);
    sources.NameAndTexture(L"Background", &BackgroundName, &BackgroundTexture);
    sources.NameAndTexture(L"Overlay", &OverlayName, &OverlayTexture);
  }
  {
    FoundGroup timeLine(root, L"TimeLine");
    timeLine.Int(L"Steps", TimeLineSteps);
    timeLine.Flag(L"ByFrames", TimeLineByFrames);
  }
  {
    FoundGroup output(root, L"Output");
    output.Int(L"Type", DefaultOutputType);
    output.Size(L"Width", OutputWidth);
    output.Size(L"Height", OutputHeight);
  }
  {
    FoundGroup view(root, L"View");
    view.Int(L"Width", WindowWidth);
    view.Int(L"Height", WindowHeight);
    view.Flag(L"Maximized", WindowMaximized);
  }
  {
    FoundGroup panes(root, L"Panes");
    for (int i = 0; i < PaneCount; ++i) panes.Flag(kPaneElements[i], PaneOpen[i]);
  }
  {
    FoundGroup rendering(root, L"Rendering");
    rendering.Int(L"ViewingMode", ViewingMode);
    rendering.Flag(L"AlwaysRenderFromZero", AlwaysRenderFromZero);
    rendering.Flag(L"AnimateVideoPlane", AnimateVideoPlane);
  }
  {
    FoundGroup codecs(root, L"CodecsSettings");
    codecs.Flag(L"Use3rdPartyVideo", UseInstalledVideo);
    codecs.Flag(L"Use3rdPartyAudio", UseInstalledAudio);
  }
  {
    FoundGroup ui(root, L"UI");
    ui.Flag(L"SaveQuery", SaveQuery);
    ui.Flag(L"QuitQuery", QuitQuery);
    ui.Flag(L"QuickTime", QuickTime);
    // Older files kept one path for all three dialogs.
    LPWSTR lastPath = nullptr;
    // The single path goes in first, so a file that has it together with separate paths ends with
    // the separate ones.
    if (ui.Text(L"LastPath", &lastPath)) {
      AssignWideString(&LastPathScenes, lastPath);
      AssignWideString(&LastPathSources, lastPath);
      AssignWideString(&LastPathProjects, lastPath);
    }
    AssignWideString(&lastPath, nullptr);
    ui.Text(L"LastPathScenes", &LastPathScenes);
    ui.Text(L"LastPathSources", &LastPathSources);
    ui.Text(L"LastPathProjects", &LastPathProjects);
    ui.Flag(L"ShowStartScreen", ShowStartScreen);
    ui.Flag(L"CheckForUpdate", CheckForUpdate);
  }
  {
    FoundGroup list(root, L"OptionsList");
    IXMLDOMNode* child = nullptr;
    // get_firstChild answers S_FALSE when there is no child, so the test is for S_OK and not for
    // success in general.
    if (!list.Get() || list.Get()->get_firstChild(&child) != S_OK) child = nullptr;
    while (child) {
      IXMLDOMElement* element = nullptr;
      int type = 0;
      if (IsElementNamed(child, L"Options") &&
          SUCCEEDED(child->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element))) && element &&
          XmlGetAttributeInt(L"Type", &type, element)) {
        // Entries of a type FindOptions does not know are skipped, and options without an entry
        // keep their values.
        if (COptions* options = FindOptions(type)) options->ReadElement(element);
      }
      if (element) element->Release();
      IXMLDOMNode* next = nullptr;
      if (child->get_nextSibling(&next) != S_OK) next = nullptr;
      child->Release();
      child = next;
    }
  }
  // The stored codec list is refreshed with the switches just read.
  m_config->SetSwitches(UseInstalledVideo == 1, UseInstalledAudio == 1);
  // A file without a stored configuration changes nothing here; GetCodecsConfig then enumerates
  // later if that has not happened yet.
  m_config->ReadElement(root);
  return S_OK;
}

// Asking for the path has an effect: a missing folder is made. folderExisted describes the state
// before the call, so on a first start it is false, and once the folder was made the next call
// gives true.
bool CAppSettings::GetSettingsFilePath(std::wstring* path, bool* folderExisted) {
  std::wstring folder;
  bool existed = false;
  if (!path || !MakeUserFolder(CSIDL_LOCAL_APPDATA, &folder, &existed)) return false;
  *path = folder + L"/" + kFileName;
  if (folderExisted) *folderExisted = existed;
  return true;
}

void CAppSettings::LoadUserSettings() {
  std::wstring path;
  bool existed = false;
  if (!GetSettingsFilePath(&path, &existed)) return;
  // A folder made a moment ago holds no file, so there is nothing to load. The result is not
  // examined, and start-up goes on with the values at hand.
  if (existed) Load(path.c_str());
  CRuntimeComponentConfig* config = GetCodecsConfig();
  // Saving now keeps the results of the compressor tests. A newly installed compressor is tested
  // at this start and found in the list at the next one, without another test.
  if (config->IsEnumerated() && config->IsChanged()) Save(path.c_str());
}

HRESULT CAppSettings::SaveUserSettings() {
  std::wstring path;
  if (!GetSettingsFilePath(&path, nullptr)) return S_FALSE;
  return Save(path.c_str());
}
