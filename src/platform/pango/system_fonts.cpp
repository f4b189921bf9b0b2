// The text service of the Linux build is Pango's, for every backend.
#include "platform/pango/pango_fonts.h"
#include "platform/shared/system_services.h"

namespace ostrel::platform {

std::unique_ptr<Fonts> MakeSystemFonts() { return std::make_unique<PangoFonts>(); }

}  // namespace ostrel::platform
