#include "convert_param.h"

namespace qv {

std::size_t FittingLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes)
    return text.size();
  std::size_t length = maxBytes;
  // Step back over continuation bytes (10xxxxxx) so no character is split.
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  return length;
}

} // namespace qv
