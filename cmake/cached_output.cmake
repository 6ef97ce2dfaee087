# Run by the commands of orvane_cached_output (cmake/build_cache.cmake):
#   cmake -DCACHE=DIR -DOUTPUT=FILE -DPROGRAM=a|b -DCOMMAND=c|d -P cached_output.cmake
# makes FILE by running COMMAND, or takes it from DIR when the same program
# made it there with the same arguments. Without CACHE it only runs COMMAND.
string(REPLACE "|" ";" program "${PROGRAM}")
string(REPLACE "|" ";" command "${COMMAND}")

if(NOT CACHE)
  execute_process(COMMAND ${command} COMMAND_ERROR_IS_FATAL ANY)
  return()
endif()

# The key is every byte the file can depend on: each program file, the shared
# libraries an executable among them loads (a library the system updated
# makes another program), and the arguments, where the output and the
# programs stand by their place, not their path (which differs from one build
# folder to the next).
set(key "")
foreach(file ${program})
  file(SHA256 ${file} sum)
  string(APPEND key "${sum}\n")
  execute_process(COMMAND ldd ${file} OUTPUT_VARIABLE libraries RESULT_VARIABLE not_dynamic ERROR_QUIET)
  if(NOT not_dynamic)
    string(REGEX MATCHALL "=> /[^ \n]+" libraries "${libraries}")
    foreach(library ${libraries})
      string(SUBSTRING "${library}" 3 -1 library)
      file(SHA256 ${library} sum)
      string(APPEND key "${library} ${sum}\n")
    endforeach()
  endif()
endforeach()
foreach(argument ${command})
  list(FIND program "${argument}" place)
  if("${argument}" STREQUAL "${OUTPUT}")
    string(APPEND key "(output)\n")
  elseif(place GREATER -1)
    string(APPEND key "(program ${place})\n")
  else()
    string(APPEND key "${argument}\n")
  endif()
endforeach()
string(SHA256 key "${key}")
set(entry ${CACHE}/${key})

if(EXISTS ${entry})
  file(TOUCH_NOCREATE ${entry})
  file(COPY_FILE ${entry} ${OUTPUT})
  file(SIZE ${OUTPUT} size)
  message(STATUS "${OUTPUT}: ${size} bytes, as made before by the same program (${entry})")
  return()
endif()

execute_process(COMMAND ${command} COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "${OUTPUT} was not made")
endif()
# Stored under a name of its own first, then renamed: a second build making
# the same entry at the same time, or one stopped half-way, never leaves a
# half-written one.
file(MAKE_DIRECTORY ${CACHE})
string(RANDOM LENGTH 12 nonce)
file(COPY_FILE ${OUTPUT} ${entry}.${nonce}.part)
file(RENAME ${entry}.${nonce}.part ${entry})

# Bounded like ccache's own cache: beyond 2 GB the entries least recently
# used go first.
file(GLOB entries LIST_DIRECTORIES false ${CACHE}/*)
set(dated "")
set(total 0)
foreach(file ${entries})
  if(file MATCHES "\\.part$")
    continue()
  endif()
  file(TIMESTAMP ${file} stamp "%Y%m%d%H%M%S" UTC)
  file(SIZE ${file} size)
  math(EXPR total "${total} + ${size}")
  list(APPEND dated "${stamp}|${size}|${file}")
endforeach()
list(SORT dated)
foreach(item ${dated})
  if(total LESS_EQUAL 2147483648)
    break()
  endif()
  string(REPLACE "|" ";" item "${item}")
  list(GET item 1 size)
  list(GET item 2 file)
  file(REMOVE ${file})
  math(EXPR total "${total} - ${size}")
endforeach()
