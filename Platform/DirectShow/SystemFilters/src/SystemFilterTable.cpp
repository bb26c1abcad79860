/*
 * Holds the class factory table of the system filters and registers or removes them. The constants
 * build on each other: media types go into pins, pins into filter setups, and setups into the
 * factory templates or, for the compressors, into the category entries. RegisterSystemFilters
 * walks three stages in order: the classes and filters of the template table, then the compressor
 * categories through the filter mapper, then the file extensions that point to the media source. A
 * failing stage ends the run, and what earlier stages did is not rolled back.
 */
#include <Registry/Registry.h>
#include <SystemFilters/SystemFilterIds.h>
#include <SystemFilters/SystemFilterTable.h>

#include <DirectShow/FilterGraph.h>

#include <dlfcn.h>

#include <string>

#include "CAsyncFileSource.h"
#include "CAudioDecoder.h"
#include "CAudioCompressor.h"
#include "CAudioRenderer.h"
#include "CAviDecompressor.h"
#include "CAviMux.h"
#include "CColourSpaceConverter.h"
#include "CFileWriter.h"
#include "CMediaSource.h"
#include "CMpeg2Multiplexer.h"
#include "CMpeg2VideoEncoder.h"
#include "CMpegAudioEncoder.h"
#include "CMediaSplitter.h"
#include "CVideoCompressor.h"
#include "CVideoRenderer.h"
#include "MediaFormats.h"
#include "ReadableExtensions.h"

namespace sysfilters {
namespace {

// ---- Setup records ---------------------------------------------------------------------------
const REGPINTYPES kAnyType[] = {{&GUID_NULL, &GUID_NULL}};
// GUID_NULL as a subtype is a wildcard: the pin is listed for any subtype of that major type.
const REGPINTYPES kStreamType[] = {{&MEDIATYPE_Stream, &GUID_NULL}};
const REGPINTYPES kAviStreamType[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi}};
const REGPINTYPES kVideoAny[] = {{&MEDIATYPE_Video, &GUID_NULL}};
const REGPINTYPES kAudioAny[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const REGPINTYPES kMuxInputs[] = {{&MEDIATYPE_Video, &GUID_NULL}, {&MEDIATYPE_Audio, &GUID_NULL}};
// The layouts accepted as input by the converter, the encoders and the video renderer; the media
// source lists them as output.
const REGPINTYPES kUncompressed[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                                     {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},  {&MEDIATYPE_Video, &MEDIASUBTYPE_I420},
                                     {&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},  {&MEDIATYPE_Video, &MEDIASUBTYPE_NV12}};
// A subset of kUncompressed: YV12 and NV12 are taken in but not listed as output.
const REGPINTYPES kConverterOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                                     {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}, {&MEDIATYPE_Video, &MEDIASUBTYPE_I420}};
const REGPINTYPES kPcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGPINTYPES kMjpg[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MJPG}};
// The subtype stays open here, unlike the Motion JPEG and MP3 lists, which name theirs.
const REGPINTYPES kMp4v[] = {{&MEDIATYPE_Video, &GUID_NULL}};
const REGPINTYPES kMp3[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_MP3}};
const REGPINTYPES kAviFile[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi}};
const REGPINTYPES kMpeg2Video[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO}};
const REGPINTYPES kMpegAudio[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload}};
const REGPINTYPES kSplitterOut[] = {{&MEDIATYPE_Video, &GUID_NULL}, {&MEDIATYPE_Audio, &GUID_NULL}};

// The macro takes output before rendered, while the structure stores rendered first, so the two
// are swapped in the body. The types argument must be an array, not a pointer, for the sizeof
// division to give the number of types.
#define MC_PIN(name, output, rendered, many, types) \
  { const_cast<LPWSTR>(name), rendered, output, FALSE, many, &CLSID_NULL, nullptr, sizeof(types) / sizeof(types[0]), types }

const AMOVIESETUP_PIN kFileWriterPins[] = {MC_PIN(L"in", FALSE, TRUE, FALSE, kAnyType)};
// The input is marked as many because a filter may have several instances of that pin; the output
// exists once.
const AMOVIESETUP_PIN kAviMuxPins[] = {MC_PIN(L"Input 01", FALSE, FALSE, TRUE, kMuxInputs),
                                       MC_PIN(L"AVI Out", TRUE, FALSE, FALSE, kAviStreamType)};
const AMOVIESETUP_PIN kAsyncPins[] = {MC_PIN(L"Output", TRUE, FALSE, FALSE, kStreamType)};
const AMOVIESETUP_PIN kSourcePins[] = {MC_PIN(L"Video", TRUE, FALSE, FALSE, kUncompressed),
                                       MC_PIN(L"Audio", TRUE, FALSE, FALSE, kPcm)};
const AMOVIESETUP_PIN kDecompressorPins[] = {MC_PIN(L"XForm In", FALSE, FALSE, FALSE, kVideoAny),
                                             MC_PIN(L"XForm Out", TRUE, FALSE, FALSE, kConverterOut)};
const AMOVIESETUP_PIN kConverterPins[] = {MC_PIN(L"XForm In", FALSE, FALSE, FALSE, kUncompressed),
                                          MC_PIN(L"XForm Out", TRUE, FALSE, FALSE, kConverterOut)};
const AMOVIESETUP_PIN kVideoRendererPins[] = {MC_PIN(L"Input", FALSE, TRUE, FALSE, kUncompressed)};
const AMOVIESETUP_PIN kAudioRendererPins[] = {MC_PIN(L"Audio Input pin (rendered)", FALSE, TRUE, FALSE, kPcm)};
const AMOVIESETUP_PIN kMjpegPins[] = {MC_PIN(L"XForm In", FALSE, FALSE, FALSE, kUncompressed),
                                      MC_PIN(L"XForm Out", TRUE, FALSE, FALSE, kMjpg)};
const AMOVIESETUP_PIN kMpeg4Pins[] = {MC_PIN(L"XForm In", FALSE, FALSE, FALSE, kUncompressed),
                                      MC_PIN(L"XForm Out", TRUE, FALSE, FALSE, kMp4v)};
const AMOVIESETUP_PIN kMp3Pins[] = {MC_PIN(L"XForm In", FALSE, FALSE, FALSE, kPcm),
                                    MC_PIN(L"XForm Out", TRUE, FALSE, FALSE, kMp3)};
// One output record stands for all streams of the file, hence the many flag and both major types.
const AMOVIESETUP_PIN kAviSplitterPins[] = {MC_PIN(L"Input", FALSE, FALSE, FALSE, kAviFile),
                                           MC_PIN(L"Output", TRUE, FALSE, TRUE, kSplitterOut)};
const AMOVIESETUP_PIN kSplitterPins[] = {MC_PIN(L"Input", FALSE, FALSE, FALSE, kStreamType),
                                         MC_PIN(L"Output", TRUE, FALSE, TRUE, kSplitterOut)};
const AMOVIESETUP_PIN kAudioDecoderPins[] = {MC_PIN(L"XForm In", FALSE, FALSE, FALSE, kAudioAny),
                                             MC_PIN(L"XForm Out", TRUE, FALSE, FALSE, kPcm)};
// Both inputs are marked rendered and there is no output pin: the data ends in this filter.
const AMOVIESETUP_PIN kMpeg2MuxPins[] = {MC_PIN(L"Video", FALSE, TRUE, FALSE, kMpeg2Video),
                                         MC_PIN(L"Audio", FALSE, TRUE, FALSE, kMpegAudio)};
const AMOVIESETUP_PIN kMpeg2VideoEncoderPins[] = {MC_PIN(L"XForm In", FALSE, FALSE, FALSE, kUncompressed),
                                                  MC_PIN(L"XForm Out", TRUE, FALSE, FALSE, kMpeg2Video)};
const AMOVIESETUP_PIN kMpegAudioEncoderPins[] = {MC_PIN(L"XForm In", FALSE, FALSE, FALSE, kPcm),
                                                 MC_PIN(L"XForm Out", TRUE, FALSE, FALSE, kMpegAudio)};
#undef MC_PIN

// The class ID's address is stored, so the argument must be a named constant that lives as long as
// the table. As with MC_PIN, pins must be an array.
#define MC_SETUP(clsid, name, merit, pins) \
  { &clsid, name, merit, sizeof(pins) / sizeof(pins[0]), pins }

// Writers and sources are only ever added by hand; the chain a file needs is found by merit.
const AMOVIESETUP_FILTER kFileWriterSetup = MC_SETUP(CLSID_FileWriter, L"File writer", MERIT_DO_NOT_USE, kFileWriterPins);
const AMOVIESETUP_FILTER kAviMuxSetup = MC_SETUP(CLSID_AviDest, L"AVI Mux", MERIT_DO_NOT_USE, kAviMuxPins);
const AMOVIESETUP_FILTER kAsyncSetup = MC_SETUP(CLSID_AsyncReader, L"File Source (Async.)", MERIT_UNLIKELY, kAsyncPins);
const AMOVIESETUP_FILTER kSourceSetup = MC_SETUP(CLSID_McMediaSource, L"Media Source", MERIT_UNLIKELY, kSourcePins);
// Intelligent connect tries higher merits first. Sixteen below normal puts this filter after those
// at MERIT_NORMAL, yet well before the converter.
const AMOVIESETUP_FILTER kDecompressorSetup =
    MC_SETUP(CLSID_AVIDec, L"AVI Decompressor", MERIT_NORMAL - 16, kDecompressorPins);
// Just above MERIT_UNLIKELY, so the converter is tried ahead of the filters at that merit but
// after the decompressor.
const AMOVIESETUP_FILTER kConverterSetup =
    MC_SETUP(CLSID_Colour, L"Color Space Converter", MERIT_UNLIKELY + 16, kConverterPins);
// One step above the audio renderer and the highest merit in this table.
const AMOVIESETUP_FILTER kVideoRendererSetup =
    MC_SETUP(CLSID_VideoRenderer, L"Video Renderer", MERIT_PREFERRED + 1, kVideoRendererPins);
const AMOVIESETUP_FILTER kAudioRendererSetup =
    MC_SETUP(CLSID_DSoundRender, L"Default DirectSound Device", MERIT_PREFERRED, kAudioRendererPins);
// Compressors are listed in their categories, not among the filters intelligent connect uses.
const AMOVIESETUP_FILTER kMjpegSetup =
    MC_SETUP(CLSID_McMjpegCompressor, L"Motion JPEG Compressor", MERIT_DO_NOT_USE, kMjpegPins);
const AMOVIESETUP_FILTER kMpeg4Setup =
    MC_SETUP(CLSID_McMpeg4Compressor, L"MPEG-4 Part 2 Compressor", MERIT_DO_NOT_USE, kMpeg4Pins);
const AMOVIESETUP_FILTER kMp3Setup =
    MC_SETUP(CLSID_McMp3Compressor, L"MPEG Layer-3 Compressor", MERIT_DO_NOT_USE, kMp3Pins);
// The AVI and ASF rows are created by class; the media splitter takes any byte stream FFmpeg reads,
// whatever the file's name. The preferred decoders come in where a graph adds them.
const AMOVIESETUP_FILTER kAviSplitterSetup =
    MC_SETUP(CLSID_AviSplitter, L"AVI Splitter", MERIT_DO_NOT_USE, kAviSplitterPins);
const AMOVIESETUP_FILTER kAsfReaderSetup = MC_SETUP(CLSID_McAsfReader, L"WM ASF Reader", MERIT_DO_NOT_USE, kSplitterPins);
const AMOVIESETUP_FILTER kSplitterSetup = MC_SETUP(CLSID_McMediaSplitter, L"Media Splitter", MERIT_NORMAL, kSplitterPins);
// Shares the decompressor's pin records, so a change to kDecompressorPins alters both filters'
// registration.
const AMOVIESETUP_FILTER kVideoDecoderSetup =
    MC_SETUP(CLSID_McVideoDecoder, L"Video Decoder", MERIT_DO_NOT_USE, kDecompressorPins);
const AMOVIESETUP_FILTER kAudioDecoderSetup =
    MC_SETUP(CLSID_McAudioDecoder, L"Audio Decoder", MERIT_DO_NOT_USE, kAudioDecoderPins);
// The MPEG-2 recording chain is created by class.
const AMOVIESETUP_FILTER kMpeg2MuxSetup =
    MC_SETUP(CLSID_McMpeg2Multiplexer, L"MPEG-2 Multiplexer", MERIT_DO_NOT_USE, kMpeg2MuxPins);
const AMOVIESETUP_FILTER kMpeg2VideoEncoderSetup =
    MC_SETUP(CLSID_McMpeg2VideoEncoder, L"MPEG-2 Video Encoder", MERIT_DO_NOT_USE, kMpeg2VideoEncoderPins);
const AMOVIESETUP_FILTER kMpegAudioEncoderSetup =
    MC_SETUP(CLSID_McMpegAudioEncoder, L"MPEG Audio Encoder", MERIT_DO_NOT_USE, kMpegAudioEncoderPins);
#undef MC_SETUP

// Each row gives the name, the class ID, the creating function, an optional library init routine
// and the setup record. A row with a null setup registers its class but does not enter the general
// filter list. The class ID here and the one inside the setup record must agree, because the
// mapper stages use the latter.
const CFactoryTemplate kTemplates[] = {
    {L"File writer", &CLSID_FileWriter, CFileWriter::CreateInstance, nullptr, &kFileWriterSetup},
    {L"AVI Mux", &CLSID_AviDest, CAviMux::CreateInstance, nullptr, &kAviMuxSetup},
    {L"File Source (Async.)", &CLSID_AsyncReader, CAsyncFileSource::CreateInstance, nullptr, &kAsyncSetup},
    {L"Media Source", &CLSID_McMediaSource, CMediaSource::CreateInstance, nullptr, &kSourceSetup},
    {L"AVI Decompressor", &CLSID_AVIDec, CAviDecompressor::CreateInstance, nullptr, &kDecompressorSetup},
    {L"Color Space Converter", &CLSID_Colour, CColourSpaceConverter::CreateInstance, nullptr, &kConverterSetup},
    {L"Video Renderer", &CLSID_VideoRenderer, CVideoRenderer::CreateInstance, nullptr, &kVideoRendererSetup},
    {L"Default DirectSound Device", &CLSID_DSoundRender, CAudioRenderer::CreateInstance, nullptr,
     &kAudioRendererSetup},
    {L"AVI Splitter", &CLSID_AviSplitter, CMediaSplitter::CreateAviSplitter, nullptr, &kAviSplitterSetup},
    {L"WM ASF Reader", &CLSID_McAsfReader, CMediaSplitter::CreateAsfReader, nullptr, &kAsfReaderSetup},
    {L"Media Splitter", &CLSID_McMediaSplitter, CMediaSplitter::CreateMediaSplitter, nullptr, &kSplitterSetup},
    {L"Video Decoder", &CLSID_McVideoDecoder, CAviDecompressor::CreateVideoDecoder, nullptr, &kVideoDecoderSetup},
    {L"Audio Decoder", &CLSID_McAudioDecoder, CAudioDecoder::CreateInstance, nullptr, &kAudioDecoderSetup},
    {L"MPEG-2 Multiplexer", &CLSID_McMpeg2Multiplexer, CMpeg2Multiplexer::CreateInstance, nullptr, &kMpeg2MuxSetup},
    {L"MPEG-2 Video Encoder", &CLSID_McMpeg2VideoEncoder, CMpeg2VideoEncoder::CreateInstance, nullptr,
     &kMpeg2VideoEncoderSetup},
    {L"MPEG Audio Encoder", &CLSID_McMpegAudioEncoder, CMpegAudioEncoder::CreateInstance, nullptr,
     &kMpegAudioEncoderSetup},
    // The compressors' setup goes to their categories below.
    {L"Motion JPEG Compressor", &CLSID_McMjpegCompressor, CVideoCompressor::CreateMjpeg, nullptr, nullptr},
    {L"MPEG-4 Part 2 Compressor", &CLSID_McMpeg4Compressor, CVideoCompressor::CreateMpeg4, nullptr, nullptr},
    {L"MPEG Layer-3 Compressor", &CLSID_McMp3Compressor, CAudioCompressor::CreateInstance, nullptr, nullptr},
};

// Ties a compressor's setup record to the category it is listed under. A new compressor needs a
// row here as well as one in kTemplates, or it can be created but is not found by enumerating the
// category.
struct CategoryEntry {
  const CLSID* category;
  const AMOVIESETUP_FILTER* setup;
};
const CategoryEntry kCategoryEntries[] = {
    {&CLSID_VideoCompressorCategory, &kMjpegSetup},
    {&CLSID_VideoCompressorCategory, &kMpeg4Setup},
    {&CLSID_AudioCompressorCategory, &kMp3Setup},
};


// The text of a GUID with braces and hyphens is 38 characters, so 40 leaves room for the
// terminator.
std::wstring GuidString(REFGUID guid) {
  WCHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// The mapper of this process; made available first when the process has not done so.
HRESULT GetMapper(IFilterMapper2** ppMapper) {
  // On success the caller owns the reference and must release it.
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(ppMapper));
  // Only a missing class leads to the second attempt; success and all other errors go straight
  // back to the caller.
  if (hr != REGDB_E_CLASSNOTREG) return hr;
  hr = McRegisterStreamingClasses();
  if (FAILED(hr)) return hr;
  // The classes registered now live in this module, which therefore stays loaded.
  Dl_info info{};
  // The address of a function in this module yields the module's path. RTLD_NOLOAD opens nothing
  // new but applies RTLD_NODELETE to the copy already loaded, so a later dlclose cannot unmap the
  // code of the registered classes.
  if (dladdr(reinterpret_cast<const void*>(&GetMapper), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                          reinterpret_cast<void**>(ppMapper));
}

// Registers or removes the compressors in their categories. Both directions first remove the old
// entry, and registering then adds the new one, so repeated runs give the same result.
HRESULT RegisterCategories(bool registering) {
  IFilterMapper2* pMapper = nullptr;
  HRESULT hr = GetMapper(&pMapper);
  if (FAILED(hr)) return hr;
  // The categories must exist before filters are put in them. Removal takes out the entries only
  // and leaves the categories, which other filters may share.
  if (registering) {
    hr = pMapper->CreateCategory(CLSID_VideoCompressorCategory, MERIT_DO_NOT_USE, L"Video Compressors");
    if (SUCCEEDED(hr))
      hr = pMapper->CreateCategory(CLSID_AudioCompressorCategory, MERIT_DO_NOT_USE, L"Audio Compressors");
  }
  for (const CategoryEntry& e : kCategoryEntries) {
    // Also stops the loop before its first turn when creating a category failed.
    if (FAILED(hr)) break;
    hr = pMapper->UnregisterFilter(e.category, nullptr, *e.setup->clsID);
    // Nothing to remove is the normal case on a first registration or a repeated removal.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = S_OK;
    if (SUCCEEDED(hr) && registering) {
      REGFILTER2 rf2{};
      // Version 1 selects the REGFILTERPINS form of the pin list, which is the type the setup
      // records hold; version 2 would have the mapper read the array as a different structure.
      rf2.dwVersion = 1;
      rf2.dwMerit = e.setup->dwMerit;
      rf2.cPins = e.setup->nPins;
      rf2.rgPins = e.setup->lpPin;
      hr = pMapper->RegisterFilter(*e.setup->clsID, e.setup->strName, nullptr, e.category, nullptr, &rf2);
    }
  }
  pMapper->Release();
  return hr;
}

// Relative to HKEY_CLASSES_ROOT; both extension functions build their paths from it and must keep
// agreeing.
constexpr const WCHAR* kExtensionsKey = L"Media Type\\Extensions";

// Writes the media source's class ID as the source filter of each readable extension, replacing a
// value already there. The first failure ends the loop and keeps the entries written so far.
HRESULT RegisterExtensions() {
  const std::wstring source = GuidString(CLSID_McMediaSource);
  for (const std::wstring& ext : ReadableExtensions()) {
    // The extension brings its own dot, giving for example "Media Type\Extensions\.mp4".
    const std::wstring key = std::wstring(kExtensionsKey) + L"\\" + ext;
    // The size is in bytes and includes the terminator: 38 characters plus one, times
    // sizeof(WCHAR).
    const LSTATUS status = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Source Filter", REG_SZ, source.c_str(),
                                           static_cast<DWORD>((source.size() + 1) * sizeof(WCHAR)));
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  }
  return S_OK;
}

// Removes every extension that still names this source, whatever the demuxers list now.
HRESULT UnregisterExtensions() {
  const std::wstring source = GuidString(CLSID_McMediaSource);
  // Names are collected first and deleted after the enumeration, since removing subkeys while
  // counting up would shift the indexes and skip some.
  std::vector<std::wstring> ours;
  HKEY hKey = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, kExtensionsKey, 0, KEY_READ, &hKey);
  // Without the key no extension was ever registered, which counts as success.
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // The call overwrites this with the length of the name, so it is set back to the full buffer
    // on every turn.
    DWORD cch = 256;
    // Running out of subkeys ends the loop here, and so does any other error; the names found up
    // to then are still removed.
    if (RegEnumKeyExW(hKey, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    WCHAR text[64] = {};
    DWORD cb = sizeof(text);
    // A value that is missing, not a string or too long for the buffer fails the read and is
    // passed over. An extension since taken over by another source differs in the text and is
    // kept.
    if (RegGetValueW(hKey, name, L"Source Filter", RRF_RT_REG_SZ, nullptr, text, &cb) == ERROR_SUCCESS &&
        source == text)
      ours.push_back(name);
  }
  RegCloseKey(hKey);
  for (const std::wstring& ext : ours) {
    // The whole key of the extension goes, including any other values or subkeys in it.
    status = RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(kExtensionsKey) + L"\\" + ext).c_str());
    // A key that vanished since the enumeration is as good as deleted.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(status);
  }
  return S_OK;
}

}  // namespace

// The table is static, so the pointer stays valid while the module is loaded; TemplateCount gives
// its length.
const CFactoryTemplate* Templates() { return kTemplates; }
int TemplateCount() { return static_cast<int>(sizeof(kTemplates) / sizeof(kTemplates[0])); }

// The same order of stages serves both directions. The module path is recorded with the classes as
// the place to load them from.
HRESULT RegisterSystemFilters(bool registering, LPCWSTR modulePath) {
  HRESULT hr = AMovieDllRegisterServer2(registering ? TRUE : FALSE, kTemplates, TemplateCount(), modulePath);
  if (FAILED(hr)) return hr;
  // The mapper is a COM object, so COM must be running on this thread. S_FALSE, meaning it already
  // was, counts as success and needs its matching CoUninitialize. A failure, such as a thread
  // already in another apartment mode, must not be balanced, and the mapper is still tried then.
  const HRESULT hrInit = CoInitialize(nullptr);
  hr = RegisterCategories(registering);
  if (SUCCEEDED(hrInit)) CoUninitialize();
  if (FAILED(hr)) return hr;
  // The extensions need only the registry, so this stage runs after COM is released.
  return registering ? RegisterExtensions() : UnregisterExtensions();
}

}  // namespace sysfilters
