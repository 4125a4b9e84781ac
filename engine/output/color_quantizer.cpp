#include "color_quantizer.h"

#include <new>
#include <vector>

#include "cxfile.h"

struct ColorQuantizer::QuantizerNode {
  bool isLeaf = false;
  uint32_t pixelCount = 0;
  // 64-bit sums: a page of more than 16.8 million white pixels would wrap a 32-bit sum and turn the paper's
  // palette entry into a random colour.
  uint64_t sumRed = 0;
  uint64_t sumGreen = 0;
  uint64_t sumBlue = 0;
  uint64_t sumAlpha = 0;
  QuantizerNode *children[8] = {};
  QuantizerNode *nextReducible = nullptr;
};

namespace {

template <typename Node> inline void countPixel(Node &leaf, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  leaf.pixelCount += 1;
  leaf.sumRed += red;
  leaf.sumGreen += green;
  leaf.sumBlue += blue;
  leaf.sumAlpha += alpha;
}

// Colours recently seen during a scan and the leaf each reached. A leaf stays the right one for its colour
// until a merge, so entries carry the merge count they were made under and count only while it is current.
class LeafCache {
public:
  template <typename Node> Node *find(uint32_t key, uint64_t merges) const {
    const Slot &slot = slots[hash(key)];
    return (slot.key == key && slot.merges == merges) ? static_cast<Node *>(slot.leaf) : nullptr;
  }
  void store(uint32_t key, uint64_t merges, void *leaf) { slots[hash(key)] = Slot{key, merges, leaf}; }

private:
  static constexpr uint32_t Bits = 12;
  static uint32_t hash(uint32_t key) { return (key * 2654435761u) >> (32 - Bits); }
  struct Slot {
    uint32_t key = 0xFFFFFFFF; // no colour: real keys have at most 24 bits
    uint64_t merges = 0;
    void *leaf = nullptr;
  };
  std::vector<Slot> slots = std::vector<Slot>(size_t(1) << Bits);
};

} // namespace

ColorQuantizer::ColorQuantizer(uint32_t maxColors, uint32_t colorBits)
    : maxColors(maxColors < 16 ? 16 : maxColors), outputColors(maxColors), colorBits(colorBits < 8 ? colorBits : 8) {
  for (uint32_t level = 0; level <= this->colorBits; ++level)
    reducible[level] = nullptr;
}

ColorQuantizer::~ColorQuantizer() { FreeTree(root); }

void ColorQuantizer::FreeTree(QuantizerNode *node) {
  if (!node)
    return;
  for (QuantizerNode *child : node->children)
    FreeTree(child);
  delete node;
}

ColorQuantizer::QuantizerNode *ColorQuantizer::NewNode(uint32_t level) {
  QuantizerNode *node = new (std::nothrow) QuantizerNode();
  if (!node)
    return nullptr;
  node->isLeaf = level == colorBits;
  if (node->isLeaf) {
    ++leafCount;
  } else {
    node->nextReducible = reducible[level];
    reducible[level] = node;
  }
  return node;
}

ColorQuantizer::QuantizerNode *ColorQuantizer::insertColor(uint8_t red, uint8_t green, uint8_t blue,
                                                           uint8_t alpha) {
  QuantizerNode **slot = &root;
  for (uint32_t level = 0;; ++level) {
    if (!*slot && !(*slot = NewNode(level))) {
      outOfMemory = true;
      return nullptr;
    }
    QuantizerNode *node = *slot;
    if (node->isLeaf) {
      countPixel(*node, red, green, blue, alpha);
      return node;
    }
    uint32_t shift = 7 - level;
    uint32_t child = ((red >> shift) & 1) * 4 + ((green >> shift) & 1) * 2 + ((blue >> shift) & 1);
    slot = &node->children[child];
  }
}

void ColorQuantizer::InsertColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  insertColor(red, green, blue, alpha);
}

void ColorQuantizer::MergeDeepestNode() {
  if (colorBits == 0)
    return;
  uint32_t level = colorBits - 1;
  while (level > 0 && !reducible[level])
    --level;
  QuantizerNode *node = reducible[level];
  if (!node)
    return;
  reducible[level] = node->nextReducible;
  uint64_t red = 0, green = 0, blue = 0, alpha = 0;
  uint32_t children = 0;
  for (QuantizerNode *&child : node->children) {
    if (!child)
      continue;
    red += child->sumRed;
    green += child->sumGreen;
    blue += child->sumBlue;
    alpha += child->sumAlpha;
    node->pixelCount += child->pixelCount;
    ++children;
    delete child;
    child = nullptr;
  }
  node->sumRed = red;
  node->sumGreen = green;
  node->sumBlue = blue;
  node->sumAlpha = alpha;
  node->isLeaf = true;
  // A node always has a child (it was made on the way to one), so this never underflows.
  leafCount -= children - 1;
  ++merges;
}

void ColorQuantizer::mergeWhileTooMany() {
  // A merge of a node with one child frees no leaf; the loop goes on to the next node. It ends when no
  // non-leaf is left to merge.
  while (leafCount > maxColors) {
    uint64_t mergesBefore = merges;
    MergeDeepestNode();
    if (merges == mergesBefore)
      break;
  }
}

uint8_t ColorQuantizer::PixelIndexAt(uint32_t x, uint32_t y, uint32_t bits, uint32_t rowBytes,
                                     const uint8_t *pixels) {
  if (bits != 1 && bits != 4 && bits != 8)
    return 0;
  return ReadPackedIndex(pixels + size_t(y) * rowBytes, x, bits);
}

int ColorQuantizer::ScanImage(const uint8_t *packedBitmap) {
  if (!packedBitmap)
    return 0;
  uint32_t headerSize = LoadU32(packedBitmap + 0);
  int32_t width = LoadI32(packedBitmap + 4);
  int32_t height = LoadI32(packedBitmap + 8);
  uint32_t bits = LoadU16(packedBitmap + 14);
  uint32_t coloursUsed = LoadU32(packedBitmap + 32);
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || width <= 0 || height <= 0)
    return 0;
  uint32_t rowBytes = ((bits * uint32_t(width) + 31) / 32) * 4;
  const uint8_t *table = packedBitmap + 40;
  const uint8_t *pixels = packedBitmap + headerSize + size_t(coloursUsed) * 4;

  // Runs of one colour (the paper) and the few colours of a palette image go straight to their leaf; the tree
  // they build is the one that inserting every pixel from the root builds.
  LeafCache cache;
  auto add = [&](uint32_t key, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    if (QuantizerNode *leaf = cache.find<QuantizerNode>(key, merges)) {
      countPixel(*leaf, red, green, blue, alpha);
      return true;
    }
    QuantizerNode *leaf = insertColor(red, green, blue, alpha);
    if (!leaf)
      return false;
    uint64_t mergesBefore = merges;
    mergeWhileTooMany();
    if (merges == mergesBefore)
      cache.store(key, merges, leaf);
    return true;
  };

  for (uint32_t y = 0; y < uint32_t(height); ++y) {
    const uint8_t *row = pixels + size_t(y) * rowBytes;
    if (bits == 24) {
      for (uint32_t x = 0; x < uint32_t(width); ++x) {
        const uint8_t *p = row + 3 * x;
        uint32_t key = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        if (!add(key, p[2], p[1], p[0], 0))
          return 1;
      }
    } else {
      for (uint32_t x = 0; x < uint32_t(width); ++x) {
        uint8_t index = ReadPackedIndex(row, x, bits);
        const uint8_t *e = table + 4 * index;
        if (!add(index, e[2], e[1], e[0], e[3]))
          return 1;
      }
    }
  }
  return 1;
}

template <typename Visit> void ColorQuantizer::forEachLeaf(const QuantizerNode *node, Visit &visit) {
  if (!node)
    return;
  if (node->isLeaf) {
    visit(*node);
    return;
  }
  for (const QuantizerNode *child : node->children)
    forEachLeaf(child, visit);
}

void ColorQuantizer::BuildPalette(PaletteEntry *palette) const {
  if (!palette || outputColors == 0)
    return;
  auto mean = [](const QuantizerNode &leaf) {
    uint64_t n = leaf.pixelCount ? leaf.pixelCount : 1;
    return PaletteEntry{uint8_t(leaf.sumBlue / n), uint8_t(leaf.sumGreen / n), uint8_t(leaf.sumRed / n),
                        uint8_t(leaf.sumAlpha / n)};
  };
  if (outputColors >= 16) {
    uint32_t next = 0;
    auto fill = [&](const QuantizerNode &leaf) {
      if (next < outputColors)
        palette[next++] = mean(leaf);
    };
    forEachLeaf(root, fill);
    return;
  }
  struct Collected {
    PaletteEntry colour;
    uint64_t count;
  };
  std::vector<Collected> leaves;
  auto collect = [&](const QuantizerNode &leaf) { leaves.push_back({mean(leaf), leaf.pixelCount}); };
  forEachLeaf(root, collect);
  uint32_t found = uint32_t(leaves.size());
  if (found <= outputColors) {
    for (uint32_t i = 0; i < found; ++i)
      palette[i] = leaves[i].colour;
    return;
  }
  // Neighbouring leaves share an entry, weighted by their pixel counts.
  for (uint32_t j = 0; j < outputColors; ++j) {
    uint32_t a = uint32_t(uint64_t(j) * found / outputColors);
    uint32_t b = uint32_t(uint64_t(j + 1) * found / outputColors);
    uint64_t blue = 0, green = 0, red = 0, alpha = 0, count = 0;
    for (uint32_t k = a; k < b; ++k) {
      blue += uint64_t(leaves[k].colour.blue) * leaves[k].count;
      green += uint64_t(leaves[k].colour.green) * leaves[k].count;
      red += uint64_t(leaves[k].colour.red) * leaves[k].count;
      alpha += uint64_t(leaves[k].colour.reserved) * leaves[k].count;
      count += leaves[k].count;
    }
    if (count == 0)
      continue;
    palette[j] = PaletteEntry{uint8_t(blue / count), uint8_t(green / count), uint8_t(red / count),
                              uint8_t(alpha / count)};
  }
}
