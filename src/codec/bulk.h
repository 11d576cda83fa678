// The converters' bulk paths: each converts the front of the bytes that the source stream
// holds already read into the room that the target stream has before its next hand-over,
// exactly as the character rules of codec/rules.h would one character at a time, and stops at
// the first character that does not lie whole in the one or fit whole in the other.
//
// The scalar path, the rules with a word-at-a-time copy of ASCII, runs on every target and
// is the reference of the others. A target with vector units adds its paths in a source file
// of its own, which CMake picks (bulk-sse2.cc on x86-64, bulk-scalar.cc elsewhere). A vector
// path converts at once only ASCII and the pairs of the JIS X 0208 space; every other byte,
// malformed ones included, goes to the character rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/rules.h"

using BlockConverter = BlockResult (*)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                       std::size_t room);

struct BulkPath {
    const char* name;
    BlockConverter euc_to_sjis;
    BlockConverter sjis_to_euc;
};

BlockResult scalar_euc_to_sjis(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room);
BlockResult scalar_sjis_to_euc(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               std::size_t room);
inline constexpr BulkPath SCALAR_BULK_PATH = {"scalar", scalar_euc_to_sjis, scalar_sjis_to_euc};

// Every path that this target and this processor can run, the best first, the scalar one last.
std::span<const BulkPath> bulk_paths();

// The path that the converters take: the best one, unless select_bulk_path chose another (the
// tests and the benchmark hold each path against the others through the converters).
const BulkPath& bulk_path();
void select_bulk_path(const BulkPath& path);
