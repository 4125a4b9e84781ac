// The kit's encoders, one per format number, each in its own source file; CxImage::Encode dispatches to them.
// Each writes the image as it stands (depth, palette, resolution, codec options) to the stream and gives true,
// or sets the image's last-error text and gives false.
#pragma once

class CxFile;
class CxImage;

bool EncodeBmp(CxImage &image, CxFile &out);
bool EncodeGif(CxImage &image, CxFile &out);
bool EncodeJpg(CxImage &image, CxFile &out);
bool EncodePng(CxImage &image, CxFile &out);
bool EncodePcx(CxImage &image, CxFile &out);
