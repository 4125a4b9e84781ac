// Turns a page by a whole number of degrees (positive: clockwise on screen) onto a canvas that holds the whole
// turned page, nearest source pixel without interpolation, so palette images keep their exact indices.
#pragma once

#include <cstdint>

#include "cximage.h"

// True with the canvas size in newWidth and newHeight; the turned image replaces image or goes to destination.
// False (outputs untouched, image unchanged, last-error text set) without pixels or memory for the canvas.
bool RotateImageSized(CxImage &image, float angle, int32_t &newWidth, int32_t &newHeight,
                      CxImage *destination = nullptr);
bool RotateImage(CxImage &image, float angle, CxImage *destination = nullptr);
