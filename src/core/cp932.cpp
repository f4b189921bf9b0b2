/*
 * Converts a UTF-8 literal through Utf8ToCp932; under NDEBUG a failed conversion yields the part
 * before it.
 */
#include "core/cp932.h"

#include <cassert>

namespace ostrel {

Text Msg(std::string_view utf8Literal) {
  std::string cp;
  const bool ok = Utf8ToCp932(utf8Literal, cp);
  assert(ok && cp.size() < kTextSize && "message literal must fit CP932 text");
  (void)ok;
  return Text::Cut(cp);
}

}  // namespace ostrel
