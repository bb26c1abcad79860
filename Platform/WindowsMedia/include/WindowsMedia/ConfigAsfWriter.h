// Settings of the system WM ASF Writer filter (CLSID_WMAsfWriter): the profile its inputs and the
// file's streams follow.
#pragma once

#include <WindowsMedia/WmSdk.h>

// {45086030-F7E4-486A-B504-826BB5792A3B}
MC_INTERFACE_IID(IConfigAsfWriter, 0x45086030, 0xF7E4, 0x486A, 0xB5, 0x04, 0x82, 0x6B, 0xB5, 0x79, 0x2A, 0x3B);
struct IConfigAsfWriter : public IUnknown {
  // Takes a copy of the profile: one input pin per stream. Refused while the filter is not stopped
  // or an input is connected (VFW_E_WRONG_STATE), and for a stream the writer cannot encode.
  STDMETHOD(ConfigureFilterUsingProfile)(IWMProfile* pProfile) = 0;
  // A copy of the profile in use.
  STDMETHOD(GetCurrentProfile)(IWMProfile** ppProfile) = 0;
};
