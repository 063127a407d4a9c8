#pragma once
#include "base/image.h"
#include "base/result.h"

namespace veltrox {

// RGB bytes: each of R, G, B becomes (255 × (255 − A) + C × A) / 255, truncated.
Bytes flatten_onto_white(const RgbaImage& image);

// Baseline JFIF, standard tables scaled by `quality` (1 to 100), the image flattened onto white.
Result<Bytes> encode_jpeg(const RgbaImage& image, int quality);

}  // namespace veltrox
