/*
 * Reads the folder, the needed units and the free units once, as the dialog opens, so all three
 * must be in the app state before it runs; later changes do not appear.
 */
#include "dialogs/summary_dialog.h"

#include "dialogs/title_table.h"
#include "resources/dialog_template.h"

namespace ostrel::dialogs {

void SummaryDialog::OnInit(platform::DialogView& view) {
  view.SetItemText(platform::kSummaryFolder, app_.InstallFolder.c_str());
  view.SetItemText(platform::kSummaryNeeded, SizeText(app_.OverallNeededUnits.load()).c_str());
  view.SetItemText(platform::kSummaryFree, SizeText(app_.FreeUnits.load()).c_str());
}

void SummaryDialog::OnCommand(platform::DialogView& view, int id) {
  if (id == platform::kDialogOk) view.End(1);
  if (id == platform::kDialogCancel) view.End(0);
}

}  // namespace ostrel::dialogs
