# npm ci in DIR from its lockfile, only when the modules there were not
# installed from this very lockfile; npm takes what its cache holds before
# asking the registry, so a machine that installed them once needs no
# network.
set(stamp ${DIR}/node_modules/.kxv-lockfile)
if(EXISTS ${stamp})
  file(SHA256 ${DIR}/package-lock.json want)
  file(READ ${stamp} have)
  if(want STREQUAL have)
    return()
  endif()
endif()
execute_process(
  COMMAND ${NPM} ci --prefer-offline --no-audit --no-fund
  WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${DIR}; the browser tests need the npm registry once, "
                      "or npm's cache of playwright-core")
endif()
file(SHA256 ${DIR}/package-lock.json want)
file(WRITE ${stamp} ${want})
