#include "codecs.h"
#include "cximage.h"

// Placeholder until the PNG encoder arrives.
bool EncodePng(CxImage &image, CxFile &) {
  image.SetLastError("PNG encoding is not supported");
  return false;
}
