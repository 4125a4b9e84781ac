#include "codecs.h"
#include "cximage.h"

// Placeholder until the BMP encoder arrives.
bool EncodeBmp(CxImage &image, CxFile &) {
  image.SetLastError("BMP encoding is not supported");
  return false;
}
