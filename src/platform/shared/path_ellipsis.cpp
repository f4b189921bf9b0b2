#include "platform/shared/path_ellipsis.h"

#include <vector>

namespace ostrel::platform {
namespace {

constexpr std::string_view kEllipsis = "...";

// The offsets at which a UTF-8 character starts, and the end.
std::vector<std::size_t> Boundaries(std::string_view s) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) at.push_back(i);
  }
  at.push_back(s.size());
  return at;
}

// The last index i of cuts for which fits(cuts[i]) holds, given that fits
// holds up to some index and not after it; -1 when it holds for none.
int LastFitting(const std::vector<std::size_t>& cuts, const std::function<bool(std::size_t)>& fits) {
  int low = 0, high = static_cast<int>(cuts.size()) - 1, found = -1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (fits(cuts[static_cast<std::size_t>(mid)])) {
      found = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return found;
}

}  // namespace

std::string ShortenPath(std::string_view utf8, int maxWidth,
                        const std::function<int(std::string_view)>& width) {
  if (width(utf8) <= maxWidth) return std::string(utf8);
  const std::size_t slash = utf8.rfind('\\');
  const std::string_view head = slash == std::string_view::npos ? std::string_view() : utf8.substr(0, slash);
  const std::string_view tail = slash == std::string_view::npos ? utf8 : utf8.substr(slash);

  // The more of the start is kept, the wider: the longest start that fits.
  const std::vector<std::size_t> headCuts = Boundaries(head);
  const auto withStart = [&](std::size_t n) {
    return std::string(head.substr(0, n)).append(kEllipsis).append(tail);
  };
  const int start = LastFitting(headCuts, [&](std::size_t n) { return width(withStart(n)) <= maxWidth; });
  if (start >= 0) return withStart(headCuts[static_cast<std::size_t>(start)]);

  // Not even the last component fits after "...": keep what fits of its end.
  const std::vector<std::size_t> tailCuts = Boundaries(tail);
  std::vector<std::size_t> ends;  // lengths of the end kept, shortest first
  for (auto it = tailCuts.rbegin(); it != tailCuts.rend(); ++it) ends.push_back(tail.size() - *it);
  const auto withEnd = [&](std::size_t n) {
    return std::string(kEllipsis).append(tail.substr(tail.size() - n));
  };
  const int end = LastFitting(ends, [&](std::size_t n) { return width(withEnd(n)) <= maxWidth; });
  return withEnd(end >= 0 ? ends[static_cast<std::size_t>(end)] : 0);
}

}  // namespace ostrel::platform
