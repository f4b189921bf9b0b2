// The list of every dialog template of the program.
#include "resources/dialog_template.h"

namespace ostrel::resources {

std::span<const DialogTemplate* const> AllDialogTemplates() {
  static const DialogTemplate* const kAll[] = {
      &CdMenuTemplate(),      &InstMenuTemplate(),        &InstMenu1Template(),    &NormalSummaryTemplate(),
      &FullSummaryTemplate(), &CustomSelectionTemplate(), &AddSelectionTemplate(), &UninstallTemplate(),
  };
  return kAll;
}

}  // namespace ostrel::resources
