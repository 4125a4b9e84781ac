// Keeps libjpeg's warnings about damaged image data out of the process's stderr.
#pragma once

namespace qv {

// Poppler decodes JPEG images with an error manager of libjpeg's standard kind and replaces only its exit
// handler, so libjpeg prints its warnings (such as "Corrupt JPEG data") to stderr by itself, past Poppler's
// error handling. From this call on, every error manager Poppler sets up prints nothing; the warnings are
// still counted and handled by libjpeg as before. Safe to call from any thread, any number of times.
void SilenceLibjpegInPoppler();

} // namespace qv
