# kxview, and the rendering library that the filter links, load at start
# none of the libraries that draw, serve, read archives or print: those
# come with the commands library and the drawing library, loaded when a
# command needs them. The commands library exports its entry point alone.
foreach(program ${KXVIEW} ${RENDERING})
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd failed on ${program}")
  endif()
  foreach(lib kxvbdt_draw kxview_commands cairo pango harfbuzz fontconfig freetype png16 glib
              sqlite3 libpq libcups gnutls ssl)
    if(out MATCHES "[/ ]lib${lib}[^ ]*\\.so|[/ ]${lib}[^ ]*\\.so")
      message(FATAL_ERROR "${program} loads ${lib} at start:\n${out}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND nm -D --defined-only ${COMMANDS}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${COMMANDS}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "KXVIEW_RunCommands")
  message(FATAL_ERROR "the commands library exports: ${names}; expected KXVIEW_RunCommands alone")
endif()
