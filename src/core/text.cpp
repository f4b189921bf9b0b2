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

Text JoinOrEmpty(std::string_view folder, std::string_view name) {
  Text path;
  if (!path.Join(folder, name)) path.Clear();
  return path;
}

std::string QuoteArgument(std::string_view argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char c = argument[i];
    // A double-byte character goes through whole: its trail byte may be
    // 0x5C without being a backslash.
    if (IsCp932Lead(static_cast<unsigned char>(c)) && i + 1 < argument.size()) {
      out.append(backslashes, '\\');
      backslashes = 0;
      out.push_back(c);
      out.push_back(argument[++i]);
      continue;
    }
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote would escape it: double them.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::size_t LastSeparator(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsCp932Lead(static_cast<unsigned char>(path[i]))) {
      ++i;  // the trail byte may be 0x5C without being a separator
      continue;
    }
    if (path[i] == '\\') last = i;
  }
  return last;
}

std::string_view FolderOf(std::string_view path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at);
}

std::string_view NameOf(std::string_view path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace ostrel
