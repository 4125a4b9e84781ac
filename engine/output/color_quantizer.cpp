/*
 * Picks a palette for an image by counting its pixels in an octree whose branches follow the bits
 * of red, green and blue. ScanImage walks the pixels and adds each to a leaf; whenever there are
 * more leaves than the limit, the deepest inner nodes are folded into leaves until the count fits.
 * BuildPalette then turns each leaf's sums into a mean colour, so it belongs after the scan. Nodes
 * live in a pool and refer to each other by index, with 0 for none, and the merge counter tells
 * the scan when a remembered leaf may be stale.
 */
#include "color_quantizer.h"

#include <new>
#include <vector>

#include "cxfile.h"

// The tree keeps at least 16 leaves even when fewer colours are asked for; outputColors holds the
// real request and BuildPalette closes the gap. For a request of 4, the limit is 16 and the output
// 4. Depth is capped at 8 because a channel has 8 bits.
ColorQuantizer::ColorQuantizer(uint32_t maxColors, uint32_t colorBits)
    : maxColors(maxColors < 16 ? 16 : maxColors), outputColors(maxColors), colorBits(colorBits < 8 ? colorBits : 8) {
  for (uint32_t level = 0; level <= this->colorBits; ++level)
    reducible[level] = 0;
  // Entry 0 stands for "no node".
  nodes.push_back(QuantizerNode{});
  sums.push_back(NodeSums{});
}

ColorQuantizer::~ColorQuantizer() = default;

// Takes an id from the free list before growing the pool, and returns 0 when memory runs out.
// Growing may move the pool, so references into nodes or sums must not be held across this call. A
// node at full depth starts as a leaf; others join their level's list of merge candidates.
ColorQuantizer::NodeId ColorQuantizer::NewNode(uint32_t level) {
  NodeId id;
  try {
    if (!freeNodes.empty()) {
      id = freeNodes.back();
      freeNodes.pop_back();
      nodes[id] = QuantizerNode{};
      sums[id] = NodeSums{};
    } else {
      id = NodeId(nodes.size());
      nodes.push_back(QuantizerNode{});
      sums.push_back(NodeSums{});
      // Room for every node on the free list, taken now so that freeing never has to allocate.
      if (freeNodes.capacity() < nodes.size())
        freeNodes.reserve(nodes.capacity());
    }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  QuantizerNode &node = nodes[id];
  node.isLeaf = level == colorBits;
  if (node.isLeaf) {
    ++leafCount;
  } else {
    node.nextReducible = reducible[level];
    reducible[level] = id;
  }
  return id;
}

void ColorQuantizer::FreeNode(NodeId node) {
  freeNodes.push_back(node);
}

void ColorQuantizer::countPixel(NodeId leaf, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  NodeSums &s = sums[leaf];
  s.pixelCount += 1;
  s.sumRed += red;
  s.sumGreen += green;
  s.sumBlue += blue;
  s.sumAlpha += alpha;
}

// Walks down from the root, making missing nodes on the way, and counts the pixel in the leaf it
// reaches. That leaf may lie above full depth if its branch was merged earlier. Returns 0 only
// when a node could not be made.
ColorQuantizer::NodeId ColorQuantizer::insertColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  NodeId *slot = &root;
  NodeId parent = 0;
  uint32_t childIndex = 0;
  for (uint32_t level = 0;; ++level) {
    if (!*slot) {
      NodeId made = NewNode(level);
      if (!made) {
        outOfMemory = true;
        return 0;
      }
      // The pool may have moved: find the slot again through the parent.
      slot = parent ? &nodes[parent].children[childIndex] : &root;
      *slot = made;
    }
    NodeId id = *slot;
    if (nodes[id].isLeaf) {
      countPixel(id, red, green, blue, alpha);
      return id;
    }
    uint32_t shift = 7 - level;
    // One bit of each channel, highest first, picks the child. Red 200, green 100, blue 50 gives
    // child 4 at level 0 (bits 1, 0, 0) and child 6 at level 1 (bits 1, 1, 0).
    childIndex = ((red >> shift) & 1) * 4 + ((green >> shift) & 1) * 2 + ((blue >> shift) & 1);
    parent = id;
    slot = &nodes[id].children[childIndex];
  }
}

void ColorQuantizer::InsertColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  insertColor(red, green, blue, alpha);
}

// Takes the newest node from the deepest level that has candidates. Levels below it have no inner
// nodes left, so its children are all leaves and their sums can simply be added up.
void ColorQuantizer::MergeDeepestNode() {
  if (colorBits == 0)
    return;
  uint32_t level = colorBits - 1;
  while (level > 0 && !reducible[level])
    --level;
  NodeId id = reducible[level];
  if (!id)
    return;
  QuantizerNode &node = nodes[id];
  reducible[level] = node.nextReducible;
  NodeSums total = sums[id];
  uint32_t children = 0;
  for (NodeId &child : node.children) {
    if (!child)
      continue;
    const NodeSums &c = sums[child];
    total.sumRed += c.sumRed;
    total.sumGreen += c.sumGreen;
    total.sumBlue += c.sumBlue;
    total.sumAlpha += c.sumAlpha;
    total.pixelCount += c.pixelCount;
    ++children;
    FreeNode(child);
    // The freed id may soon be handed out again, so a link left here would lead to an unrelated
    // node.
    child = 0;
  }
  sums[id] = total;
  node.isLeaf = true;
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

// Gives 0 for depths without palette indexes, such as 24 bits. The caller must keep x and y inside
// the image.
uint8_t ColorQuantizer::PixelIndexAt(uint32_t x, uint32_t y, uint32_t bits, uint32_t rowBytes,
                                     const uint8_t *pixels) {
  if (bits != 1 && bits != 4 && bits != 8)
    return 0;
  return ReadPackedIndex(pixels + size_t(y) * rowBytes, x, bits);
}

int ColorQuantizer::ScanImage(const uint8_t *packedBitmap) {
  if (!packedBitmap)
    return 0;
  const BitmapInfoHeader header = ReadBitmapInfoHeader(packedBitmap);
  // In a packed bitmap the pixels follow the header and the colour table, at 4 bytes an entry.
  return ScanImage(packedBitmap, packedBitmap + header.size + size_t(header.coloursUsed) * 4);
}

// Returns 0 for input it refuses, including a height of zero or below. It returns 1 otherwise,
// also when nodes run out partway, which outOfMemory records.
int ColorQuantizer::ScanImage(const uint8_t *info, const uint8_t *pixels) {
  if (!info || !pixels)
    return 0;
  const BitmapInfoHeader header = ReadBitmapInfoHeader(info);
  const int32_t width = header.width;
  const int32_t height = header.height;
  const uint32_t bits = header.bitCount;
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || width <= 0 || height <= 0)
    return 0;
  // In 64 bits: a 24-bit row wider than 178956970 pixels would wrap a 32-bit product.
  const size_t rowBytes = size_t((uint64_t(bits) * uint32_t(width) + 31) / 32 * 4);
  const uint8_t *table = info + 40;

  // A leaf stays the right one for its colour until a merge, so the previous pixel's leaf serves a run of one
  // colour (the paper), and a palette image's entries remember theirs; the tree they build is the one that
  // inserting every pixel from the root builds.
  auto add = [&](NodeId &remembered, uint64_t &rememberedAt, uint8_t red, uint8_t green, uint8_t blue,
                 uint8_t alpha) {
    // Any merge since the leaf was remembered may have freed it or reused its id, so the shortcut
    // holds only while the counter is unchanged.
    if (remembered && rememberedAt == merges) {
      countPixel(remembered, red, green, blue, alpha);
      return true;
    }
    NodeId leaf = insertColor(red, green, blue, alpha);
    if (!leaf)
      return false;
    uint64_t mergesBefore = merges;
    mergeWhileTooMany();
    remembered = merges == mergesBefore ? leaf : 0;
    rememberedAt = merges;
    return true;
  };

  if (bits == 24) {
    for (uint32_t y = 0; y < uint32_t(height); ++y) {
      // Rows are padded to 4 bytes: 2550 pixels of 24 bits take 7650 bytes and a step of 7652.
      const uint8_t *p = pixels + size_t(y) * rowBytes;
      // No 24-bit colour can equal this value, so the first pixel of a row always goes through the
      // tree.
      uint32_t lastColour = 0xFFFFFFFF;
      NodeId lastLeaf = 0;
      uint64_t lastAt = 0;
      for (uint32_t x = 0; x < uint32_t(width); ++x, p += 3) {
        uint32_t colour = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        if (colour != lastColour) {
          lastColour = colour;
          lastLeaf = 0;
        }
        if (!add(lastLeaf, lastAt, p[2], p[1], p[0], 0))
          return 1;
      }
    }
    return 1;
  }
  NodeId entryLeaf[256] = {};
  uint64_t entryAt[256] = {};
  for (uint32_t y = 0; y < uint32_t(height); ++y) {
    const uint8_t *row = pixels + size_t(y) * rowBytes;
    for (uint32_t x = 0; x < uint32_t(width); ++x) {
      uint8_t index = ReadPackedIndex(row, x, bits);
      const uint8_t *e = table + 4 * index;
      if (!add(entryLeaf[index], entryAt[index], e[2], e[1], e[0], e[3]))
        return 1;
    }
  }
  return 1;
}

// Visits leaves in child order, which puts similar colours near each other; the grouping in
// BuildPalette builds on that.
template <typename Visit> void ColorQuantizer::forEachLeaf(NodeId node, Visit &visit) const {
  if (!node)
    return;
  if (nodes[node].isLeaf) {
    visit(sums[node]);
    return;
  }
  for (NodeId child : nodes[node].children)
    forEachLeaf(child, visit);
}

// Entries beyond the number of leaves found are left as the caller had them.
void ColorQuantizer::BuildPalette(PaletteEntry *palette) const {
  if (!palette || outputColors == 0)
    return;
  auto mean = [](const NodeSums &leaf) {
    uint64_t n = leaf.pixelCount ? leaf.pixelCount : 1;
    return PaletteEntry{uint8_t(leaf.sumBlue / n), uint8_t(leaf.sumGreen / n), uint8_t(leaf.sumRed / n),
                        uint8_t(leaf.sumAlpha / n)};
  };
  if (outputColors >= 16) {
    uint32_t next = 0;
    // The bound matters because InsertColor adds colours without merging, so the tree can hold
    // more leaves than the palette has room for.
    auto fill = [&](const NodeSums &leaf) {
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
  auto collect = [&](const NodeSums &leaf) { leaves.push_back({mean(leaf), leaf.pixelCount}); };
  forEachLeaf(root, collect);
  uint32_t found = uint32_t(leaves.size());
  if (found <= outputColors) {
    for (uint32_t i = 0; i < found; ++i)
      palette[i] = leaves[i].colour;
    return;
  }
  // Neighbouring leaves share an entry, weighted by their pixel counts.
  for (uint32_t j = 0; j < outputColors; ++j) {
    // Splits the leaves into nearly equal consecutive groups. With 10 leaves for 4 entries the
    // groups are 0-1, 2-4, 5-6 and 7-9; none is empty, since there are more leaves than entries
    // here.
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
