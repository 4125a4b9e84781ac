#include "palette_search.h"

#include <algorithm>

uint8_t PlainNearestIndex(const PaletteEntry *entries, uint32_t count, uint8_t blue, uint8_t green, uint8_t red) {
  // Above the largest possible distance, 3 × 255².
  int32_t best = 200000;
  uint8_t index = 0;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t db = int32_t(entries[i].blue) - blue;
    int32_t dg = int32_t(entries[i].green) - green;
    int32_t dr = int32_t(entries[i].red) - red;
    int32_t d = db * db + dg * dg + dr * dr;
    if (d == 0)
      return uint8_t(i);
    if (d < best) {
      best = d;
      index = uint8_t(i);
    }
  }
  return index;
}

PaletteSearch::PaletteSearch(const PaletteEntry *entries, uint32_t count) : count(entries ? std::min(count, 256u) : 0) {
  for (uint32_t i = 0; i < this->count; ++i) {
    this->entries[i] = entries[i];
    blues[i] = entries[i].blue;
    greens[i] = entries[i].green;
    reds[i] = entries[i].red;
  }
  // Small palettes (black and white) are searched whole; cells would only add work.
  if (this->count > 4) {
    cellStart.assign(size_t(CellsPerAxis) * CellsPerAxis * CellsPerAxis, NotBuilt);
    cellLength.assign(cellStart.size(), 0);
  }
}

namespace {

// Squared distance from v to the nearest and to the farthest value of [low, high].
inline void axisDistances(int32_t v, int32_t low, int32_t high, int32_t &nearest, int32_t &farthest) {
  int32_t n = v < low ? low - v : v > high ? v - high : 0;
  int32_t f = std::max(v - low, high - v);
  nearest = n * n;
  farthest = f * f;
}

} // namespace

// An entry can be the nearest to some colour of the cell only if its distance to the cell's box does not exceed
// the smallest farthest-corner distance of any entry; every entry that ties for nearest passes that test too,
// so searching the survivors in index order gives the full search's answer.
void PaletteSearch::buildCell(uint32_t cell, uint32_t blue, uint32_t green, uint32_t red) {
  const int32_t lowB = int32_t(blue >> CellBits << CellBits), highB = lowB + (1 << CellBits) - 1;
  const int32_t lowG = int32_t(green >> CellBits << CellBits), highG = lowG + (1 << CellBits) - 1;
  const int32_t lowR = int32_t(red >> CellBits << CellBits), highR = lowR + (1 << CellBits) - 1;
  int32_t nearest[256];
  int32_t bound = 200000;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t nb, fb, ng, fg, nr, fr;
    axisDistances(blues[i], lowB, highB, nb, fb);
    axisDistances(greens[i], lowG, highG, ng, fg);
    axisDistances(reds[i], lowR, highR, nr, fr);
    nearest[i] = nb + ng + nr;
    bound = std::min(bound, fb + fg + fr);
  }
  cellStart[cell] = uint32_t(candidates.size());
  for (uint32_t i = 0; i < count; ++i)
    if (nearest[i] <= bound)
      candidates.push_back(uint8_t(i));
  cellLength[cell] = uint16_t(candidates.size() - cellStart[cell]);
}

uint8_t PaletteSearch::Find(uint8_t blue, uint8_t green, uint8_t red) {
  if (cellStart.empty())
    return PlainNearestIndex(entries, count, blue, green, red);
  uint32_t cell = ((uint32_t(blue) >> CellBits) * CellsPerAxis + (uint32_t(green) >> CellBits)) * CellsPerAxis +
                  (uint32_t(red) >> CellBits);
  if (cellStart[cell] == NotBuilt)
    buildCell(cell, blue, green, red);
  const uint8_t *list = candidates.data() + cellStart[cell];
  const uint32_t length = cellLength[cell];
  int32_t best = 200000;
  uint8_t index = 0;
  for (uint32_t k = 0; k < length; ++k) {
    uint32_t i = list[k];
    int32_t db = blues[i] - blue, dg = greens[i] - green, dr = reds[i] - red;
    int32_t d = db * db + dg * dg + dr * dr;
    if (d < best) {
      best = d;
      index = uint8_t(i);
    }
  }
  return index;
}
