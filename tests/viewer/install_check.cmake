# Installs the build into a fresh prefix and runs the installed kxview on
# a sample, with nothing of the build tree in reach: the program must find
# its filter and its libraries inside the prefix.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

file(GLOB_RECURSE man_pages ${PREFIX}/*/kxview.1.gz)
if(NOT man_pages)
  message(FATAL_ERROR "the manual page was not installed")
endif()
foreach(script bash-completion/completions/kxview zsh/site-functions/_kxview
       fish/vendor_completions.d/kxview.fish)
  file(GLOB_RECURSE found ${PREFIX}/*/${script})
  if(NOT found)
    message(FATAL_ERROR "the completion script ${script} was not installed")
  endif()
endforeach()
foreach(lib kxvascii kxvbdt kxvwser kxvbdt_draw kxview_commands kxview_archive)
  file(GLOB_RECURSE found ${PREFIX}/*/lib${lib}.so)
  if(NOT found)
    message(FATAL_ERROR "lib${lib}.so was not installed")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=KXV_FILTER --unset=LD_LIBRARY_PATH
          XDG_CONFIG_HOME=${PREFIX}/no-settings KXV_SYSCONFDIR=${PREFIX}/no-settings
          ${PREFIX}/bin/kxview info --json ${SAMPLE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed kxview failed (${status}): ${err}")
endif()
string(JSON pages GET "${out}" pages)
if(NOT pages EQUAL 4)
  message(FATAL_ERROR "the installed kxview reported ${pages} pages, not 4: ${out}")
endif()
# A render loads the commands library and the drawing library from the
# prefix.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=KXV_FILTER --unset=LD_LIBRARY_PATH
          XDG_CONFIG_HOME=${PREFIX}/no-settings KXV_SYSCONFDIR=${PREFIX}/no-settings
          ${PREFIX}/bin/kxview render ${SAMPLE} --format txt -o -
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "QUARTERLY INVENTORY REPORT")
  message(FATAL_ERROR "the installed kxview did not render (${status}): ${err}")
endif()

# The CUPS filter, where CUPS runs filters below the prefix, and its MIME
# files: it finds the libraries and the filter library by its run path.
file(GLOB_RECURSE cups_filter ${PREFIX}/*/cups/filter/kxvtopdf)
if(NOT cups_filter)
  message(FATAL_ERROR "kxvtopdf was not installed in cups/filter")
endif()
foreach(name kxv.types kxv.convs)
  file(GLOB_RECURSE found ${PREFIX}/*/cups/mime/${name})
  if(NOT found)
    message(FATAL_ERROR "${name} was not installed in cups/mime")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=KXV_FILTER --unset=LD_LIBRARY_PATH
          ${cups_filter} 1 user title 1 "" ${SAMPLE}
  RESULT_VARIABLE status OUTPUT_VARIABLE pdf ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT pdf MATCHES "^%PDF-")
  message(FATAL_ERROR "the installed kxvtopdf failed (${status}): ${err}")
endif()
if(NOT err MATCHES "INFO: kxvtopdf: 4 pages drawn")
  message(FATAL_ERROR "the installed kxvtopdf did not draw the 4 pages: ${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
