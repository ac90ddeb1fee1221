// What -replaceNames tells, from any of its threads: each changed or failed
// mesh after a line naming it, with its lines kept together; the paths it
// could not read; progress on a terminal; and the summary at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/report_console.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "replace/mesh_name_edit.h"

namespace morv {

enum class ReplaceResult {
    NamesChanged,            // at least one name changed (or would), nothing failed
    NothingChangedOrFailed,  // nothing matched anywhere, or a mesh or path failed
    UnusableCommandLine,
};

// The meshes and names of a run, at its end.
struct ReplaceCounts {
    std::size_t changed = 0;
    std::size_t unchanged = 0;
    std::size_t failed = 0;
    std::size_t names = 0;
};

// What a run's lines say: -replaceNames's words, or those of a command that
// makes its edits through it.
struct ReplaceWording {
    const char* changedMesh = text::replaceMeshChanged;  // before the path of a changed mesh
    // The summary line, without its line end; -replaceNames's when empty.
    std::function<std::string(const ReplaceCounts& counts)> summary;
};

// -replaceNames's own words: "[changed] <path>" and "Replace summary: meshes
// changed C, unchanged U, failed F; names changed N", or a dry run's
// "[would change] <path>" and "Replace summary: meshes that would change C,
// unchanged U, failed F; names that would change N".
ReplaceWording replaceNamesWording(bool dryRun);

class ReplaceReport {
public:
    // quiet: only failed meshes and the end. Starts the progress line when
    // standard error is a terminal.
    explicit ReplaceReport(bool quiet, ReplaceWording wording = {});
    ReplaceReport(const ReplaceReport&) = delete;
    ReplaceReport& operator=(const ReplaceReport&) = delete;

    // A mesh was found and will be done (counts for the progress total).
    void meshFound() { ++found_; }

    // One mesh's end, as one block: for one Done (or, in a dry run,
    // WouldChange) "[changed] <path>" (in wording), its messages and its
    // change lines; for one Failed (or never published) "[failed] <path>"
    // and its messages; an unchanged mesh is only counted.
    void meshFinished(const std::string& path, MeshOutcome outcome, const HeldMessages& messages,
                      const ChangeLines& changes);

    // Prints the detail "<path>: <reason>" on standard error at once.
    void pathNotRead(const std::string& path, std::string_view reason) { console_.pathNotRead(path, reason); }

    // Prints the end: a line saying the run was interrupted (when it was),
    // "Replace summary: meshes changed C, unchanged U, failed F; names changed
    // N" (a dry run: "meshes that would change C, ...; names that would
    // change N"), every failed mesh again and every path not read; when nothing at
    // all was found, a detail saying so after commandWord.
    // Returns NamesChanged when a name changed and no mesh or path failed,
    // else NothingChangedOrFailed.
    ReplaceResult finish(bool interrupted, std::string_view commandWord);

private:
    std::string progressText() const;

    bool quiet_;
    ReplaceWording wording_;
    std::atomic<std::size_t> found_{0};
    std::atomic<std::size_t> changed_{0};
    std::atomic<std::size_t> unchanged_{0};
    std::atomic<std::size_t> failed_{0};
    std::atomic<std::size_t> names_{0};
    ReportConsole console_{[this] { return progressText(); }};  // last: its redraw reads the counts
};

}  // namespace morv
