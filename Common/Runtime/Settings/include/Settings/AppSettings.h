// The operator's preferences of the main program, kept in the settings file "Mattecraft.settings"
// ("AppSettings"): source and texture names, time line, default output, window and panes, queries,
// last folders, the compressor switches, the default options of every output type and the codec list.
// Flags count as set only when they equal 1; texts are owned (new[]) and null when unset.
#pragma once

#include <Options/OptionsProvider.h>
#include <Runtime/SeriallizeBase.h>
#include <Settings/RuntimeComponentConfig.h>
#include <Settings/WideString.h>

#include <string>

class CAppSettings : public CSeriallizeBase, public COptionsProvider {
 public:
  // Task panes of the main window, in the order of the settings file.
  enum Pane {
    PaneScene,
    PaneASource,
    PaneBSource,
    PaneCSource,
    PaneOutput,
    PaneChromakey,
    PaneLights,
    PaneObjects,
    PaneShadows,
    PaneColors,
    PaneCamera,
    PaneBackground,
    PaneOverlay,
    PaneCount
  };
  // Largest output width or height a surface can hold.
  static const LONG kMaxOutputSize = 8192;

  CAppSettings();
  ~CAppSettings() override;

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* root) override;
  HRESULT ReadElement(IXMLDOMElement* root) override;

  // Frees the source names and textures and the last paths.
  void ClearStrings();
  void SetDefaults();
  void SetBackgroundName(LPCWSTR text) { AssignWideString(&BackgroundName, text); }
  void SetBackgroundTexture(LPCWSTR text) { AssignWideString(&BackgroundTexture, text); }
  void SetOverlayName(LPCWSTR text) { AssignWideString(&OverlayName, text); }
  void SetOverlayTexture(LPCWSTR text) { AssignWideString(&OverlayTexture, text); }

  // The codec configuration, enumerated with the compressor switches first when it was not yet.
  CRuntimeComponentConfig* GetCodecsConfig();

  // The settings file in the user's local application data folder ("<folder>/Mattecraft/
  // Mattecraft.settings"), its folder made when missing; folderExisted tells whether it was there.
  // False when the data folder cannot be read.
  static bool GetSettingsFilePath(std::wstring* path, bool* folderExisted);
  // Start-up: loads the settings file when its folder existed, enumerates the codecs when no list
  // was stored, and saves at once when the codec list changed.
  void LoadUserSettings();
  // Saves the settings file; nothing when the data folder cannot be read.
  HRESULT SaveUserSettings();

  LONG ShowStartScreen;
  LONG CheckForUpdate;
  LPWSTR BackgroundName;
  LPWSTR BackgroundTexture;
  LPWSTR OverlayName;
  LPWSTR OverlayTexture;
  // Video sources A, B and C: the virtual set's texture names and the source names; null writes the
  // standard names.
  LPWSTR SourceName[3];
  LPWSTR SourceTexture[3];
  LONG TimeLineSteps;
  LONG TimeLineByFrames;
  LONG DefaultOutputType;
  LONG OutputWidth;
  LONG OutputHeight;
  LONG WindowWidth;
  LONG WindowHeight;
  LONG WindowMaximized;
  LONG PaneOpen[PaneCount];
  // 0 stretched, 1 pan-scan, 2 letterbox.
  LONG ViewingMode;
  LONG SaveQuery;
  LONG QuitQuery;
  LPWSTR LastPathScenes;
  LPWSTR LastPathProjects;
  LPWSTR LastPathSources;
  LONG AlwaysRenderFromZero;
  LONG QuickTime;
  LONG AnimateVideoPlane;
  LONG UseInstalledVideo;
  LONG UseInstalledAudio;

 private:
  CRuntimeComponentConfig* m_config;
};

// Replaces *target by the virtual-sets folder: the machine's "VirtualSetsFolder" setting, else the
// folder "Mattecraft" in the user's documents (made when missing); null when neither exists.
void GetVirtualSetsFolder(LPWSTR* target);
