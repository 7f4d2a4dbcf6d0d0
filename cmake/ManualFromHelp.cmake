# Writes velmora-check's manual page from packaging/man/velmora-check.1.in and
# the program's own help: its usage lines become the synopsis, the rest the
# commands and options, so the page always lists what the program accepts.
#   cmake -DPROGRAM=velmora-check -DTEMPLATE=... -DPROJECT_VERSION=...
#         -DVELMORA_RELEASE_DATE=... -DOUTPUT=... -P ManualFromHelp.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# The help's first paragraph is its usage; the rest describes commands and options.
string(FIND "${help}" "\n\n" split)
string(SUBSTRING "${help}" 0 ${split} usage)
math(EXPR rest_start "${split} + 2")
string(SUBSTRING "${help}" ${rest_start} -1 rest)
# Without "usage: " and its width of indentation, the lines keep their alignment.
string(REGEX REPLACE "^usage: " "" usage "${usage}")
string(REPLACE "\n       " "\n" usage "${usage}")

# Verbatim text for roff: a backslash is written \e, and a line that begins with
# a dot or an apostrophe would be taken for a request.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
as_roff("${usage}" SYNOPSIS)
as_roff("${rest}" COMMANDS)

configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
