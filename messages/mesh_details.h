// The detail lines on standard error about a mesh file as it is read and
// rewritten (printed with detailMessage; see messages/detail_texts.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morv::detail {

// The mesh file's version is not one the tool was written for; it is read
// with the level records of its range (40 bytes below 10, 28 from 10 on).
std::string unexpectedVersion(std::uint32_t version);

// The mesh's primitive type, at offset, is not a triangle list; name is the
// type's name as the standard-output message gives it.
std::string unsupportedPrimitive(std::uint64_t offset, std::uint32_t primitiveType, std::string_view name);

// A mesh with levels of detail whose extension names no supported kind;
// kindName is "CollisionMesh" or empty for an unknown extension.
std::string unsupportedKind(std::string_view kindName);

// A field of the mesh reaches past the end of the file.
std::string corruptMesh(std::string_view field, std::uint64_t offset, std::uint64_t needed, std::uint64_t remaining);

// A group of new meshes whose sync together failed.

}  // namespace morv::detail
