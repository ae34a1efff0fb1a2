// The conversion of qova-strandel-cli's run: the listed FILEs go through the
// same engine, timers and runner as the window's, inside a Qt Core event
// loop, with every state change printed by the StatePrinter.
#pragma once

#include "cli/cli_commands.h"
#include "cli/cli_state_printer.h"
#include "engine/completion.h"
#include "engine/job_plan.h"
#include "filelist/file_list.h"
#include "presets/preset_model.h"

namespace qs::cli {

class BatchRun;

// Converts the list with `preset` and returns the run's exit status. `batch`
// (may be null) is the run's part of a scheduler's batch.
int Convert(CliContext& context, FileList& list, StatePrinter& printer, const PresetPtr& preset,
            const QueueOptions& options, CompletionChoice completion, BatchRun* batch);

}  // namespace qs::cli
