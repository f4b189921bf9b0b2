// The copy worker and the disc prompts it relies on.
//
// One worker copies one title, on a thread of its own, while the install
// process waits and the script shows the progress. It walks the title's
// discs in order, asks for each (PromptForDisc), copies every listed file
// and every file of every listed folder that the disc holds, logs each file
// in the title's install.log before it creates it, keeps the byte and unit
// counters and the estimate of the time left, checks every copy by its size
// with one retry (VerifyCopy) and stops cleanly when asked to. A file on no
// disc is skipped without a word; a failed copy stops the title with a
// message; a partly copied file is logged, so a rollback removes it.
//
// The worker yields before each file it opens (Clock::YieldToOthers: a 1 ms
// sleep on a single processor, as the menu's animation needs there), and it
// pauses at those yields and after each block while the stop prompt asks
// (WorkerGate). It reads and writes in blocks of whole CopySize chunks of
// at least 64 KiB (CopyBlockBytes), so progress and a stop move in chunks
// as they always did while the disc is read at its pace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app_state.h"
#include "core/install_job.h"
#include "platform/platform.h"

namespace ostrel::installer {

// The worker's body. job.worker.running is 1 when it is called and 0 once
// it has returned. True when the title was copied (copyState Finished);
// false when it stopped (copyState Stopped): a stop request, a declined disc, a copy
// that failed twice, or no memory for the copy buffer.
bool RunCopyWorker(AppState& app, platform::Services& services, InstallJob& job);

// Waits until the disc whose mark file (markPath) begins with discName is
// in the drive, asking the user to change discs meanwhile. True when it is
// there (at once for an empty markPath), false when the user declined. gate,
// when given, is a worker's: it pauses there while the stop prompt asks.
bool PromptForDisc(AppState& app, platform::Services& services, const char* markPath,
                   std::string_view discName, WorkerGate* gate = nullptr);

// Checks one copied file by its size; a mismatch (or a file that cannot be
// opened) is repaired by one whole-file copy, and a second failure in a row
// is reported. True when the copy is good (or the name is "." or ".."),
// false after the report. sizesMatch, when given, is the first look's
// answer, from the files the copy has just had open (the worker knows both
// sizes), and firstFailure what went wrong with that copy. The report writes
// the cause of the failure to the log (the file, and the system's reason or
// the sizes that differ); the box keeps the system's message.
bool VerifyCopy(AppState& app, platform::Services& services, const char* source, const char* target,
                std::string_view name, WorkerGate* gate = nullptr,
                std::optional<bool> sizesMatch = std::nullopt, std::string_view firstFailure = {});

// The bytes the worker reads and writes at once for a CopySize of copySize
// (0 counts as the default 1000): the smallest whole number of chunks that
// reaches 64 KiB, or one chunk when a chunk is larger.
std::size_t CopyBlockBytes(std::size_t copySize);

// The estimate of the seconds left: what is left to copy at the average
// rate so far. 0 when nothing is left, and 0 while less than one unit a
// second has been copied (no rate to go by yet).
std::uint32_t EstimateSecondsLeft(std::uint32_t neededUnits, std::uint32_t doneUnits,
                                  std::uint32_t elapsedSeconds);

}  // namespace ostrel::installer
