// The detail lines on standard error that every layer shares, and the pieces
// each layer's own detail texts are built from. Details are printed with
// detailMessage as "morvMaterials: <file>: <text>" and are for people: unlike
// the fixed texts on standard output (message_texts.h) they may be reworded.
// Each layer keeps its own texts beside its code (materialtext/reader_details.h,
// common/command_details.h; the mesh, which prints nothing, has its
// notices' texts in messages/mesh_details.h); names in them
// are quoted with quoted() of messages/printable_name.h.
#pragma once

#include <cstddef>
#include <string>

#include "platform/io_failure.h"

namespace morv::detail {

// Why a file could not be read or written, with the system's reason where
// there is one: "cannot open: No such file or directory".
std::string ioFailure(const IoFailure& failure);

// Memory ran out; the command changed nothing. A constant: nothing to allocate.
const char* outOfMemory();

// "line N: " to lead a text about line N; "" for line 0 (no line).
std::string atLine(std::size_t line);

// "N thing" or "N things", by count.
std::string counted(std::size_t count, const char* one, const char* many);

}  // namespace morv::detail
