// Conversions between the wide strings of the interfaces and the UTF-8 of libxml2.
#pragma once

#include <Com/OleAuto.h>

#include <libxml/tree.h>

#include <string>

namespace XmlText {

std::string ToUtf8(const wchar_t* text, size_t length);
// A null BSTR is the empty text.
std::string ToUtf8(BSTR text);
std::wstring FromUtf8(const char* text, size_t length);
std::wstring FromUtf8(const xmlChar* text);
// A new BSTR (the empty text for null); null only when memory runs out.
BSTR ToBstr(const xmlChar* text);
BSTR ToBstr(const std::string& utf8);
// Stores a new BSTR of the UTF-8 text in *out: S_OK, E_POINTER or E_OUTOFMEMORY.
HRESULT StoreBstr(const std::string& utf8, BSTR* out);
HRESULT StoreBstr(const xmlChar* text, BSTR* out);
// The text form of a VARIANT as VariantChangeType makes it (numbers in the "C" locale).
HRESULT VariantToUtf8(const VARIANT& value, std::string& out);
// The qualified name of an element or attribute ("prefix:local" when it has a namespace prefix).
std::string QualifiedName(xmlNodePtr node);
// Path of a file named in a stored document: '\\' becomes '/', a "file://" prefix is dropped.
std::string FilePath(BSTR path);

}  // namespace XmlText
