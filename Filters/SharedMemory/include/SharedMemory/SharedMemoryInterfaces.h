// Interfaces of the shared-memory stream provider.
#pragma once

#include <Com/Stream.h>
#include <DirectShow/DShow.h>

// Open flags.
enum : DWORD { SHARED_MEMORY_CREATE = 0x1, SHARED_MEMORY_OPEN_EXISTING = 0x2, SHARED_MEMORY_WRITER = 0x40 };
// Stream request modes.
enum : DWORD { SHARED_STREAM_WAIT = 0, SHARED_STREAM_NO_WAIT = 1, SHARED_STREAM_ANY = 2 };

// {D2DF99B3-8F26-4DA1-9C11-6EC004E6C6B8}
MC_INTERFACE_IID(ISharedStream, 0xD2DF99B3, 0x8F26, 0x4DA1, 0x9C, 0x11, 0x6E, 0xC0, 0x04, 0xE6, 0xC6, 0xB8);
// Adds to IStream the length and times kept in the slot header, which other processes see.
struct ISharedStream : public IStream {
  STDMETHOD_(BOOL, HasData)() = 0;
  STDMETHOD_(LONGLONG, GetLength)() = 0;
  STDMETHOD(SetLength)(LONGLONG length) = 0;
  STDMETHOD(SetTimes)(LONGLONG start, LONGLONG stop) = 0;
  STDMETHOD(GetTimes)(LONGLONG* start, LONGLONG* stop) = 0;
};

// {B2005CB8-A60D-4F42-938A-200F4A59D0BC}
MC_INTERFACE_IID(ISharedStream2, 0xB2005CB8, 0xA60D, 0x4F42, 0x93, 0x8A, 0x20, 0x0F, 0x4A, 0x59, 0xD0, 0xBC);
struct ISharedStream2 : public ISharedStream {
  STDMETHOD(SetUserValue)(WORD value) = 0;
  STDMETHOD(GetUserValue)(WORD* value) = 0;
  STDMETHOD(ResetLength)() = 0;
  // Hands out the raw data area; bytes written through it don't count until SetLength states their
  // number.
  STDMETHOD(GetBuffer)(BYTE** buffer) = 0;
};

// {2DDC8871-A47D-489B-BFDF-685C29E7E863}
MC_INTERFACE_IID(ISharedMemoryProvider, 0x2DDC8871, 0xA47D, 0x489B, 0xBF, 0xDF, 0x68, 0x5C, 0x29, 0xE7, 0xE8, 0x63);
// Open or OpenExisting comes first; until one succeeds, the stream requests fail.
struct ISharedMemoryProvider : public IUnknown {
  // A slotSize of zero or less never creates a mapping and leads to opening an existing one.
  STDMETHOD(Open)(LPCWSTR name, LONGLONG slotSize, DWORD slotCount, DWORD flags) = 0;
  STDMETHOD(OpenExisting)(LPCWSTR name) = 0;
  // On success the caller owns one reference, and its last Release empties the slot or leaves it
  // for the next reader. SHARED_STREAM_ANY is refused.
  STDMETHOD(GetReadStream)(ISharedStream2** stream, DWORD mode) = 0;
  // SHARED_STREAM_ANY may take a slot whose data has not been read yet.
  STDMETHOD(GetWriteStream)(ISharedStream2** stream, DWORD mode) = 0;
  STDMETHOD_(BOOL, IsOpen)() = 0;
  STDMETHOD_(BOOL, HasReadyStream)() = 0;
  STDMETHOD_(BOOL, HasEmptyStream)() = 0;
  STDMETHOD_(BOOL, IsWriter)() = 0;
  STDMETHOD_(BOOL, IsWriterPresent)() = 0;
  STDMETHOD_(DWORD, GetClientCount)() = 0;
  STDMETHOD_(DWORD, GetStreamCount)() = 0;
  STDMETHOD_(BOOL, GetSeveralReaders)() = 0;
  STDMETHOD(SetSeveralReaders)(BOOL value) = 0;
  STDMETHOD_(BOOL, IsStopped)() = 0;
  STDMETHOD(SetStopped)() = 0;
  STDMETHOD(ClearStopped)() = 0;
  STDMETHOD_(LONGLONG, GetStreamSize)() = 0;
  STDMETHOD(DropReadyStreams)() = 0;
  STDMETHOD(GetVersion)(WORD* major, WORD* minor) = 0;
  // Must precede Open, since the type is written into the mapping when it is created.
  STDMETHOD(SetMediaType)(const AM_MEDIA_TYPE* type) = 0;
  STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** type) = 0;
  STDMETHOD(Close)() = 0;
};
