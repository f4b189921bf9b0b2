#include "settings/reg_layout.h"

#include <cstdio>

#include "settings/reg_key.h"

namespace ostrel::settings {

Text GameMarkValueName(int gameNo) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Install GAME%d", gameNo);
  return Text::Cut(buf);
}

Text JoinKeyPath(std::string_view parent, std::string_view child) {
  if (parent.empty()) return Text::Cut(child);
  if (child.empty()) return Text::Cut(parent);
  return ConcatCut(parent, "\\", child);
}

Text CompanyName(Profile& profile, const char* iniPath) { return profile.Get(ini::REGPATH_COMPANY, iniPath); }

Text ProductKey(Profile& profile, const char* iniPath) { return profile.Get(ini::REGPATH_PRODUCT, iniPath); }

Text MenuKey(Profile& profile, const char* iniPath) {
  return JoinKeyPath(ProductKey(profile, iniPath).view(), profile.Get(ini::MenuReg, iniPath).view());
}

Text TitleKey(Profile& profile, const char* iniPath, const char* section) {
  const Text product = ProductKey(profile, iniPath);
  if (section == nullptr || profile.Get(ini::GAME_FOLDER, section, iniPath).empty()) return product;
  return JoinKeyPath(product.view(), section);
}

}  // namespace ostrel::settings
