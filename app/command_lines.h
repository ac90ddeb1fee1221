// The command lines of the commands made for scripts, read strictly (see
// command_line_options.h) into each command's typed options, with the
// options of the command table. Each returns false after a detail line on
// standard error saying what and where: an unknown option, a bad value, a
// missing operand (the command's usage line). Without -j the threads are
// the machine's cores. Nothing is read or written before.
#pragma once

#include "app/command_table.h"
#include "engine/batch_options.h"
#include "engine/restore_meshes.h"
#include "replace/replace_options.h"
#include "reports/check_textures.h"
#include "reports/list_materials.h"

namespace morv {

// -getMaterials or -applyMaterials (as command says): paths, at least one.
bool readBatchOptions(const CommandCall& call, BatchCommand command, BatchOptions& options);

// -replaceNames: FROM TO, or --rules FILE (each file read, its rules in
// order), then paths. A rule that cannot be used (an empty FROM, a NUL, CR or
// LF byte; with --path a FROM of separators only) or a rules file that
// cannot be read or holds a malformed line is refused.
bool readReplaceOptions(const CommandCall& call, ReplaceOptions& options);

// -restoreMeshes: one DIR.
bool readRestoreOptions(const CommandCall& call, RestoreOptions& options);

// -listMaterials: paths; --bom with the CSV alone.
bool readListOptions(const CommandCall& call, ListOptions& options);

// -checkTextures: at least one --root and one path; -n, -q and --backup
// with --fix-case alone, which reports as text.
bool readTextureCheckOptions(const CommandCall& call, TextureCheckOptions& options);

}  // namespace morv
