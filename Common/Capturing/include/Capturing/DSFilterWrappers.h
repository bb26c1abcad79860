// Holders bound to one filter class: each creates its filter by the class below and adds nothing.
#pragma once

#include <Capturing/DSFileWritterBase.h>
#include <Capturing/FilterClassIds.h>

// The class identifier is a reference template argument, so each CLSID gives its own holder type,
// created with a plain new and still handled through a Base pointer. Base needs a constructor
// taking a CLSID; choosing DSFileWritterBase, as DSFileWriter does, adds SetFileName to the
// holder.
template <typename Base, const CLSID& Clsid>
class DSBoundFilter : public Base {
 public:
  // Construction succeeds even when the class cannot be created: Base then leaves the filter null,
  // so test GetFilter() before adding it to a graph.
  DSBoundFilter() : Base(Clsid) {}
};

// The filter library's filters.
using DSMattecraftVideoPicker = DSBoundFilter<DSFilterBase, CLSID_McVideoPicker>;
using DSMattecraftVideoSource = DSBoundFilter<DSFilterBase, CLSID_McVideoSource>;
using DSMattecraftAudioPicker = DSBoundFilter<DSFilterBase, CLSID_McAudioPicker>;
using DSMattecraftAudioSource = DSBoundFilter<DSFilterBase, CLSID_McAudioSource>;
using DSMattecraftImagesOutput = DSBoundFilter<DSFilterBase, CLSID_McImagesOutput>;
using DSMattecraftAACEncoder = DSBoundFilter<DSFilterBase, CLSID_McAACEncoder>;
using DSMattecraftColorSpace = DSBoundFilter<DSFilterBase, CLSID_McColorSpace>;
using DSMattecraftMp4Muxer = DSBoundFilter<DSFilterBase, CLSID_McMp4Muxer>;
using DSMattecraftH264Encoder = DSBoundFilter<DSFilterBase, CLSID_McH264Encoder>;
// The streaming layer's own filters.
using DSFileWriter = DSBoundFilter<DSFileWritterBase, CLSID_FileWriter>;
using DSWMAsfWritter = DSBoundFilter<DSFileWritterBase, CLSID_WMAsfWriter>;
using DSAviMuxFilter = DSBoundFilter<DSFilterBase, CLSID_AviDest>;
using DSAviDecompressorFilter = DSBoundFilter<DSFilterBase, CLSID_AVIDec>;
using DSCSPConverterFilter = DSBoundFilter<DSFilterBase, CLSID_Colour>;
