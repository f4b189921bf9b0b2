// The install's state and progress for the script (601..612): each query
// copies a value of the engine into a variable; the progress ratios are
// taken as 1 from 0.99999 on.
#include "script/engine.h"
#include "script/ops.h"

namespace ostrel::script {
namespace {

// done / total as the script sees it, from 0 to 1: 1 from 0.99999 on (more
// done than announced included), and 1 over a total of 0 unless nothing is
// done either.
double Ratio(std::uint32_t done, std::uint32_t total) {
  if (total == 0) return done != 0 ? 1.0 : 0.0;
  const double ratio = static_cast<double>(done) / static_cast<double>(total);
  return ratio >= 0.99999 ? 1.0 : ratio;
}

double OverallRatio(Step& step) {
  return Ratio(step.engine.app.Progress.overallDoneUnits.load(),
               step.engine.app.Progress.overallNeededUnits.load());
}
double TitleRatio(Step& step) {
  return Ratio(step.engine.app.Progress.titleDoneUnits.load(),
               step.engine.app.Progress.titleNeededUnits.load());
}
double FileRatio(Step& step) {
  return Ratio(step.engine.app.Progress.fileDoneBytes.load(), step.engine.app.Progress.fileSizeBytes.load());
}
// Before its total is known (or with no log found) an uninstall shows no
// progress rather than a full bar.
double UninstallRatio(Step& step) {
  const std::uint32_t total = step.engine.job.uninstallTotal.load();
  return total == 0 ? 0.0 : Ratio(step.engine.job.uninstallDone.load(), total);
}

// The ratio in percent, truncated: 0..100.
std::int32_t Percent(double ratio) { return static_cast<std::int32_t>(ratio * 100.0); }

// The ratio times k, truncated toward zero; it lies between 0 and k.
std::int32_t Scaled(double ratio, std::int32_t k) {
  return static_cast<std::int32_t>(ratio * static_cast<double>(k));
}

}  // namespace

int OpGetInstalledState(Step& step, const Operands& ops) {
  Store(step, ops, step.engine.app.InstalledState.load());
  return 1;
}

int OpGetInstallBusy(Step& step, const Operands& ops) {
  Store(step, ops, InstallBusyByte(step.engine.app.Install.load()));
  return 1;
}

int OpGetUninstalling(Step& step, const Operands& ops) {
  Store(step, ops, step.engine.job.uninstalling.load());
  return 1;
}

int OpGetOverallPercent(Step& step, const Operands& ops) {
  Store(step, ops, Percent(OverallRatio(step)));
  return 1;
}

int OpGetTitlePercent(Step& step, const Operands& ops) {
  Store(step, ops, Percent(TitleRatio(step)));
  return 1;
}

int OpGetFilePercent(Step& step, const Operands& ops) {
  Store(step, ops, Percent(FileRatio(step)));
  return 1;
}

int OpGetUninstallPercent(Step& step, const Operands& ops) {
  Store(step, ops, Percent(UninstallRatio(step)));
  return 1;
}

int OpGetOverallScaled(Step& step, const Operands& ops) {
  Store(step, ops, Scaled(OverallRatio(step), ops.value[1]));
  return 1;
}

int OpGetTitleScaled(Step& step, const Operands& ops) {
  Store(step, ops, Scaled(TitleRatio(step), ops.value[1]));
  return 1;
}

int OpGetFileScaled(Step& step, const Operands& ops) {
  Store(step, ops, Scaled(FileRatio(step), ops.value[1]));
  return 1;
}

int OpGetUninstallScaled(Step& step, const Operands& ops) {
  Store(step, ops, Scaled(UninstallRatio(step), ops.value[1]));
  return 1;
}

int OpGetTitleIndex(Step& step, const Operands& ops) {
  Store(step, ops, step.engine.job.titleIndex.load());
  return 1;
}

}  // namespace ostrel::script
