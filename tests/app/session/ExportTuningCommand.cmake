# justkeys --open SESSION --export-tuning NAME run as a script would, with no display: it writes
# the four files and exits 0; a session that cannot be read, or no --open, exits non-zero with
# the reason on standard error and writes nothing.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/in.justkeys" [=[
{"format": "justkeys session", "version": "1.0", "volume": 20,
 "keyboard": {"cascade": false, "baseFreq": 22, "stack": [],
  "rows": [{"x2": 0, "x3": 0, "x5": 0, "x7": 0, "firstPartial": 1},
           {"x2": -1, "x3": 1, "x5": 0, "x7": 0, "firstPartial": 11},
           {"x2": 0, "x3": 0, "x5": 0, "x7": 0, "firstPartial": 21},
           {"x2": 0, "x3": 0, "x5": 0, "x7": 0, "firstPartial": 31}]},
 "presets": [null, null, null, null, null, null, null, null, null, null, null, null]}
]=])

execute_process(COMMAND "${JUSTKEYS}" --open "${WORK}/in.justkeys" --export-tuning "${WORK}/out"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "export exited with ${status}: ${errors}")
endif()
foreach(suffix scl kbm tun syx)
  if(NOT EXISTS "${WORK}/out.${suffix}")
    message(FATAL_ERROR "out.${suffix} not written")
  endif()
endforeach()
file(READ "${WORK}/out.scl" scale)
if(NOT scale MATCHES "row 2 2\\^-1 3\\^1 5\\^0 7\\^0 from partial 11")
  message(FATAL_ERROR "out.scl does not describe the session's keyboard:\n${scale}")
endif()

execute_process(COMMAND "${JUSTKEYS}" --open "${WORK}/none.justkeys" --export-tuning "${WORK}/bad"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status EQUAL 0 OR NOT errors MATCHES "Cannot open \"${WORK}/none.justkeys\"" OR
   EXISTS "${WORK}/bad.scl")
  message(FATAL_ERROR "a missing session exited with ${status}: ${errors}")
endif()

execute_process(COMMAND "${JUSTKEYS}" --export-tuning "${WORK}/bad" RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(status EQUAL 0 OR NOT errors MATCHES "--export-tuning needs --open SESSION")
  message(FATAL_ERROR "--export-tuning alone exited with ${status}: ${errors}")
endif()
