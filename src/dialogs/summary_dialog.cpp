#include "dialogs/summary_dialog.h"

#include "dialogs/title_table.h"
#include "resources/dialog_template.h"

namespace ostrel::dialogs {

void SummaryDialog::OnInit(platform::DialogView& view) {
  view.SetItemText(resources::kSummaryFolder, app_.InstallFolder.c_str());
  view.SetItemText(resources::kSummaryNeeded, SizeText(app_.Progress.overallNeededUnits.load()).c_str());
  view.SetItemText(resources::kSummaryFree, SizeText(app_.FreeUnits.load()).c_str());
}

void SummaryDialog::OnCommand(platform::DialogView& view, int id) {
  if (id == resources::kDialogOk) view.End(1);
  if (id == resources::kDialogCancel) view.End(0);
}

}  // namespace ostrel::dialogs
