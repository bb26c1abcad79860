// The filter graph manager and the in-process registration of the layer's own COM classes.
#pragma once

#include "DShow.h"

// Makes CLSID_FilterGraph, CLSID_SystemClock, CLSID_FilterMapper2, CLSID_MemoryAllocator,
// CLSID_SystemDeviceEnum and CLSID_CaptureGraphBuilder2 creatable with CoCreateInstance in this process (COM must be initialised).
// Calling it again does nothing.
HRESULT McRegisterStreamingClasses();

// The factory table of those classes (what the mc_quartz server library exports and registers).
class CFactoryTemplate;
const CFactoryTemplate* McStreamingClassTable(int* pCount);

// Creates a filter graph manager directly.
HRESULT McCreateFilterGraph(IUnknown* pUnkOuter, REFIID riid, void** ppv);

// How graph events reach a notify window. Without a hook the graph posts the message with the
// windowing layer's PostMessageW when the program contains it (wParam 0, lParam the instance data);
// a hook replaces that (tests, or programs with their own message loop).
typedef void (*McGraphNotifyHook)(OAHWND hwnd, LONG msg, LONG_PTR instanceData);
void McSetGraphNotifyHook(McGraphNotifyHook hook);
