// The software device: creates system-memory surfaces, textures and vertex buffers, copies between them
// and draws fixed-function triangles in software. Shaders and index buffers answer D3DERR_INVALIDCALL.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include <Direct3D9/McDeviceLoss.h>
#include <Direct3D9/d3d9.h>

#include "ResourceOwner.h"

class CDirect3DSurface9;

// Setters such as SetFVF, SetTransform and SetStreamSource only store state under m_lock; nothing
// is checked for consistency until a draw. DrawPrimitive and DrawPrimitiveUP find the vertex bytes
// and hand them to DrawVertices, which reads the whole state afresh and draws straight into the
// render target's memory. The private ResourceOwner base is the face the device shows to the
// resources it creates: they report their birth and death through it, so they need to know nothing
// else of this class.
class CDirect3DDevice9 : public IDirect3DDevice9, public IMcDeviceLoss, private mcd3d::ResourceOwner {
 public:
  // Validates the parameters, makes the back buffer and fills in what the caller left to the device.
  static HRESULT Create(IDirect3D9* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                        D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Implemented
  STDMETHODIMP TestCooperativeLevel() override;
  // IMcDeviceLoss
  STDMETHODIMP MarkLost() override;
  STDMETHODIMP_(UINT) GetAvailableTextureMem() override;
  STDMETHODIMP EvictManagedResources() override;
  STDMETHODIMP GetDirect3D(IDirect3D9** ppD3D9) override;
  STDMETHODIMP GetDeviceCaps(D3DCAPS9* pCaps) override;
  STDMETHODIMP GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
  STDMETHODIMP GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
  STDMETHODIMP_(UINT) GetNumberOfSwapChains() override;
  STDMETHODIMP Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
  STDMETHODIMP GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) override;
  STDMETHODIMP SetDialogBoxMode(BOOL bEnableDialogs) override;
  STDMETHODIMP CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override;
  STDMETHODIMP CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
  STDMETHODIMP CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Discard, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
  STDMETHODIMP UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect, IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) override;
  STDMETHODIMP UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) override;
  STDMETHODIMP GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override;
  STDMETHODIMP StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect, IDirect3DSurface9* pDestSurface, const RECT* pDestRect, D3DTEXTUREFILTERTYPE Filter) override;
  STDMETHODIMP ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;
  STDMETHODIMP CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
  STDMETHODIMP SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
  STDMETHODIMP GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
  STDMETHODIMP SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
  STDMETHODIMP GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;
  STDMETHODIMP BeginScene() override;
  STDMETHODIMP EndScene() override;
  STDMETHODIMP Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
  STDMETHODIMP SetViewport(const D3DVIEWPORT9* pViewport) override;
  STDMETHODIMP GetViewport(D3DVIEWPORT9* pViewport) override;
  STDMETHODIMP SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
  STDMETHODIMP GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
  STDMETHODIMP GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
  STDMETHODIMP SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
  STDMETHODIMP GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
  STDMETHODIMP SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
  STDMETHODIMP GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
  STDMETHODIMP SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
  STDMETHODIMP SetSoftwareVertexProcessing(BOOL bSoftware) override;
  STDMETHODIMP_(BOOL) GetSoftwareVertexProcessing() override;
  // A shared handle is refused, as is a pool above D3DPOOL_SCRATCH. When the buffer cannot be made
  // for whatever reason the caller gets D3DERR_INVALIDCALL and a null pointer.
  STDMETHODIMP CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool, IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override;
  // Copies the matrix, so the caller's memory may go away afterwards. State is used as a plain key
  // and is not checked against the known transform types.
  STDMETHODIMP SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
  // A transform that was never set reads as the identity; asking for it is not an error.
  STDMETHODIMP GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
  // The given matrix goes on the left of the product. With row vectors this means it acts on a
  // vertex before the transform already stored.
  STDMETHODIMP MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
  // Needs a bound stream and an open scene. The first byte read is offset + StartVertex * stride:
  // with offset 16, StartVertex 3 and stride 24 that is byte 88 of the buffer.
  STDMETHODIMP DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
  // Unbinds stream 0 as a side effect, even when the draw is refused afterwards for its primitive
  // type or state. A later DrawPrimitive fails until SetStreamSource is called again.
  STDMETHODIMP DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
  // Accepts any value. Whether the combination can be drawn is decided by DrawVertices, so an
  // unsuitable FVF shows up as a failed draw and not here.
  STDMETHODIMP SetFVF(DWORD FVF) override;
  STDMETHODIMP GetFVF(DWORD* pFVF) override;
  // Stream 0 is the only one that exists; other numbers are refused. Offset and stride are stored
  // unchecked and are judged at the draw. A null buffer unbinds the stream.
  STDMETHODIMP SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes, UINT Stride) override;
  // Hands out a reference that the caller must release. With nothing bound the call still succeeds
  // and returns a null buffer. All three output pointers are required.
  STDMETHODIMP GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes, UINT* pStride) override;
  // Not offered by the software device
  STDMETHODIMP SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override;
  STDMETHODIMP_(void) SetCursorPosition(int X, int Y, DWORD Flags) override;
  STDMETHODIMP_(BOOL) ShowCursor(BOOL bShow) override;
  STDMETHODIMP CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain9** pSwapChain) override;
  STDMETHODIMP GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override;
  STDMETHODIMP Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride, const RGNDATA* pDirtyRegion) override;
  STDMETHODIMP GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override;
  STDMETHODIMP_(void) SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) override;
  STDMETHODIMP_(void) GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override;
  STDMETHODIMP CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE* pSharedHandle) override;
  STDMETHODIMP CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override;
  STDMETHODIMP CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override;
  STDMETHODIMP GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override;
  STDMETHODIMP SetMaterial(const D3DMATERIAL9* pMaterial) override;
  STDMETHODIMP GetMaterial(D3DMATERIAL9* pMaterial) override;
  STDMETHODIMP SetLight(DWORD Index, const D3DLIGHT9* pLight) override;
  STDMETHODIMP GetLight(DWORD Index, D3DLIGHT9* pLight) override;
  STDMETHODIMP LightEnable(DWORD Index, BOOL Enable) override;
  STDMETHODIMP GetLightEnable(DWORD Index, BOOL* pEnable) override;
  STDMETHODIMP SetClipPlane(DWORD Index, const float* pPlane) override;
  STDMETHODIMP GetClipPlane(DWORD Index, float* pPlane) override;
  STDMETHODIMP CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override;
  STDMETHODIMP BeginStateBlock() override;
  STDMETHODIMP EndStateBlock(IDirect3DStateBlock9** ppSB) override;
  STDMETHODIMP SetClipStatus(const D3DCLIPSTATUS9* pClipStatus) override;
  STDMETHODIMP GetClipStatus(D3DCLIPSTATUS9* pClipStatus) override;
  STDMETHODIMP ValidateDevice(DWORD* pNumPasses) override;
  STDMETHODIMP SetPaletteEntries(UINT PaletteNumber, const PALETTEENTRY* pEntries) override;
  STDMETHODIMP GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY* pEntries) override;
  STDMETHODIMP SetCurrentTexturePalette(UINT PaletteNumber) override;
  STDMETHODIMP GetCurrentTexturePalette(UINT* PaletteNumber) override;
  STDMETHODIMP SetScissorRect(const RECT* pRect) override;
  STDMETHODIMP GetScissorRect(RECT* pRect) override;
  STDMETHODIMP SetNPatchMode(float nSegments) override;
  STDMETHODIMP_(float) GetNPatchMode() override;
  STDMETHODIMP DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex, UINT NumVertices, UINT startIndex, UINT primCount) override;
  STDMETHODIMP DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices, UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat, const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
  STDMETHODIMP ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount, IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9* pVertexDecl, DWORD Flags) override;
  STDMETHODIMP CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements, IDirect3DVertexDeclaration9** ppDecl) override;
  STDMETHODIMP SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
  STDMETHODIMP GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
  STDMETHODIMP CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) override;
  STDMETHODIMP SetVertexShader(IDirect3DVertexShader9* pShader) override;
  STDMETHODIMP GetVertexShader(IDirect3DVertexShader9** ppShader) override;
  STDMETHODIMP SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) override;
  STDMETHODIMP GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
  STDMETHODIMP SetVertexShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount) override;
  STDMETHODIMP GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override;
  STDMETHODIMP SetVertexShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
  STDMETHODIMP GetVertexShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override;
  STDMETHODIMP SetStreamSourceFreq(UINT StreamNumber, UINT Setting) override;
  STDMETHODIMP GetStreamSourceFreq(UINT StreamNumber, UINT* pSetting) override;
  STDMETHODIMP SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
  STDMETHODIMP GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;
  STDMETHODIMP CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) override;
  STDMETHODIMP SetPixelShader(IDirect3DPixelShader9* pShader) override;
  STDMETHODIMP GetPixelShader(IDirect3DPixelShader9** ppShader) override;
  STDMETHODIMP SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) override;
  STDMETHODIMP GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
  STDMETHODIMP SetPixelShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount) override;
  STDMETHODIMP GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override;
  STDMETHODIMP SetPixelShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
  STDMETHODIMP GetPixelShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override;
  STDMETHODIMP DrawRectPatch(UINT Handle, const float* pNumSegs, const D3DRECTPATCH_INFO* pRectPatchInfo) override;
  STDMETHODIMP DrawTriPatch(UINT Handle, const float* pNumSegs, const D3DTRIPATCH_INFO* pTriPatchInfo) override;
  STDMETHODIMP DeletePatch(UINT Handle) override;
  STDMETHODIMP CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override;
 private:
  // Private, so a device cannot be built by outside code; the static Create is the way in.
  CDirect3DDevice9() = default;
  // Private, so neither a stack object nor an outside delete is possible. Lifetime runs through
  // m_refs and m_resources.
  ~CDirect3DDevice9();
  HRESULT ApplyPresentParameters(D3DPRESENT_PARAMETERS* params);
  void Unbind();
  // Looks up a stored render state and gives fallback when the application never set it. Takes no
  // lock itself, so the caller must already hold m_lock.
  DWORD RenderState(DWORD state, DWORD fallback);
  // The same lookup for one sampler's state, under the same locking rule as RenderState.
  DWORD SamplerState(DWORD sampler, DWORD type, DWORD fallback);
  // Draws count primitives from vertices laid out as the current FVF with the given stride.
  HRESULT DrawVertices(D3DPRIMITIVETYPE type, UINT count, const BYTE* data, size_t size, UINT stride);
  // ResourceOwner
  void AddResource() override;
  // Called from the destructor of a resource that counted itself with AddResource, so the two
  // calls must stay paired one to one.
  void ReleaseResource() override;
  // Returns the pointer without adding a reference. A caller that passes it on, as the surface's
  // GetDevice does, has to call AddRef first.
  IDirect3DDevice9* Device() override { return this; }

  // Starts at 1, which is the reference the creator of the device holds.
  std::atomic<ULONG> m_refs{1};
  // With two live resources and a device still in use the count is 3. It falls to 2 when the last
  // public reference goes, and to 0 when both resources are gone, so resources can outlive the
  // application's own hold on the device.
  std::atomic<ULONG> m_resources{1};  // live resources, plus one while the device has public references
  // Recursive because public methods call each other while holding it: MultiplyTransform and
  // DrawVertices call GetTransform, and DrawPrimitiveUP calls SetStreamSource. A plain mutex would
  // deadlock there.
  std::recursive_mutex m_lock;
  IDirect3D9* m_d3d = nullptr;  // one reference
  D3DDEVICE_CREATION_PARAMETERS m_creation{};
  D3DPRESENT_PARAMETERS m_present{};
  IDirect3DSurface9* m_backBuffer = nullptr;    // one reference
  // Must be set and must answer IID_IMcSurfaceMemory, or every draw of one or more primitives
  // fails.
  IDirect3DSurface9* m_renderTarget = nullptr;  // one reference
  // Indexed by stage. A draw samples stage 0 alone, and only when the FVF has at least one set of
  // texture coordinates.
  IDirect3DBaseTexture9* m_textures[16] = {};   // one reference each
  // Serves a draw twice: it maps clip space to pixels and depth, and its rectangle is the clip
  // area for the rasterizer. The second use also applies to vertices that arrive already in screen
  // space.
  D3DVIEWPORT9 m_viewport{};
  IDirect3DVertexBuffer9* m_stream = nullptr;  // one reference
  // In bytes, not vertices; added before StartVertex * stride.
  UINT m_streamOffset = 0;
  // In bytes. It may be larger than the vertex that m_fvf describes, but a smaller one makes the
  // draw fail.
  UINT m_streamStride = 0;
  // The initial 0 names no position format, so drawing fails until SetFVF has been called.
  DWORD m_fvf = 0;
  // A map suits the sparse keys: D3DTS_VIEW is 2 while D3DTS_WORLD is 256.
  std::map<DWORD, D3DMATRIX> m_transforms;  // identity when absent
  // DrawVertices refuses to work while this is false, even for zero primitives.
  bool m_inScene = false;
  // Atomic, so it can be read and written without holding m_lock.
  std::atomic<bool> m_lost{false};  // until the next successful Reset
  BOOL m_softwareVertexProcessing = TRUE;
  // Holds explicit values; a missing key is normal. DrawVertices then supplies its own fallback:
  // counter-clockwise culling, blending off, and the factors ONE and ZERO.
  std::map<DWORD, DWORD> m_renderStates;
  // Keyed by sampler number, then state type. For sampler 0 a draw falls back to point filtering
  // and wrapped addressing when a key is missing.
  std::map<std::pair<DWORD, DWORD>, DWORD> m_samplerStates;
  std::map<std::pair<DWORD, DWORD>, DWORD> m_stageStates;
};
