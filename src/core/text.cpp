#include "core/text.h"

namespace ostrel {

bool CopyText(char* dst, std::size_t size, std::string_view src) {
  if (size == 0 || src.size() >= size) return false;
  // An empty view may hold no pointer at all, which memmove must not get.
  if (!src.empty()) std::memmove(dst, src.data(), src.size());
  dst[src.size()] = '\0';
  return true;
}

std::size_t CopyTextCut(char* dst, std::size_t size, std::string_view src) {
  if (size == 0) return 0;
  std::size_t n = 0;
  const std::size_t limit = size - 1;
  while (n < src.size() && n < limit) {
    const auto c = static_cast<unsigned char>(src[n]);
    if (IsCp932Lead(c)) {
      if (n + 2 > limit || n + 1 >= src.size()) break;
      n += 2;
    } else {
      n += 1;
    }
  }
  if (n > 0) std::memmove(dst, src.data(), n);
  dst[n] = '\0';
  return n;
}

bool JoinPath(char* dst, std::size_t size, std::string_view parent, std::string_view child) {
  const std::size_t total = parent.size() + 1 + child.size();
  if (size == 0 || total >= size) return false;
  // The parts may alias dst (a folder joined onto itself), so build in a
  // scratch buffer first.
  char scratch[kTextSize * 2 + 2];
  if (total >= sizeof scratch) return false;
  std::memcpy(scratch, parent.data(), parent.size());
  scratch[parent.size()] = '\\';
  std::memcpy(scratch + parent.size() + 1, child.data(), child.size());
  scratch[total] = '\0';
  std::memcpy(dst, scratch, total + 1);
  return true;
}

}  // namespace ostrel
