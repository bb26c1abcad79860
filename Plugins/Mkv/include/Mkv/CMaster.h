// A master element: its payload is its children written one after another, first the fixed ones (in
// the order they were added) and then the owned list; a failed child write stops the list.
#pragma once

#include "CID.h"

#include <memory>

class CMaster : public CID {
 public:
  explicit CMaster(uint32_t id) : CID(id) {}

  // A list child (owned).
  void Append(std::unique_ptr<CID> child) { m_list.push_back(std::move(child)); }
  std::vector<std::unique_ptr<CID>>& List() { return m_list; }
  void ClearList() { m_list.clear(); }

 protected:
  // A fixed child (a member of the subclass).
  void Add(CID* child) { m_fixed.push_back(child); }
  uint64_t PayloadSize() override;
  int WritePayload(IStream* stream) override;

 private:
  std::vector<CID*> m_fixed;
  std::vector<std::unique_ptr<CID>> m_list;
};
