# Writes the simple case folding of Unicode's CaseFolding.txt (the mappings
# of status C and S; F is the full folding, T the Turkic one) as a C++
# table of code point pairs in the file's order, which is by code point.
# Run at build time: cmake -DINPUT=CaseFolding.txt -DOUTPUT=table.inc -P this
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "case folding data ${INPUT} not found (Debian: apt-get install unicode-data)")
endif()
file(STRINGS "${INPUT}" lines REGEX "^[0-9A-F]+; [CS]; [0-9A-F]+;")
set(body "")
set(count 0)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9A-F]+); [CS]; ([0-9A-F]+);" match "${line}")
  string(APPEND body "    {0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}},\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count LESS 1000)
  message(FATAL_ERROR "${INPUT} holds only ${count} simple case foldings: not Unicode's CaseFolding.txt")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by cmake/case_folding_table.cmake: do not edit.\n"
  "constexpr CaseFoldingPair caseFoldingPairs[${count}] = {\n${body}};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
