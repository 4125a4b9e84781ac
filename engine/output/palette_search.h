// Nearest palette entry by squared blue-green-red distance, the first entry winning a tie. PaletteSearch gives
// exactly PlainNearestIndex's answer for every colour, but searches only the entries that can be nearest to the
// colour's cell of the colour cube.
#pragma once

#include <cstdint>
#include <vector>

#include "cximage.h"

uint8_t PlainNearestIndex(const PaletteEntry *entries, uint32_t count, uint8_t blue, uint8_t green, uint8_t red);

class PaletteSearch {
public:
  // Searches the first count entries (at most 256); the entries must stay as they are while it is used.
  PaletteSearch(const PaletteEntry *entries, uint32_t count);
  uint8_t Find(uint8_t blue, uint8_t green, uint8_t red);

private:
  static constexpr uint32_t CellBits = 3; // cells of 8 × 8 × 8 colours
  static constexpr uint32_t CellsPerAxis = 256 >> CellBits;
  static constexpr uint32_t NotBuilt = 0xFFFFFFFF;

  void buildCell(uint32_t cell, uint32_t blue, uint32_t green, uint32_t red);

  uint32_t count;
  PaletteEntry entries[256];
  int32_t blues[256] = {};
  int32_t greens[256] = {};
  int32_t reds[256] = {};
  // Per cell: where its candidates (entries in index order) start in candidates, and how many there are.
  std::vector<uint32_t> cellStart;
  std::vector<uint16_t> cellLength;
  std::vector<uint8_t> candidates;
};
