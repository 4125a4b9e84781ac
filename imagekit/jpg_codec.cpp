#include "codecs.h"
#include "cximage.h"

// Placeholder until the JPEG encoder arrives.
bool EncodeJpg(CxImage &image, CxFile &) {
  image.SetLastError("JPEG encoding is not supported");
  return false;
}
