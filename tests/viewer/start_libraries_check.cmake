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

# The archive library, which kxview loads for a search of an SQLite
# archive, brings SQLite but nothing that draws, prints or reaches
# PostgreSQL.
execute_process(COMMAND ldd ${ARCHIVE} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${ARCHIVE}")
endif()
foreach(lib kxvbdt_draw kxview_commands cairo pango harfbuzz fontconfig freetype png16 libpq
            libcups gnutls ssl gssapi krb5 ldap)
  if(out MATCHES "[/ ]lib${lib}[^ ]*\\.so|[/ ]${lib}[^ ]*\\.so")
    message(FATAL_ERROR "${ARCHIVE} loads ${lib}:\n${out}")
  endif()
endforeach()
if(NOT out MATCHES "libsqlite3")
  message(FATAL_ERROR "${ARCHIVE} does not load SQLite, which its search needs:\n${out}")
endif()

# Each library exports its entry point alone.
foreach(pair "${COMMANDS}=KXVIEW_RunCommands" "${ARCHIVE}=KXVIEW_RunArchiveSearch")
  string(REGEX REPLACE "=.*" "" library "${pair}")
  string(REGEX REPLACE ".*=" "" entry "${pair}")
  execute_process(COMMAND nm -D --defined-only ${library}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  if(NOT names STREQUAL entry)
    message(FATAL_ERROR "${library} exports: ${names}; expected ${entry} alone")
  endif()
endforeach()
