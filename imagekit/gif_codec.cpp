#include "codecs.h"
#include "cximage.h"

// Placeholder until the GIF encoder arrives.
bool EncodeGif(CxImage &image, CxFile &) {
  image.SetLastError("GIF encoding is not supported");
  return false;
}
