#include "codecs.h"
#include "cximage.h"

// Placeholder until the PCX encoder arrives.
bool EncodePcx(CxImage &image, CxFile &) {
  image.SetLastError("PCX encoding is not supported");
  return false;
}
