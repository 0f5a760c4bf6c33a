#pragma once

#include <hb-subset.h>
#include <hb.h>

#include <memory>

namespace bornelle::services::layout {

// Owners of HarfBuzz objects: whatever leaves a scope, by return or by
// exception, gives back the reference it holds.
struct HarfBuzzRelease {
    void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
    void operator()(hb_face_t* face) const { hb_face_destroy(face); }
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
    void operator()(hb_subset_input_t* input) const { hb_subset_input_destroy(input); }
};

using HbBlobPtr = std::unique_ptr<hb_blob_t, HarfBuzzRelease>;
using HbFacePtr = std::unique_ptr<hb_face_t, HarfBuzzRelease>;
using HbFontPtr = std::unique_ptr<hb_font_t, HarfBuzzRelease>;
using HbSubsetInputPtr = std::unique_ptr<hb_subset_input_t, HarfBuzzRelease>;

} // namespace bornelle::services::layout
