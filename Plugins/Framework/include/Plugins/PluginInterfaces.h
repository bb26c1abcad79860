// The plug-in object model: a library's plug-in object (IPlugin) describes the library and makes its
// objects; container writers describe themselves through IPluginObject / IPluginObjectContainer.
#pragma once

#include <Win32/Windows.h>

namespace Plugins {
struct IPlugin;
struct IPluginObject;
struct IPluginObjectContainer;
struct IPluginObjectInit;
}  // namespace Plugins

// {BE34200D-E4BE-4992-A768-F1D682F61861}
DEFINE_GUID(IID_IPlugin, 0xBE34200D, 0xE4BE, 0x4992, 0xA7, 0x68, 0xF1, 0xD6, 0x82, 0xF6, 0x18, 0x61);
MC_DEFINE_IID_TRAIT(Plugins::IPlugin, IID_IPlugin);
// {68C2A3EE-D8A3-4B66-B5D8-E9F997E800BE}
DEFINE_GUID(IID_IPluginObject, 0x68C2A3EE, 0xD8A3, 0x4B66, 0xB5, 0xD8, 0xE9, 0xF9, 0x97, 0xE8, 0x00, 0xBE);
MC_DEFINE_IID_TRAIT(Plugins::IPluginObject, IID_IPluginObject);
// {BF2A8D06-EC02-446F-8B47-3282629D116A}
DEFINE_GUID(IID_IPluginObjectContainer, 0xBF2A8D06, 0xEC02, 0x446F, 0x8B, 0x47, 0x32, 0x82, 0x62, 0x9D, 0x11, 0x6A);
MC_DEFINE_IID_TRAIT(Plugins::IPluginObjectContainer, IID_IPluginObjectContainer);
// {72C5480F-20A1-4424-994D-D79FBE769EA1}
DEFINE_GUID(IID_IPluginObjectInit, 0x72C5480F, 0x20A1, 0x4424, 0x99, 0x4D, 0xD7, 0x9F, 0xBE, 0x76, 0x9E, 0xA1);
MC_DEFINE_IID_TRAIT(Plugins::IPluginObjectInit, IID_IPluginObjectInit);

namespace Plugins {

// What IPlugin::GetInfo fills.
struct PLUGIN_INFO {
  LONG nType;
  LONG nVersion;
  WCHAR szDescription[260];
  LONG nObjectCount;
};

// What IPluginObject::GetInfo and IPlugin::GetObjectInfo fill.
struct PLUGIN_OBJECT_INFO {
  LONG nType;
  WCHAR szName[260];
  CLSID clsid;
};

// Object type of every container writer.
const LONG PLUGIN_OBJECT_CONTAINER = 3;

struct IPluginObject;

struct IPlugin : public IUnknown {
  STDMETHOD_(LONG, GetType)() = 0;
  STDMETHOD_(LONG, GetVersion)() = 0;
  STDMETHOD_(LPCWSTR, GetDescription)() = 0;
  STDMETHOD(GetInfo)(PLUGIN_INFO* info) = 0;
  STDMETHOD(GetObjectInfo)(int index, PLUGIN_OBJECT_INFO* info) = 0;
  STDMETHOD_(LONG, GetObjectCount)() = 0;
  STDMETHOD(CreateObject)(REFCLSID clsid, IPluginObject** object) = 0;
};

struct IPluginObject : public IUnknown {
  STDMETHOD_(LONG, GetType)() = 0;
  STDMETHOD_(LPCWSTR, GetName)() = 0;
  STDMETHOD(GetInfo)(PLUGIN_OBJECT_INFO* info) = 0;
  STDMETHOD(GetClassID)(CLSID* clsid) = 0;
};

struct IPluginObjectContainer : public IPluginObject {
  STDMETHOD_(DWORD, GetFourCC)() = 0;
  STDMETHOD_(LPCWSTR, GetExtension)() = 0;
};

// Optional: CreateObject calls Init on a new object that offers it.
struct IPluginObjectInit : public IUnknown {
  STDMETHOD(Init)() = 0;
};

}  // namespace Plugins
