/*
 * Converts filter registrations into FilterRecord values and translates those to and from a
 * compact byte form. The writer and the parser must handle the same fields in the same order,
 * because the bytes carry no field tags. Both rely on fields staying multiples of four bytes long,
 * with the name padded to fit. Conversion and parsing fill a local record and copy it out only on
 * success, so a failure leaves the caller's record unchanged.
 */
#include "FilterData.h"

#include <cstring>

namespace {

// Shifting makes the byte order independent of the machine: 0x01020304 is written as 04 03 02 01.
void PutDword(std::vector<BYTE>& out, DWORD v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutGuid(std::vector<BYTE>& out, const GUID& g) {
  PutDword(out, g.Data1);
  // Data2 takes the low half and so comes first: 0x1111 and 0x2222 form 0x22221111, stored as 11
  // 11 22 22. Reader::Guid splits the word the same way.
  PutDword(out, static_cast<DWORD>(g.Data2) | (static_cast<DWORD>(g.Data3) << 16));
  for (BYTE b : g.Data4) out.push_back(b);
}

// A cursor over borrowed bytes, which must outlive it. Each read checks the remaining length
// before moving, so m_pos never passes m_n and the unsigned subtraction m_n - m_pos cannot wrap.
// After a failed read the position may be partway through a field, so parsing has to stop.
class Reader {
 public:
  Reader(const BYTE* p, size_t n) : m_p(p), m_n(n) {}
  bool Dword(DWORD* v) {
    if (m_n - m_pos < 4) return false;
    *v = static_cast<DWORD>(m_p[m_pos]) | (static_cast<DWORD>(m_p[m_pos + 1]) << 8) |
         (static_cast<DWORD>(m_p[m_pos + 2]) << 16) | (static_cast<DWORD>(m_p[m_pos + 3]) << 24);
    m_pos += 4;
    return true;
  }
  bool Guid(GUID* g) {
    DWORD a, b;
    if (!Dword(&a) || !Dword(&b) || m_n - m_pos < 8) return false;
    g->Data1 = a;
    g->Data2 = static_cast<WORD>(b & 0xFFFF);
    g->Data3 = static_cast<WORD>(b >> 16);
    std::memcpy(g->Data4, m_p + m_pos, 8);
    m_pos += 8;
    return true;
  }
  bool Units(size_t count, std::wstring* s) {
    // Rounds up to whole words: 3 units take 6 bytes and (6 + 3) / 4 * 4 gives 8, so the padding
    // is skipped too. The caller limits count beforehand.
    size_t bytes = (count * 2 + 3) / 4 * 4;
    if (m_n - m_pos < bytes) return false;
    s->clear();
    for (size_t i = 0; i < count; i++)
      s->push_back(static_cast<WCHAR>(m_p[m_pos + 2 * i] | (m_p[m_pos + 2 * i + 1] << 8)));
    m_pos += bytes;
    return true;
  }
  bool AtEnd() const { return m_pos == m_n; }

 private:
  const BYTE* m_p;
  size_t m_n;
  size_t m_pos = 0;
};

// Limits that keep a damaged record from asking for absurd amounts of memory.
constexpr DWORD kMaxPins = 256;
// Applies to the media types and to the mediums of a pin separately.
constexpr DWORD kMaxTypes = 4096;
constexpr DWORD kMaxName = 1024;

}  // namespace

HRESULT FilterRecordFromRegFilter2(const REGFILTER2& rf2, FilterRecord* pRecord) {
  FilterRecord record;
  record.merit = rf2.dwMerit;
  // Version 1 describes pins with separate booleans, folded here into the flag bits that version 2
  // supplies directly. Such pins keep instances at 0 and have no mediums or category.
  if (rf2.dwVersion == 1) {
    if (rf2.cPins && !rf2.rgPins) return E_POINTER;
    for (ULONG i = 0; i < rf2.cPins; i++) {
      const REGFILTERPINS& p = rf2.rgPins[i];
      FilterPinRecord pin;
      pin.name = p.strName ? p.strName : L"";
      pin.flags = (p.bRendered ? REG_PINFLAG_B_RENDERER : 0) | (p.bOutput ? REG_PINFLAG_B_OUTPUT : 0) |
                  (p.bZero ? REG_PINFLAG_B_ZERO : 0) | (p.bMany ? REG_PINFLAG_B_MANY : 0);
      if (p.nMediaTypes && !p.lpMediaType) return E_POINTER;
      for (UINT t = 0; t < p.nMediaTypes; t++) {
        const REGPINTYPES& rt = p.lpMediaType[t];
        // A null type pointer becomes GUID_NULL, which the mapper's loose search treats as
        // matching any type.
        pin.types.emplace_back(rt.clsMajorType ? *rt.clsMajorType : GUID_NULL,
                               rt.clsMinorType ? *rt.clsMinorType : GUID_NULL);
      }
      record.pins.push_back(pin);
    }
  } else if (rf2.dwVersion == 2) {
    if (rf2.cPins2 && !rf2.rgPins2) return E_POINTER;
    for (ULONG i = 0; i < rf2.cPins2; i++) {
      const REGFILTERPINS2& p = rf2.rgPins2[i];
      FilterPinRecord pin;
      // Version 2 pins carry no name here, so the record's name stays empty.
      pin.flags = p.dwFlags;
      pin.instances = p.cInstances;
      if ((p.nMediaTypes && !p.lpMediaType) || (p.nMediums && !p.lpMedium)) return E_POINTER;
      for (UINT t = 0; t < p.nMediaTypes; t++)
        pin.types.emplace_back(p.lpMediaType[t].clsMajorType ? *p.lpMediaType[t].clsMajorType : GUID_NULL,
                               p.lpMediaType[t].clsMinorType ? *p.lpMediaType[t].clsMinorType : GUID_NULL);
      for (UINT m = 0; m < p.nMediums; m++) pin.mediums.push_back(p.lpMedium[m]);
      if (p.clsPinCategory) {
        pin.hasCategory = true;
        pin.category = *p.clsPinCategory;
      }
      record.pins.push_back(pin);
    }
  } else {
    return E_INVALIDARG;
  }
  *pRecord = record;
  return S_OK;
}

// A record without pins takes 12 bytes. One pin with a single type and no name, category or
// mediums adds 24 bytes of header words and 32 of GUIDs, 68 in total.
std::vector<BYTE> SerializeFilterRecord(const FilterRecord& record) {
  std::vector<BYTE> out;
  PutDword(out, 2);
  PutDword(out, record.merit);
  PutDword(out, static_cast<DWORD>(record.pins.size()));
  for (const FilterPinRecord& pin : record.pins) {
    PutDword(out, pin.flags);
    PutDword(out, pin.instances);
    PutDword(out, static_cast<DWORD>(pin.types.size()));
    PutDword(out, static_cast<DWORD>(pin.mediums.size()));
    PutDword(out, pin.hasCategory ? 1 : 0);
    if (pin.hasCategory) PutGuid(out, pin.category);
    PutDword(out, static_cast<DWORD>(pin.name.size()));
    for (WCHAR c : pin.name) {
      out.push_back(static_cast<BYTE>(c & 0xFF));
      out.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
    }
    while (out.size() % 4) out.push_back(0);
    for (const auto& t : pin.types) {
      PutGuid(out, t.first);
      PutGuid(out, t.second);
    }
    for (const REGPINMEDIUM& m : pin.mediums) {
      PutGuid(out, m.clsMedium);
      PutDword(out, m.dw1);
      PutDword(out, m.dw2);
    }
  }
  return out;
}

bool ParseFilterRecord(const BYTE* data, size_t size, FilterRecord* pRecord) {
  if (!data) return false;
  Reader r(data, size);
  DWORD version, count;
  FilterRecord record;
  // The short-circuit order matters: version and count are tested only after their reads
  // succeeded, and the count is limited before the loop uses it.
  if (!r.Dword(&version) || version != 2 || !r.Dword(&record.merit) || !r.Dword(&count) || count > kMaxPins)
    return false;
  for (DWORD i = 0; i < count; i++) {
    FilterPinRecord pin;
    DWORD nTypes, nMediums, hasCategory, nameLength;
    if (!r.Dword(&pin.flags) || !r.Dword(&pin.instances) || !r.Dword(&nTypes) || !r.Dword(&nMediums) ||
        !r.Dword(&hasCategory) || nTypes > kMaxTypes || nMediums > kMaxTypes)
      return false;
    if (hasCategory) {
      pin.hasCategory = true;
      if (!r.Guid(&pin.category)) return false;
    }
    if (!r.Dword(&nameLength) || nameLength > kMaxName || !r.Units(nameLength, &pin.name)) return false;
    for (DWORD t = 0; t < nTypes; t++) {
      GUID major, minor;
      if (!r.Guid(&major) || !r.Guid(&minor)) return false;
      pin.types.emplace_back(major, minor);
    }
    for (DWORD m = 0; m < nMediums; m++) {
      REGPINMEDIUM medium;
      if (!r.Guid(&medium.clsMedium) || !r.Dword(&medium.dw1) || !r.Dword(&medium.dw2)) return false;
      pin.mediums.push_back(medium);
    }
    record.pins.push_back(pin);
  }
  // Leftover bytes mean the counts do not describe the data, so the record is refused.
  if (!r.AtEnd()) return false;
  *pRecord = record;
  return true;
}
