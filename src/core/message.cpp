// Our message literals as the system's text, over whichever CP932 table the
// build has.
#include <cassert>

#include "core/cp932.h"

namespace ostrel {

Text Msg(std::string_view utf8Literal) {
  std::string cp;
  const bool ok = Utf8ToCp932(utf8Literal, cp);
  assert(ok && cp.size() < kTextSize && "message literal must fit CP932 text");
  (void)ok;
  return Text::Cut(cp);
}

}  // namespace ostrel
