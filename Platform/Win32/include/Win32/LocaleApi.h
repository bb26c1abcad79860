// Run-time locale objects for formatting and parsing numbers independent of the user's locale.
// _create_locale(LC_ALL, "usa") (also "english", "C") gives the classic rules: '.' as decimal separator.
#pragma once

#include "WinTypes.h"

#include <clocale>
#include <cstddef>

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_NEUTRAL 0x0000

struct McCrtLocale;
typedef McCrtLocale* _locale_t;

extern "C" {
// The calling thread's locale identifier (LOCALE_USER_DEFAULT until set); other threads keep theirs.
LCID GetThreadLocale();
BOOL SetThreadLocale(LCID locale);

// Null when the name is unknown. Other names are tried as system locale names.
_locale_t _create_locale(int category, const char* name);
_locale_t _wcreate_locale(int category, const wchar_t* name);
void _free_locale(_locale_t locale);

// Formatting under the given locale (null = the current one), with the run-time's format rules
// (see Crt.h).
int _swprintf_l(wchar_t* buffer, size_t count, const wchar_t* format, _locale_t locale, ...);
int _swprintf_s_l(wchar_t* buffer, size_t size, const wchar_t* format, _locale_t locale, ...);
int _snwprintf_l(wchar_t* buffer, size_t count, const wchar_t* format, _locale_t locale, ...);
int _snwprintf_s_l(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, _locale_t locale, ...);
int _snprintf_l(char* buffer, size_t count, const char* format, _locale_t locale, ...);
int _sprintf_s_l(char* buffer, size_t size, const char* format, _locale_t locale, ...);
int _scwprintf_l(const wchar_t* format, _locale_t locale, ...);

double _wtof_l(const wchar_t* text, _locale_t locale);
double _wcstod_l(const wchar_t* text, wchar_t** end, _locale_t locale);
double _atof_l(const char* text, _locale_t locale);
double _strtod_l(const char* text, char** end, _locale_t locale);
int _wtoi_l(const wchar_t* text, _locale_t locale);
}
