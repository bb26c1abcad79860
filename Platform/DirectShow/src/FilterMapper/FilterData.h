// The mapper's record of a filter (merit and pins with their media types), stored as the
// "FilterData" binary value of the filter's instance key. Layout, little-endian 32-bit words:
// version (2), merit, pin count; per pin: flags, instances, type count, medium count, has-category,
// [category GUID], name length in characters, the name as UTF-16 units (padded to 4 bytes),
// then the types (major GUID, subtype GUID) and mediums (GUID, two words).
#pragma once

#include <DirectShow/DShow.h>

#include <string>
#include <vector>

struct FilterPinRecord {
  std::wstring name;
  DWORD flags = 0;  // REG_PINFLAG_B_*
  DWORD instances = 0;
  std::vector<std::pair<GUID, GUID>> types;
  std::vector<REGPINMEDIUM> mediums;
  bool hasCategory = false;
  GUID category{};
};

struct FilterRecord {
  DWORD merit = 0;
  std::vector<FilterPinRecord> pins;
};

// From a registration record (version 1 or 2).
HRESULT FilterRecordFromRegFilter2(const REGFILTER2& rf2, FilterRecord* pRecord);
std::vector<BYTE> SerializeFilterRecord(const FilterRecord& record);
// FALSE when the bytes are not a well-formed record.
bool ParseFilterRecord(const BYTE* data, size_t size, FilterRecord* pRecord);
