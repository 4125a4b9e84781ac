// Keeps libjpeg's warnings about damaged image data out of the process's stderr.
#pragma once

namespace qv {

// Poppler decodes JPEG images with an error manager of libjpeg's standard kind and replaces only its exit
// handler, so libjpeg prints its warnings (such as "Corrupt JPEG data") to stderr by itself, past Poppler's
// error handling. From this call on, every error manager Poppler sets up prints nothing; the warnings are
// still counted and handled by libjpeg as before. Safe to call from any thread, any number of times.
void SilenceLibjpegInPoppler();

// Gives Poppler its own jpeg_std_error back, with each page's protection as it was; a later
// SilenceLibjpegInPoppler patches again. Done by itself when the library holding this code is unloaded:
// Poppler stays loaded and would otherwise call code that is gone.
void RestoreLibjpegInPoppler();

} // namespace qv
