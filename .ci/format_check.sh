#!/usr/bin/env bash
# Checks that the C++ sources (the product, tests, benchmarks and fuzzers)
# are laid out as .clang-format says. Prints what clang-format would change
# and fails on any change. CLANG_FORMAT names another clang-format.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

format=${CLANG_FORMAT:-clang-format-14}
command -v "$format" >/dev/null || format=clang-format
# The product's layers (cmake/layers.txt), the tests, benchmarks and fuzzers.
folders=$(sed -nE 's/^([a-z]+):.*/\1/p' cmake/layers.txt | tr '\n' '|')
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | grep -E "^(${folders}tests|bench|fuzz)/")
"$format" --dry-run --Werror "${files[@]}"
