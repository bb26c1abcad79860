// AVIFile: writing AVI files stream by stream, on the project's RIFF AVI writer.
// Only writing is offered (OF_CREATE | OF_WRITE); every write and the final close are checked.
#pragma once

#include <Win32/Windows.h>

#ifndef mmioFOURCC
#define mmioFOURCC(a, b, c, d) \
  (static_cast<DWORD>(BYTE(a)) | (static_cast<DWORD>(BYTE(b)) << 8) | (static_cast<DWORD>(BYTE(c)) << 16) | \
   (static_cast<DWORD>(BYTE(d)) << 24))
#endif
#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO mmioFOURCC('a', 'u', 'd', 's')

#ifndef OF_READ
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_CREATE 0x1000
#endif

#define AVIIF_KEYFRAME 0x00000010L

#define MAKE_AVIERR(error) MAKE_SCODE(SEVERITY_ERROR, FACILITY_ITF, 0x4000 + (error))
#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED MAKE_AVIERR(101)
#define AVIERR_BADFORMAT MAKE_AVIERR(102)
#define AVIERR_MEMORY MAKE_AVIERR(103)
#define AVIERR_INTERNAL MAKE_AVIERR(104)
#define AVIERR_BADFLAGS MAKE_AVIERR(105)
#define AVIERR_BADPARAM MAKE_AVIERR(106)
#define AVIERR_BADSIZE MAKE_AVIERR(107)
#define AVIERR_FILEWRITE MAKE_AVIERR(109)
#define AVIERR_FILEOPEN MAKE_AVIERR(111)
#define AVIERR_READONLY MAKE_AVIERR(114)

typedef struct _AVISTREAMINFOW {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;
  DWORD dwSampleSize;
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  WCHAR szName[64];
} AVISTREAMINFOW, *LPAVISTREAMINFOW;

// Handles are reference-counted objects; release them with the functions below.
struct IAVIFile : public IUnknown {};
struct IAVIStream : public IUnknown {};
typedef IAVIFile* PAVIFILE;
typedef IAVIStream* PAVISTREAM;

void WINAPI AVIFileInit();
void WINAPI AVIFileExit();

// An existing file of the name is replaced only when the new one is complete.
// The last release writes the index and headers.
HRESULT WINAPI AVIFileOpenW(PAVIFILE* file, LPCWSTR name, UINT mode, const CLSID* handler);
ULONG WINAPI AVIFileRelease(PAVIFILE file);
// Completes the file now and answers whether every byte reached the disk (AVIERR_FILEWRITE if not).
HRESULT WINAPI AVIFileClose(PAVIFILE file);

HRESULT WINAPI AVIFileCreateStreamW(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOW* info);
ULONG WINAPI AVIStreamRelease(PAVISTREAM stream);
HRESULT WINAPI AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG size);
// Appends samples; a failed write answers AVIERR_FILEWRITE (or AVIERR_BADSIZE for a size the
// stream cannot take) and later writes and the close fail as well.
HRESULT WINAPI AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bytes,
                              DWORD flags, LONG* samplesWritten, LONG* bytesWritten);
// Samples written to the stream so far.
LONG WINAPI AVIStreamLength(PAVISTREAM stream);

#define AVIFileOpen AVIFileOpenW
#define AVIFileCreateStream AVIFileCreateStreamW
#define AVISTREAMINFO AVISTREAMINFOW
