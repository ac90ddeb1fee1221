# Renders the manual page with every groff warning switched on; any warning,
# or a failed run, fails the test.  Run as: cmake -DGROFF=... -DPAGE=... -P
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${PAGE}
                RESULT_VARIABLE status ERROR_VARIABLE warnings OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} ended with ${status}:\n${warnings}")
endif()
