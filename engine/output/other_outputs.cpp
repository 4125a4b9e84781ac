// The seven other output kinds. Each writer here is a placeholder that writes nothing until its own
// implementation replaces it.
#include "page_image_writer.h"

int PageImageWriter::WriteBmp(const char *) { return 1; }
int PageImageWriter::WriteEmf(const char *) { return 1; }
int PageImageWriter::WriteWmf(const char *) { return 1; }
int PageImageWriter::WriteJpg(const char *) { return 1; }
int PageImageWriter::WritePng(const char *) { return 1; }
int PageImageWriter::WriteGif(const char *) { return 1; }
int PageImageWriter::WritePcx(const char *) { return 1; }
