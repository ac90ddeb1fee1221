// How strictly a material text is read.
#pragma once

namespace morv {

// Lenient: every line the reader passes over or reads as best it can is told
// on standard error, and the text is used as read. Strict: the same lines
// are told, and any of them (or a material whose texture count differs from
// the mesh's) refuses the text before anything is written.
enum class TextRules { Lenient, Strict };

}  // namespace morv
