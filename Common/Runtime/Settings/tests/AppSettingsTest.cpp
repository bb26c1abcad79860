// The settings file: defaults and the written tree, a full round trip, the old "LastPath" element,
// letter-case rules, the virtual-sets folder, refused output sizes and unknown options types.
#include "SettingsTestSupport.h"

#include <Options/AviOptions.h>
#include <Options/ImagesOptions.h>
#include <Options/Mp4Options.h>
#include <Options/WMVOptions.h>
#include <Registry/Registry.h>
#include <Runtime/XmlHelpers.h>
#include <Settings/AppSettings.h>

#include <memory>

namespace {

// Cuts text at each comma and keeps empty pieces: "A,,B" gives "A", "" and "B", and "A," gives "A"
// and "". Empty text gives one empty string, not an empty vector, because the loop still runs once
// when start equals the size.
std::vector<std::wstring> Split(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(L',', start);
    parts.push_back(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    if (comma == std::wstring::npos) break;
    // A comma is found at size - 1 at the latest, so start never passes the size and substr cannot
    // throw.
    start = comma + 1;
  }
  return parts;
}

// A settings file whose root holds xml.
std::string SettingsXml(const std::string& xml) {
  // The xml goes in as it is, without escaping, so callers pass finished markup and must keep it
  // well formed themselves.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AppSettings>" + xml + "</AppSettings>\n";
}

}  // namespace

// Saves an untouched settings object and walks the written document, so the default values, the
// element names and their order are all pinned here. A new element or a changed default has to be
// entered in these tables too.
TEST_F(SettingsTest, DefaultsAreWrittenAsTheFileTree) {
  CAppSettings settings;
  // The source name is still null in memory, yet the file below must hold "VideoTextureA": the
  // standard name is supplied while saving. The background differs, as its name is already set in
  // the object.
  EXPECT_EQ(settings.SourceName[0], nullptr);
  EXPECT_STREQ(settings.BackgroundName, L"pano_texture");
  ASSERT_EQ(settings.Save(Wide(m_folder / "defaults.settings").c_str()), S_OK);

  IXMLDOMElement* root = nullptr;
  // Both the document and its root come back as references that this test owns; they are released
  // at the end, after the last lookup through root.
  IXMLDOMDocument* doc = LoadDocument(m_folder / "defaults.settings", &root);
  ASSERT_NE(root, nullptr);
  // The vectors are compared element by element, so a moved section fails just like a missing one.
  EXPECT_EQ(ChildNames(root), Split(L"Sources,TimeLine,Output,View,Panes,Rendering,UI,CodecsSettings,OptionsList,"
                                    L"Configuration"));
  IXMLDOMElement* sources = XmlFindChild(root, L"Sources");
  EXPECT_EQ(ChildNames(sources), Split(L"A,B,C,Background,Overlay"));
  sources->Release();
  // Source elements carry their values as attributes, unlike the sections checked further down,
  // which hold them as element text.
  const struct {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* texture;
  } pairs[] = {{L"Sources/A", L"VideoTextureA", L"VideoASource"},
               {L"Sources/B", L"VideoTextureB", L"VideoBSource"},
               {L"Sources/C", L"VideoTextureC", L"VideoCSource"},
               {L"Sources/Background", L"pano_texture", L"pano"},
               {L"Sources/Overlay", L"overlay_texture", L"OverlaySource"}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(AttributeAt(root, pair.path, L"Name"), pair.name);
    EXPECT_EQ(AttributeAt(root, pair.path, L"Texture"), pair.texture);
  }
  // Switches are written as the words "true" and "false", while types, modes and sizes are written
  // as decimal numbers.
  const struct {
    const wchar_t* path;
    const wchar_t* text;
  } values[] = {{L"TimeLine/Steps", L"20"},
                {L"TimeLine/ByFrames", L"true"},
                {L"Output/Type", L"0"},
                {L"Output/Width", L"640"},
                {L"Output/Height", L"480"},
                {L"View/Maximized", L"false"},
                {L"View/Width", L"950"},
                {L"View/Height", L"560"},
                {L"Rendering/ViewingMode", L"2"},
                {L"Rendering/AlwaysRenderFromZero", L"true"},
                {L"Rendering/AnimateVideoPlane", L"false"},
                {L"UI/SaveQuery", L"true"},
                {L"UI/QuitQuery", L"true"},
                {L"UI/QuickTime", L"true"},
                {L"UI/ShowStartScreen", L"true"},
                {L"UI/CheckForUpdate", L"false"},
                {L"CodecsSettings/Use3rdPartyVideo", L"true"},
                {L"CodecsSettings/Use3rdPartyAudio", L"true"}};
  // The path is added to the message because all rows fail on the same line.
  for (const auto& value : values) EXPECT_EQ(TextAt(root, value.path), value.text) << value.path;

  IXMLDOMElement* panes = XmlFindChild(root, L"Panes");
  EXPECT_EQ(ChildNames(panes),
            Split(L"Scene,ASource,BSource,CSource,Output,Chromakey,Lights,Objects,Shadows,Colors,Camera,Background,"
                  L"Overlay"));
  panes->Release();
  // Five panes start open and three are checked as closed; for the other five of the thirteen only
  // their presence and place are checked, by the list above.
  for (const wchar_t* open : {L"Scene", L"ASource", L"BSource", L"CSource", L"Output"})
    EXPECT_EQ(TextAt(root, std::wstring(L"Panes/") + open), L"true") << open;
  for (const wchar_t* closed : {L"Chromakey", L"Lights", L"Overlay"})
    EXPECT_EQ(TextAt(root, std::wstring(L"Panes/") + closed), L"false") << closed;

  // No virtual-sets folder on the machine: the documents' "Mattecraft" folder is made and used.
  IXMLDOMElement* ui = XmlFindChild(root, L"UI");
  // Three separate paths are written and no "LastPath" element, which is only understood when
  // loading.
  EXPECT_EQ(ChildNames(ui), Split(L"SaveQuery,QuitQuery,QuickTime,LastPathScenes,LastPathSources,LastPathProjects,"
                                  L"ShowStartScreen,CheckForUpdate"));
  ui->Release();
  EXPECT_TRUE(std::filesystem::is_directory(DocumentsFolder()));
  for (const wchar_t* path : {L"UI/LastPathScenes", L"UI/LastPathSources", L"UI/LastPathProjects"})
    EXPECT_EQ(TextAt(root, path), Wide(DocumentsFolder())) << path;
  // The folder is also in the object after the save, not just in the file. The temporary from Wide
  // lives until the end of this statement, long enough for the comparison.
  EXPECT_STREQ(settings.LastPathScenes, Wide(DocumentsFolder()).c_str());

  // One options element per output type, in type order, named after its format.
  IXMLDOMElement* list = XmlFindChild(root, L"OptionsList");
  // This has to stop the test on failure, because the loop below looks up an options object for
  // each element and uses it without a null check.
  ASSERT_EQ(ChildNames(list), std::vector<std::wstring>(11, L"Options"));
  IXMLDOMNode* options = nullptr;
  list->get_firstChild(&options);
  // The counter is the expected "Type" value: the first element must hold 0 and the eleventh 10.
  for (int type = 0; options; ++type) {
    IXMLDOMElement* element = nullptr;
    options->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element));
    // Starts at -1, which is no valid type, so an attribute that was not read cannot pass for type
    // 0.
    int stored = -1;
    EXPECT_TRUE(XmlGetAttributeInt(L"Type", &stored, element));
    EXPECT_EQ(stored, type);
    LPWSTR name = nullptr;
    EXPECT_TRUE(XmlGetAttribute(element, L"Name", &name));
    EXPECT_STREQ(name, settings.FindOptions(type)->Description);
    // The attribute text is handed over as an array that the caller must free.
    delete[] name;
    element->Release();
    IXMLDOMNode* next = nullptr;
    // At the last child the call returns S_FALSE, which ends the loop through a null pointer. The
    // sibling must be fetched before the current node is released.
    if (options->get_nextSibling(&next) != S_OK) next = nullptr;
    options->Release();
    options = next;
  }
  list->Release();
  root->Release();
  doc->Release();
}

// Fills one object, saves it, loads the file into a second one and compares. The numbers and
// switches differ from the defaults checked in the test above, for example 45 steps against 20, so
// a value that is not written or not read shows up.
TEST_F(SettingsTest, EveryValueSurvivesSaveAndLoad) {
  CAppSettings saved;
  saved.ShowStartScreen = 0;
  saved.CheckForUpdate = 1;
  saved.SetBackgroundName(L"sky");
  saved.SetBackgroundTexture(L"skyTex");
  saved.SetOverlayName(L"logo");
  saved.SetOverlayTexture(L"logoTex");
  // The "Ä" checks that a character outside ASCII survives the encoding of the file.
  const wchar_t* names[3] = {L"Screen Ä", L"Screen B", L"Screen C"};
  const wchar_t* textures[3] = {L"CamA", L"CamB", L"CamC"};
  for (int i = 0; i < 3; ++i) {
    // The field needs its own heap copy: AssignWideString frees the previous value with delete[],
    // which must never meet a literal.
    AssignWideString(&saved.SourceName[i], names[i]);
    AssignWideString(&saved.SourceTexture[i], textures[i]);
  }
  saved.TimeLineSteps = 45;
  saved.TimeLineByFrames = 0;
  saved.DefaultOutputType = OutputTypeMp4;
  saved.OutputWidth = 1920;
  saved.OutputHeight = 1080;
  saved.WindowWidth = 1200;
  saved.WindowHeight = 800;
  saved.WindowMaximized = 1;
  // Alternating 0, 1, 0, 1 makes two neighbouring panes that are swapped in the file visible.
  for (int i = 0; i < CAppSettings::PaneCount; ++i) saved.PaneOpen[i] = i % 2;
  saved.ViewingMode = 1;
  saved.SaveQuery = 0;
  saved.QuitQuery = 0;
  AssignWideString(&saved.LastPathScenes, L"/sets/scenes");
  AssignWideString(&saved.LastPathProjects, L"/sets/projects");
  AssignWideString(&saved.LastPathSources, L"/sets/sources");
  saved.AlwaysRenderFromZero = 0;
  saved.QuickTime = 0;
  saved.AnimateVideoPlane = 1;
  saved.UseInstalledVideo = 0;
  saved.UseInstalledAudio = 0;
  // The casts are unchecked, so each type number must match the class it is cast to; the same
  // pairs are used again after loading.
  static_cast<CAviOptions*>(saved.FindOptions(OutputTypeAvi))->SetVideoCompressor(L"{75C1A125-9A53-437F-A57C-2CB01BCFDDAB}");
  static_cast<CImagesOptions*>(saved.FindOptions(OutputTypeImages))->Format = CImagesOptions::FormatPng;
  static_cast<CMp4Options*>(saved.FindOptions(OutputTypeMp4))->VideoBitrate = 4000000;
  static_cast<CWMVOptions*>(saved.FindOptions(OutputTypeWmv))->AudioFormat = 3;
  std::wstring path = Wide(m_folder / "all.settings");
  ASSERT_EQ(saved.Save(path.c_str()), S_OK);

  // A fresh object starts from the defaults, so the values expected below can only come from the
  // file.
  CAppSettings loaded;
  ASSERT_EQ(loaded.Load(path.c_str()), S_OK);
  EXPECT_EQ(loaded.ShowStartScreen, 0);
  EXPECT_EQ(loaded.CheckForUpdate, 1);
  EXPECT_STREQ(loaded.BackgroundName, L"sky");
  EXPECT_STREQ(loaded.BackgroundTexture, L"skyTex");
  EXPECT_STREQ(loaded.OverlayName, L"logo");
  EXPECT_STREQ(loaded.OverlayTexture, L"logoTex");
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(loaded.SourceName[i], names[i]);
    EXPECT_STREQ(loaded.SourceTexture[i], textures[i]);
  }
  // Both lists must keep the same order, since a value is identified only by its position. A new
  // setting goes at the same place in each.
  EXPECT_EQ(std::vector<LONG>({loaded.TimeLineSteps, loaded.TimeLineByFrames, loaded.DefaultOutputType,
                               loaded.OutputWidth, loaded.OutputHeight, loaded.WindowWidth, loaded.WindowHeight,
                               loaded.WindowMaximized, loaded.ViewingMode, loaded.SaveQuery, loaded.QuitQuery,
                               loaded.AlwaysRenderFromZero, loaded.QuickTime, loaded.AnimateVideoPlane,
                               loaded.UseInstalledVideo, loaded.UseInstalledAudio}),
            std::vector<LONG>({45, 0, OutputTypeMp4, 1920, 1080, 1200, 800, 1, 1, 0, 0, 0, 0, 1, 0, 0}));
  for (int i = 0; i < CAppSettings::PaneCount; ++i) EXPECT_EQ(loaded.PaneOpen[i], i % 2) << i;
  EXPECT_STREQ(loaded.LastPathScenes, L"/sets/scenes");
  EXPECT_STREQ(loaded.LastPathProjects, L"/sets/projects");
  EXPECT_STREQ(loaded.LastPathSources, L"/sets/sources");
  EXPECT_STREQ(static_cast<CAviOptions*>(loaded.FindOptions(OutputTypeAvi))->GetVideoCompressor(),
               L"{75C1A125-9A53-437F-A57C-2CB01BCFDDAB}");
  EXPECT_EQ(static_cast<CImagesOptions*>(loaded.FindOptions(OutputTypeImages))->Format, CImagesOptions::FormatPng);
  EXPECT_EQ(static_cast<CMp4Options*>(loaded.FindOptions(OutputTypeMp4))->VideoBitrate, 4000000);
  EXPECT_EQ(static_cast<CWMVOptions*>(loaded.FindOptions(OutputTypeWmv))->AudioFormat, 3);
  // The switches that were off stay off in the codec configuration and in the next file.
  EXPECT_FALSE(loaded.GetCodecsConfig()->GetUseInstalledVideo());
  EXPECT_FALSE(loaded.GetCodecsConfig()->GetUseInstalledAudio());
  ASSERT_EQ(loaded.Save(path.c_str()), S_OK);
  IXMLDOMElement* root = nullptr;
  IXMLDOMDocument* doc = LoadDocument(m_folder / "all.settings", &root);
  EXPECT_EQ(TextAt(root, L"CodecsSettings/Use3rdPartyVideo"), L"false");
  EXPECT_EQ(TextAt(root, L"CodecsSettings/Use3rdPartyAudio"), L"false");
  root->Release();
  doc->Release();
}

// Element and attribute names are matched in any letter case, but a switch is on only for the
// exact text "true".
TEST_F(SettingsTest, NamesIgnoreCaseButBooleanTextsDoNot) {
  WriteText(m_folder / "case.settings",
            SettingsXml("<timeline><STEPS>33</STEPS><ByFrames>True</ByFrames></timeline>"
                        "<ui><checkforupdate>true</checkforupdate><SaveQuery>TRUE</SaveQuery></ui>"
                        "<SOURCES><b name=\"Lower\" TEXTURE=\"Upper\"/><A Texture=\"OnlyTexture\"/></SOURCES>"
                        "<Output><Type> 4x</Type></Output>"));
  CAppSettings settings;
  // The name is null in a new object, so it is set first; otherwise the null expected after the
  // load would prove nothing.
  AssignWideString(&settings.SourceName[0], L"before load");
  ASSERT_EQ(settings.Load(Wide(m_folder / "case.settings").c_str()), S_OK);
  EXPECT_EQ(settings.TimeLineSteps, 33);
  // "True" gives 0 although the default is 1: an unrecognised text switches the setting off
  // instead of leaving it alone. "TRUE" does the same to SaveQuery below.
  EXPECT_EQ(settings.TimeLineByFrames, 0);
  EXPECT_EQ(settings.CheckForUpdate, 1);
  EXPECT_EQ(settings.SaveQuery, 0);
  EXPECT_EQ(settings.DefaultOutputType, 4);  // leading digits, as atol reads them
  EXPECT_STREQ(settings.SourceName[1], L"Lower");
  EXPECT_STREQ(settings.SourceTexture[1], L"Upper");
  // "A" without "Name": the name is cleared by the load and the next save writes the standard one.
  EXPECT_EQ(settings.SourceName[0], nullptr);
  // The two attributes are handled separately, so a missing "Name" does not keep "Texture" from
  // being read.
  EXPECT_STREQ(settings.SourceTexture[0], L"OnlyTexture");
  ASSERT_EQ(settings.Save(Wide(m_folder / "case2.settings").c_str()), S_OK);
  IXMLDOMElement* root = nullptr;
  IXMLDOMDocument* doc = LoadDocument(m_folder / "case2.settings", &root);
  EXPECT_EQ(AttributeAt(root, L"Sources/A", L"Name"), L"VideoTextureA");
  EXPECT_EQ(TextAt(root, L"UI/CheckForUpdate"), L"true");
  root->Release();
  doc->Release();

  // A root of another name is refused and nothing is read.
  WriteText(m_folder / "other.settings", "<Settings><TimeLine><Steps>5</Steps></TimeLine></Settings>");
  EXPECT_EQ(settings.Load(Wide(m_folder / "other.settings").c_str()), E_INVALIDARG);
  // The 33 is left from the first load. It is neither the 5 of the refused file nor the default
  // 20, so a refused load does not reset the object either.
  EXPECT_EQ(settings.TimeLineSteps, 33);
}

// One old element stands for three paths, but a path that has its own element keeps that value.
TEST_F(SettingsTest, OldLastPathFillsAllThreeUnlessANewerOneIsThere) {
  WriteText(m_folder / "old.settings", SettingsXml("<UI><LastPath>/old/place</LastPath></UI>"));
  CAppSettings settings;
  ASSERT_EQ(settings.Load(Wide(m_folder / "old.settings").c_str()), S_OK);
  EXPECT_STREQ(settings.LastPathScenes, L"/old/place");
  EXPECT_STREQ(settings.LastPathSources, L"/old/place");
  EXPECT_STREQ(settings.LastPathProjects, L"/old/place");

  // The newer element comes first here, so "LastPath" is met when the sources path has already
  // been given and must not replace it.
  WriteText(m_folder / "mixed.settings",
            SettingsXml("<UI><LastPathSources>/new/sources</LastPathSources><LastPath>/old/place</LastPath></UI>"));
  ASSERT_EQ(settings.Load(Wide(m_folder / "mixed.settings").c_str()), S_OK);
  EXPECT_STREQ(settings.LastPathScenes, L"/old/place");
  EXPECT_STREQ(settings.LastPathSources, L"/new/sources");
  EXPECT_STREQ(settings.LastPathProjects, L"/old/place");
}

// When the machine names a virtual-sets folder, saving leaves it in the paths that were not set,
// and a path already chosen is kept.
TEST_F(SettingsTest, MachineVirtualSetsFolderFillsUnsetLastPaths) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::wstring folder = L"/srv/virtual sets";
  // The size of a REG_SZ value is counted in bytes and includes the terminator: 17 characters plus
  // one, times the size of wchar_t.
  ASSERT_EQ(RegSetValueExW(key, L"VirtualSetsFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  CAppSettings settings;
  // Set before the save, so that only the other two paths are still open.
  AssignWideString(&settings.LastPathSources, L"/chosen");
  ASSERT_EQ(settings.Save(Wide(m_folder / "vs.settings").c_str()), S_OK);
  // The paths are already stored in the object, so the checks below no longer need the registry
  // value.
  RegDeleteValueW(key, L"VirtualSetsFolder");
  RegCloseKey(key);
  EXPECT_STREQ(settings.LastPathScenes, folder.c_str());
  EXPECT_STREQ(settings.LastPathProjects, folder.c_str());
  EXPECT_STREQ(settings.LastPathSources, L"/chosen");
  // The documents folder is only the fallback: with a machine folder present it is not even
  // created.
  EXPECT_FALSE(std::filesystem::exists(DocumentsFolder()));
}

// A refused size is not a load error: Load still returns S_OK and the default 640 x 480 stays in
// place.
TEST_F(SettingsTest, OutputSizesASurfaceCannotHoldAreRefused) {
  // The rows lie on both sides of the limits: 8193 is refused while 8192 is taken, and 0 is
  // refused while 1 is taken. Negative, non-numeric and empty texts are refused too.
  const struct {
    const char* width;
    const char* height;
    LONG expectedWidth;
    LONG expectedHeight;
  } rows[] = {
      {"0", "-480", 640, 480}, {"100000", "8193", 640, 480}, {"abc", "", 640, 480},
      {"8192", "1", 8192, 1},  {"1280", "720", 1280, 720},
  };
  for (const auto& row : rows) {
    // The same checks run for each row, so the width is added to a failure message to tell which
    // row it was.
    SCOPED_TRACE(row.width);
    WriteText(m_folder / "size.settings", SettingsXml(std::string("<Output><Width>") + row.width + "</Width><Height>" +
                                                      row.height + "</Height></Output>"));
    // A new object for each row makes a refused size show the default and not the size left by the
    // row before.
    CAppSettings settings;
    ASSERT_EQ(settings.Load(Wide(m_folder / "size.settings").c_str()), S_OK);
    EXPECT_EQ(settings.OutputWidth, row.expectedWidth);
    EXPECT_EQ(settings.OutputHeight, row.expectedHeight);
  }
}

// The "Type" number alone decides which options object reads an element. Type 42 and the element
// without a type match none and are passed over without failing the load.
TEST_F(SettingsTest, OptionsElementsGoToTheirTypeOnly) {
  WriteText(m_folder / "options.settings",
            SettingsXml("<OptionsList>"
                        "<Options Type=\"42\" Name=\"Unknown\"><Format>Png</Format></Options>"
                        "<Options Name=\"No type\"><Format>Bmp</Format></Options>"
                        "<options Type=\"1\" Name=\"Wrong name is not read\"><Format>PNG</Format></options>"
                        "<Options Type=\"4\"><AudioBitrate>96000</AudioBitrate></Options>"
                        "</OptionsList>"));
  CAppSettings settings;
  ASSERT_EQ(settings.Load(Wide(m_folder / "options.settings").c_str()), S_OK);
  EXPECT_EQ(static_cast<CImagesOptions*>(settings.FindOptions(OutputTypeImages))->Format, CImagesOptions::FormatPng);
  // The stored "Name" says something else, yet the description stays "Images", since it belongs to
  // the object and is not taken from the file.
  EXPECT_STREQ(settings.FindOptions(OutputTypeImages)->Description, L"Images");
  EXPECT_EQ(static_cast<CMp4Options*>(settings.FindOptions(OutputTypeMp4))->AudioBitrate, 96000);
  // The element gave only an audio bitrate, so the video bitrate keeps its initial -1.
  EXPECT_EQ(static_cast<CMp4Options*>(settings.FindOptions(OutputTypeMp4))->VideoBitrate, -1);
}
