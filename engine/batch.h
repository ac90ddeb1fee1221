// The batch commands: -getMaterials and -applyMaterials over files and
// folders, on several threads, each mesh done as the single-file command
// does it. The text of a mesh is the file beside it named after the whole
// mesh file name plus ".txt" ("crate.staticMesh" and "crate.staticMesh.txt").
#pragma once

#include <cstddef>
#include <string_view>

#include "common/command_result.h"
#include "engine/batch_options.h"
#include "engine/batch_report.h"

namespace morv {

// What a mesh's text adds to the mesh file's name.
inline constexpr std::string_view textSuffix = ".txt";

// Runs the batch. Call interrupt::install(Response::FinishWork) first: an
// interrupt then stops the hand-out of meshes, lets those in flight finish,
// prints the summary so far and ends the process by that interrupt.
// Results as BatchReport::finish.
BatchResult runBatch(const BatchOptions& options);

// The same run telling report, which the caller finishes (BatchReport's
// finish or finishDrop), so that several runs share one summary. Returns
// true when the run went through every path; false when it could not start
// or memory ran out (after its message).
bool runBatchInto(const BatchOptions& options, BatchReport& report);

// Meshes a run that publishes may finish ahead of the one due to be told,
// per thread: each holds what a mesh on its way to the publisher holds, so
// few, that the files it all holds open stay within the limit.
inline constexpr std::size_t publishedAheadPerThread = 2;

// How many meshes may be on their way to a group publisher (see
// group_publisher.h) for threads workers, so that all they hold open stays
// inside openFileLimit (platform::raiseOpenFileLimit), beside those the
// meshes finished ahead of their turn hold: at least 1.
std::size_t publisherCapacityFor(unsigned threads, std::size_t openFileLimit);

// How many workers, at most wanted, fit inside openFileLimit with what the
// process holds and one mesh on its way to the publisher: 0 when not even
// one does.
unsigned workersFor(unsigned wanted, std::size_t openFileLimit);
// The least open-files limit in which one worker fits.
std::size_t leastOpenFiles();

// The same for the readers of a report (-listMaterials, -checkTextures),
// which write nothing: 0 when not even one fits.
unsigned readersFor(unsigned wanted, std::size_t openFileLimit);
std::size_t leastOpenFilesToRead();

// The whole command: refuses archives where they cannot be used (an apply;
// an export without --texts), then runs it. Returns runBatch's result, or
// UnusableCommandLine (after a detail on standard error) with nothing done.
BatchResult runBatchCommand(const BatchOptions& options);

}  // namespace morv
