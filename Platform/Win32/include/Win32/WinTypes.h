// Basic Win32 types, results and GUIDs as the rest of the system uses them.
// LONG/DWORD/BOOL are 32-bit; WCHAR is wchar_t (32-bit on this platform).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Calling-convention and annotation words are empty here.
#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDAPICALLTYPE
#define STDMETHODCALLTYPE
#define __stdcall
#define __cdecl
#define IN
#define OUT
#define OPTIONAL
#define CONST const

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef unsigned char BYTE;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef int32_t INT;
typedef uint32_t UINT;
// Fixed width matters because a plain long is 64 bits wide on LP64 Linux; the structs and unions
// below that split a 64-bit value into halves depend on 32-bit members.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef uint8_t BOOLEAN;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int64_t __int64;
// The *_PTR types are as wide as a pointer, so a handle or address survives the round trip through
// them; DWORD or LONG would cut off its upper half in a 64-bit process.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef ptrdiff_t SSIZE_T;
typedef float FLOAT;
typedef double DOUBLE;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef ULONG* PULONG;
typedef WORD* LPWORD;
typedef BOOL* LPBOOL;
typedef INT* LPINT;
typedef UINT* PUINT;

typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef CHAR* LPSTR;
typedef CHAR* PSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* PCSTR;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef WCHAR TCHAR;
typedef LPWSTR LPTSTR;
typedef LPCWSTR LPCTSTR;
// Just another name for OLECHAR*, so the compiler accepts any wide string pointer here and can't
// tell a BSTR from an LPOLESTR.
typedef OLECHAR* BSTR;
typedef short VARIANT_BOOL;
typedef double DATE;
typedef LONG SCODE;
typedef DWORD LCID;
typedef WORD LANGID;

#ifndef TEXT
// The ## operator pastes L onto the argument before macros in it are expanded, so pass a literal:
// TEXT("a") becomes L"a", but TEXT(NAME) becomes the identifier LNAME.
#define TEXT(s) L##s
#endif
#ifndef _T
#define _T(s) L##s
#endif
#define OLESTR(s) L##s

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
// True is -1 (all 16 bits set), not 1, so a VARIANT_BOOL compared with TRUE doesn't match; test
// against VARIANT_FALSE instead.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#define INFINITE 0xFFFFFFFFu

// Handles are opaque pointers; each kind is a distinct type as far as the compiler can tell.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Each use makes its own struct, so passing an HDC where an HWND is expected fails to compile. Any
// of these pointers converts to the void* HANDLE implicitly, but the way back needs a cast.
#define MC_DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
MC_DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
MC_DECLARE_HANDLE(HRSRC);
MC_DECLARE_HANDLE(HKEY);
MC_DECLARE_HANDLE(HWND);
MC_DECLARE_HANDLE(HDC);
MC_DECLARE_HANDLE(HBITMAP);
MC_DECLARE_HANDLE(HBRUSH);
MC_DECLARE_HANDLE(HPEN);
MC_DECLARE_HANDLE(HFONT);
MC_DECLARE_HANDLE(HRGN);
MC_DECLARE_HANDLE(HICON);
MC_DECLARE_HANDLE(HMENU);
MC_DECLARE_HANDLE(HMONITOR);
MC_DECLARE_HANDLE(HPALETTE);
// Being void*, it takes an HBITMAP, HBRUSH, HPEN or HFONT without a cast; assigning the result
// back to one of those types needs one.
typedef void* HGDIOBJ;
typedef HICON HCURSOR;
typedef void* HGLOBAL;
typedef void* HLOCAL;
typedef HKEY* PHKEY;
// All bits set, hence not null: a null check doesn't catch it. Going through LONG_PTR widens -1 to
// the full pointer width before the cast.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;

// Both views share the same 8 bytes, and LowPart comes first, which matches a little-endian
// machine: QuadPart 0x100000002 reads as LowPart 2 and HighPart 1. HighPart is signed because it
// carries the sign of the whole value.
typedef union _LARGE_INTEGER {
  struct { DWORD LowPart; LONG HighPart; } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct { DWORD LowPart; DWORD HighPart; } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// Two DWORDs need only 4-byte alignment, so build the 64-bit value from the halves, (high << 32) |
// low, rather than casting the pointer to a 64-bit type.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

typedef struct tagRECT { LONG left, top, right, bottom; } RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT { LONG x, y; } POINT, *PPOINT, *LPPOINT;
typedef struct tagSIZE { LONG cx, cy; } SIZE, *PSIZE, *LPSIZE;

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// The result is unsigned: a packed -1 comes out as 65535, so signed coordinates need a further
// cast to a signed 16-bit type.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The low part comes first: MAKEWORD(0x34, 0x12) is 0x1234. MAKELONG takes its arguments in the
// same order.
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// Red sits in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211, the reverse of the usual
// RRGGBB notation.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

// ---- Results ---------------------------------------------------------------
typedef LONG HRESULT;

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define IS_ERROR(s) (((unsigned long)(s) >> 31) == 1)
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
#define SCODE_CODE(sc) ((sc) & 0xFFFF)
// Severity goes to bit 31, facility to bits 16 and up, code to the low 16 bits: MAKE_HRESULT(1, 7,
// 5) is 0x80070005, the value of E_ACCESSDENIED. The fields aren't masked, so a code above 0xFFFF
// would spill into the facility.
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((unsigned long)(sev) << 31) | ((unsigned long)(fac) << 16) | ((unsigned long)(code))))
#define MAKE_SCODE(sev, fac, code) MAKE_HRESULT(sev, fac, code)
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_STORAGE 3
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define FACILITY_WINDOWS 8

// With a 64-bit long, 0x80004005L is a positive number. The cast to the 32-bit HRESULT makes it
// negative, which FAILED and comparisons with a returned HRESULT rely on.
#define MC_HR(x) ((HRESULT)(x))
#define S_OK MC_HR(0x00000000L)
// A success code that isn't zero: SUCCEEDED accepts it, while a comparison with S_OK tells it
// apart.
#define S_FALSE MC_HR(0x00000001L)
#define NOERROR S_OK
#define E_UNEXPECTED MC_HR(0x8000FFFFL)
#define E_NOTIMPL MC_HR(0x80004001L)
#define E_OUTOFMEMORY MC_HR(0x8007000EL)
#define E_INVALIDARG MC_HR(0x80070057L)
#define E_NOINTERFACE MC_HR(0x80004002L)
#define E_POINTER MC_HR(0x80004003L)
#define E_HANDLE MC_HR(0x80070006L)
#define E_ABORT MC_HR(0x80004004L)
#define E_FAIL MC_HR(0x80004005L)
#define E_ACCESSDENIED MC_HR(0x80070005L)
#define E_PENDING MC_HR(0x8000000AL)
#define CLASS_E_NOAGGREGATION MC_HR(0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE MC_HR(0x80040111L)
#define REGDB_E_CLASSNOTREG MC_HR(0x80040154L)
#define REGDB_E_READREGDB MC_HR(0x80040150L)
#define CO_E_NOTINITIALIZED MC_HR(0x800401F0L)
#define CO_E_DLLNOTFOUND MC_HR(0x800401F8L)
#define CO_E_ERRORINDLL MC_HR(0x800401F9L)
#define CO_E_CLASSSTRING MC_HR(0x800401F3L)
#define RPC_E_CHANGED_MODE MC_HR(0x80010106L)
#define SELFREG_E_CLASS MC_HR(0x80040201L)
#define DISP_E_TYPEMISMATCH MC_HR(0x80020005L)
#define DISP_E_OVERFLOW MC_HR(0x8002000AL)
#define DISP_E_BADVARTYPE MC_HR(0x80020008L)
#define STG_E_INVALIDFUNCTION MC_HR(0x80030001L)
#define STG_E_FILENOTFOUND MC_HR(0x80030002L)
#define STG_E_ACCESSDENIED MC_HR(0x80030005L)
#define STG_E_INVALIDPOINTER MC_HR(0x80030009L)
#define STG_E_MEDIUMFULL MC_HR(0x80030070L)
#define STG_E_WRITEFAULT MC_HR(0x8003001DL)
#define STG_E_READFAULT MC_HR(0x8003001EL)
#define STG_E_INVALIDPARAMETER MC_HR(0x80030057L)
#define STG_E_SEEKERROR MC_HR(0x80030019L)

// Zero and values already negative as an HRESULT pass through unchanged, so converting twice does
// no harm; error 2 becomes 0x80070002. The argument is evaluated more than once, so it must have
// no side effects.
#define HRESULT_FROM_WIN32(x) \
  ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000)))

// ---- GUIDs -----------------------------------------------------------------
typedef struct _GUID {
  // The fields add up to 4 + 2 + 2 + 8 = 16 bytes with no padding, which is what lets the
  // comparisons below use memcmp on the whole struct.
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;

// These are aliases, not distinct types: overloads can't separate an IID from a CLSID, and the
// compiler won't notice one passed for the other.
typedef GUID IID;
typedef GUID CLSID;
typedef GUID FMTID;
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const FMTID& REFFMTID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
// A consistent order for sorted containers, but by bytes in memory, not by numeric value: on a
// little-endian machine Data1 = 0x100 sorts before Data1 = 1, since its first byte is 0.
inline bool operator<(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

// One definition per GUID across the program (C++17 inline variable).
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// The IID of an interface type: specialised next to each interface with MC_DEFINE_IID_TRAIT.
template <typename T> struct McInterfaceId;
// Use it at global scope, after the IID constant is declared and once per interface, since a
// second specialisation is a redefinition. The interface itself may still be only
// forward-declared.
#define MC_DEFINE_IID_TRAIT(iface, iid) \
  template <> struct McInterfaceId<iface> { static const GUID& Get() { return iid; } }
// Takes a type, not an expression. The primary template has no body, so an interface without a
// trait fails at compile time instead of yielding a wrong IID.
#define __uuidof(T) McInterfaceId<T>::Get()
