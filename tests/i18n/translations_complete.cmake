# Fails when a translation is missing: brings copies of the .ts files up to date with the code
# (as the update_translations target would) and compiles them. lrelease must then report every
# text finished, none unfinished and none left untranslated.
# -D LUPDATE=... LRELEASE=... PROJECT_CMAKE=... GENERATE_PROJECT=... TS_FILES=a.ts;b.ts WORK_DIR=...
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The project description lupdate reads, made from what the build wrote at configure time (a
# plain build does not make it; only the update_translations target does).
set(PROJECT_JSON ${WORK_DIR}/project.json)
execute_process(COMMAND ${CMAKE_COMMAND} -DIN_FILE=${PROJECT_CMAKE} -DOUT_FILE=${PROJECT_JSON}
                        -P ${GENERATE_PROJECT}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the lupdate project cannot be made:\n${out}")
endif()
set(copies)
foreach(ts IN LISTS TS_FILES)
  get_filename_component(name ${ts} NAME)
  configure_file(${ts} ${WORK_DIR}/${name} COPYONLY)
  list(APPEND copies ${WORK_DIR}/${name})
endforeach()

execute_process(COMMAND ${LUPDATE} -project ${PROJECT_JSON} -ts ${copies} -locations none
                        -no-obsolete
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed:\n${out}")
endif()

foreach(copy IN LISTS copies)
  execute_process(COMMAND ${LRELEASE} ${copy} -qm ${copy}.qm
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  get_filename_component(name ${copy} NAME)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lrelease failed on ${name}:\n${out}")
  endif()
  if(NOT out MATCHES "Generated ([0-9]+) translation\\(s\\) \\(([0-9]+) finished and ([0-9]+) unfinished\\)")
    message(FATAL_ERROR "Unexpected lrelease output for ${name}:\n${out}")
  endif()
  set(generated ${CMAKE_MATCH_1})
  set(unfinished ${CMAKE_MATCH_3})
  if(generated EQUAL 0 OR NOT unfinished EQUAL 0 OR out MATCHES "untranslated")
    message(FATAL_ERROR "${name} is not complete (run the update_translations target and "
                        "translate what it marks unfinished):\n${out}")
  endif()
  message(STATUS "${name}: ${generated} translations, all finished")
endforeach()
