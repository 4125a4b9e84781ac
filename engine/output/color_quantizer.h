// Octree colour quantizer: scans an image's packed bitmap once and builds a palette of at most outputColors
// entries, the leaves' mean colours in the tree's child-index order.
#pragma once

#include <cstdint>
#include <vector>

#include "cximage.h"

class ColorQuantizer {
public:
  // colorBits above 8 become 8; maxColors below 16 becomes 16 for the scan, outputColors keeps the value asked.
  ColorQuantizer(uint32_t maxColors, uint32_t colorBits);
  virtual ~ColorQuantizer();
  ColorQuantizer(const ColorQuantizer &) = delete;
  ColorQuantizer &operator=(const ColorQuantizer &) = delete;

  // 1 after scanning a packed bitmap of 1, 4, 8 or 24 bits per pixel, 0 (nothing inserted) otherwise. Scans add
  // to the same tree.
  int ScanImage(const uint8_t *packedBitmap);
  // The same with the rows apart from the header and palette.
  int ScanImage(const uint8_t *info, const uint8_t *rows);
  // Writes the palette into a buffer of outputColors entries; from 16 colours up only leafCount entries from
  // entry 0 are written and the rest of the buffer stays as it was.
  void BuildPalette(PaletteEntry *palette) const;

  // One colour into the tree, merging nothing; ScanImage runs the merges.
  void InsertColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  // Folds the most recently created non-leaf of the deepest level that has one into a leaf.
  void MergeDeepestNode();

  // Palette index of pixel x in stored row y (row 0 at the bottom) of 1-, 4- or 8-bit rows; 0 for other depths.
  static uint8_t PixelIndexAt(uint32_t x, uint32_t y, uint32_t bits, uint32_t rowBytes, const uint8_t *pixels);

  uint32_t GetLeafCount() const { return leafCount; }
  uint32_t GetMaxColors() const { return maxColors; }
  uint32_t GetOutputColors() const { return outputColors; }
  uint32_t GetColorBits() const { return colorBits; }

private:
  // Nodes live in one pool and refer to each other by number (0 = none), which keeps the part of the tree that
  // every insertion walks small enough to stay in the processor's fastest cache.
  using NodeId = uint32_t;
  struct QuantizerNode {
    NodeId children[8];
    NodeId nextReducible;
    bool isLeaf;
  };
  // The counts and sums of a node, kept apart from the links; 64-bit sums so that a page of more than 16.8
  // million white pixels cannot wrap them and turn the paper's entry into a random colour.
  struct NodeSums {
    uint64_t pixelCount;
    uint64_t sumRed;
    uint64_t sumGreen;
    uint64_t sumBlue;
    uint64_t sumAlpha;
  };

  // A zero-filled node, counted as a leaf or listed as reducible by its level; 0 without memory.
  NodeId NewNode(uint32_t level);
  void FreeNode(NodeId node);
  // InsertColor that hands back the leaf it reached (0 when the scan ran out of memory).
  NodeId insertColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  void countPixel(NodeId leaf, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  void mergeWhileTooMany();
  template <typename Visit> void forEachLeaf(NodeId node, Visit &visit) const;

  std::vector<QuantizerNode> nodes;
  std::vector<NodeSums> sums;
  std::vector<NodeId> freeNodes;
  NodeId root = 0;
  uint32_t leafCount = 0;
  NodeId reducible[9] = {};
  uint32_t maxColors;
  uint32_t outputColors;
  uint32_t colorBits;
  // Set when a node could not be allocated: the scan stops and the palette comes from the tree so far.
  bool outOfMemory = false;
  // Bumped by every merge: a leaf remembered from before a merge may have been freed.
  uint64_t merges = 0;
};
