/*
 * Sums and writes child elements, the fixed ones before the list. Sizes include the children's
 * headers, and the first failed write ends the rest.
 */
#include <Mkv/CMaster.h>

uint64_t CMaster::PayloadSize() {
  uint64_t total = 0;
  for (CID* child : m_fixed) total += child->GetSize(true);
  for (auto& child : m_list) total += child->GetSize(true);
  return total;
}

int CMaster::WritePayload(IStream* stream) {
  for (CID* child : m_fixed)
    if (child->Write(stream) < 0) return -1;
  for (auto& child : m_list)
    if (child->Write(stream) < 0) return -1;
  return 0;
}
