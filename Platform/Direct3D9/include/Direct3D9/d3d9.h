// Direct3D 9: the Direct3D object, the device and its resources.
// The device of this platform is a software device: every surface and texture lives in system memory,
// packed without padding (a row holds exactly what its format needs). Methods that drawing would need
// (vertex buffers, shaders, state blocks, drawing) answer D3DERR_INVALIDCALL.
#pragma once

#include <Win32/Unknown.h>
#include "d3d9types.h"
#include "d3d9caps.h"

// Compiled into the caller, so the check in Direct3DCreate9 compares the caller's header with the
// implementation.
#define D3D_SDK_VERSION 32

// QueryInterface compares these values, so they are part of the binary contract and must equal
// those that client code was built with.
MC_INTERFACE_IID(IDirect3D9, 0x81BDCBCA, 0x64D4, 0x426D, 0xAE, 0x8D, 0xAD, 0x01, 0x47, 0xF4, 0x27, 0x5C);
MC_INTERFACE_IID(IDirect3DDevice9, 0xD0223B96, 0xBF7A, 0x43FD, 0x92, 0xBD, 0xA4, 0x3B, 0x0D, 0x82, 0xB9, 0xEB);
MC_INTERFACE_IID(IDirect3DResource9, 0x05EEC05D, 0x8F7D, 0x4362, 0xB9, 0x99, 0xD1, 0xBA, 0xF3, 0x57, 0xC7, 0x04);
MC_INTERFACE_IID(IDirect3DBaseTexture9, 0x580CA87E, 0x1D3C, 0x4D54, 0x99, 0x1D, 0xB7, 0xD3, 0xE3, 0xC2, 0x98, 0xCE);
MC_INTERFACE_IID(IDirect3DTexture9, 0x85C31227, 0x3DE5, 0x4F00, 0x9B, 0x3A, 0xF1, 0x1A, 0xC3, 0x8C, 0x18, 0xB5);
MC_INTERFACE_IID(IDirect3DSurface9, 0x0CFBAF3A, 0x9FF6, 0x429A, 0x99, 0xB3, 0xA2, 0x79, 0x6A, 0xF8, 0xB8, 0x9B);
MC_INTERFACE_IID(IDirect3DSwapChain9, 0x794950F2, 0xADFC, 0x458A, 0x90, 0x5E, 0x10, 0xA1, 0x0B, 0x0B, 0x50, 0x3B);
MC_INTERFACE_IID(IDirect3DVertexBuffer9, 0xB64BB1B5, 0xFD70, 0x4DF6, 0xBF, 0x91, 0x19, 0xD0, 0xA1, 0x24, 0x55, 0xE3);
MC_INTERFACE_IID(IDirect3DIndexBuffer9, 0x7C9DD65E, 0xD3F7, 0x4529, 0xAC, 0xEE, 0x78, 0x58, 0x30, 0xAC, 0xDE, 0x35);
MC_INTERFACE_IID(IDirect3DVolumeTexture9, 0x2518526C, 0xE789, 0x4111, 0xA7, 0xB9, 0x47, 0xEF, 0x32, 0x8D, 0x13, 0xE6);
MC_INTERFACE_IID(IDirect3DCubeTexture9, 0xFFF32F81, 0xD953, 0x473A, 0x92, 0x23, 0x93, 0xD6, 0x52, 0xAB, 0xA9, 0x3F);

// Interfaces this platform declares only by name (the device refuses to create them).
struct IDirect3DStateBlock9;
// The device's signatures need these names. With an incomplete type a caller can pass pointers or
// null but cannot call a method.
struct IDirect3DVertexDeclaration9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DQuery9;
struct IDirect3DVolumeTexture9;
struct IDirect3DCubeTexture9;
// Completed further down, unlike its neighbours.
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DSwapChain9;
// Named ahead because IDirect3D9 and the resources refer to the device before its definition.
struct IDirect3DDevice9;

// The starting point: a caller asks about adapters, modes and formats here, then creates a device.
// The order of the methods fixes their vtable slots, here and in the other interfaces, so a method
// inserted or moved breaks code already built against them.
struct IDirect3D9 : public IUnknown {
  STDMETHOD(RegisterSoftwareDevice)(void* pInitializeFunction) = 0;
  // STDMETHOD_ names its return type, so the count comes back directly; plain STDMETHOD returns an
  // HRESULT and hands results out through pointers.
  STDMETHOD_(UINT, GetAdapterCount)() = 0;
  STDMETHOD(GetAdapterIdentifier)(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier) = 0;
  STDMETHOD_(UINT, GetAdapterModeCount)(UINT Adapter, D3DFORMAT Format) = 0;
  // Mode runs from 0 to one below GetAdapterModeCount for the same adapter and format.
  STDMETHOD(EnumAdapterModes)(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) = 0;
  STDMETHOD(GetAdapterDisplayMode)(UINT Adapter, D3DDISPLAYMODE* pMode) = 0;
  // The display format and the back buffer format are separate because they may differ, for
  // example by an alpha channel.
  STDMETHOD(CheckDeviceType)(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat, D3DFORMAT BackBufferFormat,
                             BOOL bWindowed) = 0;
  // The answer holds for the combination of usage, resource type and format; a format good for a
  // texture need not do as a render target.
  STDMETHOD(CheckDeviceFormat)(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                               D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) = 0;
  // pQualityLevels may be null when just the yes or no matters.
  STDMETHOD(CheckDeviceMultiSampleType)(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL Windowed,
                                        D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels) = 0;
  STDMETHOD(CheckDepthStencilMatch)(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                    D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) = 0;
  STDMETHOD(CheckDeviceFormatConversion)(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat,
                                         D3DFORMAT TargetFormat) = 0;
  // Can be asked before a device exists; the device has a method of the same name for afterwards.
  STDMETHOD(GetDeviceCaps)(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) = 0;
  STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT Adapter) = 0;
  // The presentation parameters are not const: the call can fill in values left open, such as a
  // back buffer size of 0 taken from the window. The returned device carries a reference that the
  // caller releases.
  STDMETHOD(CreateDevice)(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                          D3DPRESENT_PARAMETERS* pPresentationParameters,
                          IDirect3DDevice9** ppReturnedDeviceInterface) = 0;
};
typedef IDirect3D9* LPDIRECT3D9;

// The common base of surfaces, textures and buffers. Its methods follow the three of IUnknown in
// each derived vtable, so an addition here would shift all of theirs.
struct IDirect3DResource9 : public IUnknown {
  // Hands out a counted reference; forgetting to release it keeps the device alive.
  STDMETHOD(GetDevice)(IDirect3DDevice9** ppDevice) = 0;
  // With D3DSPD_IUNKNOWN in Flags the data is an interface pointer, which the resource then holds
  // a reference to, instead of plain bytes.
  STDMETHOD(SetPrivateData)(REFGUID refguid, const void* pData, DWORD SizeOfData, DWORD Flags) = 0;
  // The size goes in as the buffer's capacity and comes out as the size of the data.
  STDMETHOD(GetPrivateData)(REFGUID refguid, void* pData, DWORD* pSizeOfData) = 0;
  STDMETHOD(FreePrivateData)(REFGUID refguid) = 0;
  // Returns the previous priority, not a status.
  STDMETHOD_(DWORD, SetPriority)(DWORD PriorityNew) = 0;
  STDMETHOD_(DWORD, GetPriority)() = 0;
  STDMETHOD_(void, PreLoad)() = 0;
  STDMETHOD_(D3DRESOURCETYPE, GetType)() = 0;
};

struct IDirect3DSurface9 : public IDirect3DResource9 {
  // For a level of a texture the container is that texture; a surface made on its own answers with
  // its device. Either way the caller releases the result.
  STDMETHOD(GetContainer)(REFIID riid, void** ppContainer) = 0;
  STDMETHOD(GetDesc)(D3DSURFACE_DESC* pDesc) = 0;
  // A null pRect locks the whole surface; otherwise the pointer refers to the rectangle's top left
  // pixel. Step from row to row by the returned Pitch: rows are packed here, so 5 pixels of 16
  // bits take 10 bytes, not the 12 of a row aligned to four bytes.
  STDMETHOD(LockRect)(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) = 0;
  // Ends the access; the pointer from LockRect must not be used afterwards.
  STDMETHOD(UnlockRect)() = 0;
  // Pairs with ReleaseDC on the same surface and with the same handle. The surface cannot be
  // locked while the context is out.
  STDMETHOD(GetDC)(HDC* phdc) = 0;
  STDMETHOD(ReleaseDC)(HDC hdc) = 0;
};
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;

// Defined in full so that code using vertex buffers compiles, although this device does not create
// them.
struct IDirect3DVertexBuffer9 : public IDirect3DResource9 {
  // Offset and size are in bytes, and 0 for both means the whole buffer.
  STDMETHOD(Lock)(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) = 0;
  STDMETHOD(Unlock)() = 0;
  STDMETHOD(GetDesc)(D3DVERTEXBUFFER_DESC* pDesc) = 0;
};
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;


// The type in which textures are bound to the device, so SetTexture and GetTexture work without
// knowing the concrete kind.
struct IDirect3DBaseTexture9 : public IDirect3DResource9 {
  // Returns the previous value. The number is the most detailed level that may be used, so a
  // larger one means a smaller image.
  STDMETHOD_(DWORD, SetLOD)(DWORD LODNew) = 0;
  STDMETHOD_(DWORD, GetLOD)() = 0;
  STDMETHOD_(DWORD, GetLevelCount)() = 0;
  // Concerns textures created with D3DUSAGE_AUTOGENMIPMAP, whose smaller levels are derived from
  // level 0.
  STDMETHOD(SetAutoGenFilterType)(D3DTEXTUREFILTERTYPE FilterType) = 0;
  STDMETHOD_(D3DTEXTUREFILTERTYPE, GetAutoGenFilterType)() = 0;
  STDMETHOD_(void, GenerateMipSubLevels)() = 0;
};

// Level 0 is the full image and each further level halves both sides, never below 1: for 256 x 64,
// level 2 is 64 x 16 and level 7 is 2 x 1.
struct IDirect3DTexture9 : public IDirect3DBaseTexture9 {
  STDMETHOD(GetLevelDesc)(UINT Level, D3DSURFACE_DESC* pDesc) = 0;
  // The surface is a view of the level, not a copy, so writing to it changes the texture. The
  // caller releases it.
  STDMETHOD(GetSurfaceLevel)(UINT Level, IDirect3DSurface9** ppSurfaceLevel) = 0;
  // Works as LockRect of a surface does, for one level; each locked level needs its own
  // UnlockRect.
  STDMETHOD(LockRect)(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) = 0;
  STDMETHOD(UnlockRect)(UINT Level) = 0;
  // Null marks the whole texture. UpdateTexture uses these marks to decide what to copy.
  STDMETHOD(AddDirtyRect)(const RECT* pDirtyRect) = 0;
};
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;

// Covers device state, resource creation, copying between surfaces, and drawing. Getters that
// return an interface add a reference for the caller to release, while setters take a pointer the
// caller still owns. The full set of methods is declared, including those that this device
// refuses, because leaving one out would move the slots behind it.
struct IDirect3DDevice9 : public IUnknown {
  // D3DERR_DEVICENOTRESET means that Reset may be tried now. IMcDeviceLoss::MarkLost brings a
  // device into this state on purpose, so recovery code can be run.
  STDMETHOD(TestCooperativeLevel)() = 0;
  STDMETHOD_(UINT, GetAvailableTextureMem)() = 0;
  STDMETHOD(EvictManagedResources)() = 0;
  STDMETHOD(GetDirect3D)(IDirect3D9** ppD3D9) = 0;
  STDMETHOD(GetDeviceCaps)(D3DCAPS9* pCaps) = 0;
  STDMETHOD(GetDisplayMode)(UINT iSwapChain, D3DDISPLAYMODE* pMode) = 0;
  STDMETHOD(GetCreationParameters)(D3DDEVICE_CREATION_PARAMETERS* pParameters) = 0;
  STDMETHOD(SetCursorProperties)(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) = 0;
  STDMETHOD_(void, SetCursorPosition)(int X, int Y, DWORD Flags) = 0;
  // Returns whether the cursor was shown before, not a status.
  STDMETHOD_(BOOL, ShowCursor)(BOOL bShow) = 0;
  STDMETHOD(CreateAdditionalSwapChain)(D3DPRESENT_PARAMETERS* pPresentationParameters,
                                       IDirect3DSwapChain9** pSwapChain) = 0;
  // Index 0 is the swap chain created together with the device.
  STDMETHOD(GetSwapChain)(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) = 0;
  STDMETHOD_(UINT, GetNumberOfSwapChains)() = 0;
  // Resources in D3DPOOL_DEFAULT, and references to back buffers, have to be released first, or
  // the reset fails. Success ends the state set by MarkLost.
  STDMETHOD(Reset)(D3DPRESENT_PARAMETERS* pPresentationParameters) = 0;
  // Null rectangles mean the whole back buffer and the whole client area; a null window means the
  // one from the presentation parameters.
  STDMETHOD(Present)(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                     const RGNDATA* pDirtyRegion) = 0;
  // The reference must be released before Reset, like other references to the swap chain's
  // surfaces.
  STDMETHOD(GetBackBuffer)(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                           IDirect3DSurface9** ppBackBuffer) = 0;
  STDMETHOD(GetRasterStatus)(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) = 0;
  STDMETHOD(SetDialogBoxMode)(BOOL bEnableDialogs) = 0;
  // Returns nothing, so a caller cannot learn of a failure here.
  STDMETHOD_(void, SetGammaRamp)(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) = 0;
  STDMETHOD_(void, GetGammaRamp)(UINT iSwapChain, D3DGAMMARAMP* pRamp) = 0;
  // Levels of 0 asks for the full chain down to 1 x 1, which is 9 levels for 256 x 256.
  STDMETHOD(CreateTexture)(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                           IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) = 0;
  STDMETHOD(CreateVolumeTexture)(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                 D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE* pSharedHandle) = 0;
  STDMETHOD(CreateCubeTexture)(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                               IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) = 0;
  STDMETHOD(CreateVertexBuffer)(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) = 0;
  STDMETHOD(CreateIndexBuffer)(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                               IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) = 0;
  // Lockable has to be chosen at creation if the pixels are to be reached through LockRect.
  STDMETHOD(CreateRenderTarget)(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9** ppSurface,
                                HANDLE* pSharedHandle) = 0;
  STDMETHOD(CreateDepthStencilSurface)(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                       DWORD MultisampleQuality, BOOL Discard, IDirect3DSurface9** ppSurface,
                                       HANDLE* pSharedHandle) = 0;
  // Copies without scaling or conversion, so the destination is a point: a 100 x 50 source placed
  // at (10, 20) ends at (110, 70).
  STDMETHOD(UpdateSurface)(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                           IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) = 0;
  STDMETHOD(UpdateTexture)(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) = 0;
  // The way to read back a render target: the destination is a system memory surface of the same
  // size and format.
  STDMETHOD(GetRenderTargetData)(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) = 0;
  STDMETHOD(GetFrontBufferData)(UINT iSwapChain, IDirect3DSurface9* pDestSurface) = 0;
  // Takes two rectangles because it may scale; Filter says how pixels are combined when their
  // sizes differ.
  STDMETHOD(StretchRect)(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect, IDirect3DSurface9* pDestSurface,
                         const RECT* pDestRect, D3DTEXTUREFILTERTYPE Filter) = 0;
  // A null pRect fills the whole surface. The colour is given as ARGB and converted to the
  // surface's format.
  STDMETHOD(ColorFill)(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) = 0;
  STDMETHOD(CreateOffscreenPlainSurface)(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                         IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) = 0;
  // Index 0 cannot be set to null, and setting it resets the viewport to the whole new target.
  STDMETHOD(SetRenderTarget)(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) = 0;
  STDMETHOD(GetRenderTarget)(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) = 0;
  // Null detaches the depth surface.
  STDMETHOD(SetDepthStencilSurface)(IDirect3DSurface9* pNewZStencil) = 0;
  STDMETHOD(GetDepthStencilSurface)(IDirect3DSurface9** ppZStencilSurface) = 0;
  // Each BeginScene needs its EndScene before the next one; scenes do not nest.
  STDMETHOD(BeginScene)() = 0;
  STDMETHOD(EndScene)() = 0;
  // Count 0 goes with null pRects and clears the whole viewport. Flags choose among colour, depth
  // and stencil, and the values for parts not chosen are ignored.
  STDMETHOD(Clear)(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) = 0;
  STDMETHOD(SetTransform)(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) = 0;
  STDMETHOD(GetTransform)(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) = 0;
  // Combines the matrix with the current one instead of replacing it, so repeated calls
  // accumulate.
  STDMETHOD(MultiplyTransform)(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) = 0;
  STDMETHOD(SetViewport)(const D3DVIEWPORT9* pViewport) = 0;
  STDMETHOD(GetViewport)(D3DVIEWPORT9* pViewport) = 0;
  STDMETHOD(SetMaterial)(const D3DMATERIAL9* pMaterial) = 0;
  STDMETHOD(GetMaterial)(D3DMATERIAL9* pMaterial) = 0;
  STDMETHOD(SetLight)(DWORD Index, const D3DLIGHT9* pLight) = 0;
  STDMETHOD(GetLight)(DWORD Index, D3DLIGHT9* pLight) = 0;
  // Separate from SetLight, so a light can be switched off and on without giving its properties
  // again.
  STDMETHOD(LightEnable)(DWORD Index, BOOL Enable) = 0;
  STDMETHOD(GetLightEnable)(DWORD Index, BOOL* pEnable) = 0;
  STDMETHOD(SetClipPlane)(DWORD Index, const float* pPlane) = 0;
  STDMETHOD(GetClipPlane)(DWORD Index, float* pPlane) = 0;
  // Values are passed as a DWORD even for float states, by their bits and not by conversion: 1.0f
  // goes in as 0x3F800000.
  STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE State, DWORD Value) = 0;
  STDMETHOD(GetRenderState)(D3DRENDERSTATETYPE State, DWORD* pValue) = 0;
  STDMETHOD(CreateStateBlock)(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) = 0;
  STDMETHOD(BeginStateBlock)() = 0;
  STDMETHOD(EndStateBlock)(IDirect3DStateBlock9** ppSB) = 0;
  STDMETHOD(SetClipStatus)(const D3DCLIPSTATUS9* pClipStatus) = 0;
  STDMETHOD(GetClipStatus)(D3DCLIPSTATUS9* pClipStatus) = 0;
  STDMETHOD(GetTexture)(DWORD Stage, IDirect3DBaseTexture9** ppTexture) = 0;
  // Null unbinds the stage. A bound texture is held by the device, so unbind it when it should go
  // away.
  STDMETHOD(SetTexture)(DWORD Stage, IDirect3DBaseTexture9* pTexture) = 0;
  STDMETHOD(GetTextureStageState)(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) = 0;
  STDMETHOD(SetTextureStageState)(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) = 0;
  STDMETHOD(GetSamplerState)(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) = 0;
  // Filtering and addressing are set here per sampler, apart from the blending set by
  // SetTextureStageState.
  STDMETHOD(SetSamplerState)(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) = 0;
  STDMETHOD(ValidateDevice)(DWORD* pNumPasses) = 0;
  // A palette has 256 entries, so pEntries must point to that many.
  STDMETHOD(SetPaletteEntries)(UINT PaletteNumber, const PALETTEENTRY* pEntries) = 0;
  STDMETHOD(GetPaletteEntries)(UINT PaletteNumber, PALETTEENTRY* pEntries) = 0;
  STDMETHOD(SetCurrentTexturePalette)(UINT PaletteNumber) = 0;
  STDMETHOD(GetCurrentTexturePalette)(UINT* PaletteNumber) = 0;
  STDMETHOD(SetScissorRect)(const RECT* pRect) = 0;
  STDMETHOD(GetScissorRect)(RECT* pRect) = 0;
  STDMETHOD(SetSoftwareVertexProcessing)(BOOL bSoftware) = 0;
  STDMETHOD_(BOOL, GetSoftwareVertexProcessing)() = 0;
  STDMETHOD(SetNPatchMode)(float nSegments) = 0;
  STDMETHOD_(float, GetNPatchMode)() = 0;
  // Counts primitives, not vertices: 2 triangles need 6 vertices as a list but 4 as a strip.
  STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) = 0;
  // BaseVertexIndex is added to each index read, so with a base of 100 the index 5 means vertex
  // 105. It is signed, unlike the other counts.
  STDMETHOD(DrawIndexedPrimitive)(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                  UINT NumVertices, UINT startIndex, UINT primCount) = 0;
  // Reads vertices straight from the caller's memory instead of a vertex buffer; the stride is the
  // distance in bytes between two of them.
  STDMETHOD(DrawPrimitiveUP)(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                             const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) = 0;
  STDMETHOD(DrawIndexedPrimitiveUP)(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                    UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                    const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) = 0;
  STDMETHOD(ProcessVertices)(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount,
                             IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9* pVertexDecl,
                             DWORD Flags) = 0;
  // The array carries no count; its end is marked by the D3DDECL_END element.
  STDMETHOD(CreateVertexDeclaration)(const D3DVERTEXELEMENT9* pVertexElements,
                                     IDirect3DVertexDeclaration9** ppDecl) = 0;
  STDMETHOD(SetVertexDeclaration)(IDirect3DVertexDeclaration9* pDecl) = 0;
  STDMETHOD(GetVertexDeclaration)(IDirect3DVertexDeclaration9** ppDecl) = 0;
  STDMETHOD(SetFVF)(DWORD FVF) = 0;
  STDMETHOD(GetFVF)(DWORD* pFVF) = 0;
  STDMETHOD(CreateVertexShader)(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) = 0;
  STDMETHOD(SetVertexShader)(IDirect3DVertexShader9* pShader) = 0;
  STDMETHOD(GetVertexShader)(IDirect3DVertexShader9** ppShader) = 0;
  STDMETHOD(SetVertexShaderConstantF)(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) = 0;
  STDMETHOD(GetVertexShaderConstantF)(UINT StartRegister, float* pConstantData, UINT Vector4fCount) = 0;
  STDMETHOD(SetVertexShaderConstantI)(UINT StartRegister, const int* pConstantData, UINT Vector4iCount) = 0;
  STDMETHOD(GetVertexShaderConstantI)(UINT StartRegister, int* pConstantData, UINT Vector4iCount) = 0;
  // Here each register is a single BOOL, so the count equals the number of array elements.
  STDMETHOD(SetVertexShaderConstantB)(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) = 0;
  STDMETHOD(GetVertexShaderConstantB)(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) = 0;
  // Offset and stride are both in bytes.
  STDMETHOD(SetStreamSource)(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                             UINT Stride) = 0;
  STDMETHOD(GetStreamSource)(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                             UINT* pStride) = 0;
  STDMETHOD(SetStreamSourceFreq)(UINT StreamNumber, UINT Setting) = 0;
  STDMETHOD(GetStreamSourceFreq)(UINT StreamNumber, UINT* pSetting) = 0;
  STDMETHOD(SetIndices)(IDirect3DIndexBuffer9* pIndexData) = 0;
  STDMETHOD(GetIndices)(IDirect3DIndexBuffer9** ppIndexData) = 0;
  STDMETHOD(CreatePixelShader)(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) = 0;
  STDMETHOD(SetPixelShader)(IDirect3DPixelShader9* pShader) = 0;
  STDMETHOD(GetPixelShader)(IDirect3DPixelShader9** ppShader) = 0;
  STDMETHOD(SetPixelShaderConstantF)(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) = 0;
  STDMETHOD(GetPixelShaderConstantF)(UINT StartRegister, float* pConstantData, UINT Vector4fCount) = 0;
  STDMETHOD(SetPixelShaderConstantI)(UINT StartRegister, const int* pConstantData, UINT Vector4iCount) = 0;
  STDMETHOD(GetPixelShaderConstantI)(UINT StartRegister, int* pConstantData, UINT Vector4iCount) = 0;
  STDMETHOD(SetPixelShaderConstantB)(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) = 0;
  STDMETHOD(GetPixelShaderConstantB)(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) = 0;
  STDMETHOD(DrawRectPatch)(UINT Handle, const float* pNumSegs, const D3DRECTPATCH_INFO* pRectPatchInfo) = 0;
  STDMETHOD(DrawTriPatch)(UINT Handle, const float* pNumSegs, const D3DTRIPATCH_INFO* pTriPatchInfo) = 0;
  STDMETHOD(DeletePatch)(UINT Handle) = 0;
  // A null ppQuery asks just whether the query type is supported, without creating one.
  STDMETHOD(CreateQuery)(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) = 0;
};
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;

extern "C" {
// Creates the Direct3D object; null unless SDKVersion is D3D_SDK_VERSION.
IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion);
}
