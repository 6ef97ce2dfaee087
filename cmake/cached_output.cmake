# Run by the commands of orvane_cached_output (cmake/build_cache.cmake):
#   cmake -DCACHE=DIR -DOUTPUT=FILE|FILE2 -DBUILD=DIR -DPROGRAM=a|b -DCOMMAND=c|d -P cached_output.cmake
# makes the FILEs by running COMMAND, or takes them from DIR when the same
# program made them there with the same arguments. Without CACHE it only runs
# COMMAND.
string(REPLACE "|" ";" program "${PROGRAM}")
string(REPLACE "|" ";" command "${COMMAND}")
string(REPLACE "|" ";" outputs "${OUTPUT}")

if(NOT CACHE)
  execute_process(COMMAND ${command} COMMAND_ERROR_IS_FATAL ANY)
  return()
endif()

# The key is every byte the file can depend on: each program file, the shared
# libraries an executable among them loads (a library the system updated
# makes another program), and the arguments, where the output and the
# programs stand by their place and other paths in the build folder relative
# to it, not by their path (which differs from one build folder to the next).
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
  list(FIND outputs "${argument}" output)
  if(output GREATER -1)
    string(APPEND key "(output ${output})\n")
  elseif(place GREATER -1)
    string(APPEND key "(program ${place})\n")
  elseif(BUILD AND argument MATCHES "^/")
    # Compared as text: a folder's name may hold what a pattern reads as
    # its own.
    string(LENGTH "${BUILD}/" length)
    string(SUBSTRING "${argument}" 0 ${length} head)
    if(head STREQUAL "${BUILD}/")
      string(SUBSTRING "${argument}" ${length} -1 tail)
      set(argument "(build)/${tail}")
    endif()
    string(APPEND key "${argument}\n")
  else()
    string(APPEND key "${argument}\n")
  endif()
endforeach()
list(LENGTH outputs count)
string(APPEND key "(${count} outputs)\n")
string(SHA256 key "${key}")
# One entry a file: the first output's is the key itself, the others' the
# key and their place. The entries of a command are taken only all together
# (the size bound below may have dropped one of them).
set(entries "")
set(complete TRUE)
set(place 0)
foreach(output ${outputs})
  if(place EQUAL 0)
    set(entry ${CACHE}/${key})
  else()
    set(entry ${CACHE}/${key}-${place})
  endif()
  list(APPEND entries ${entry})
  if(NOT EXISTS ${entry})
    set(complete FALSE)
  endif()
  math(EXPR place "${place} + 1")
endforeach()

if(complete)
  foreach(output entry IN ZIP_LISTS outputs entries)
    file(TOUCH_NOCREATE ${entry})
    file(COPY_FILE ${entry} ${output})
    file(SIZE ${output} size)
    message(STATUS "${output}: ${size} bytes, as made before by the same program (${entry})")
  endforeach()
  return()
endif()

execute_process(COMMAND ${command} COMMAND_ERROR_IS_FATAL ANY)
foreach(output ${outputs})
  if(NOT EXISTS ${output})
    message(FATAL_ERROR "${output} was not made")
  endif()
endforeach()
# Stored under a name of its own first, then renamed: a second build making
# the same entry at the same time, or one stopped half-way, never leaves a
# half-written one.
file(MAKE_DIRECTORY ${CACHE})
foreach(output entry IN ZIP_LISTS outputs entries)
  string(RANDOM LENGTH 12 nonce)
  file(COPY_FILE ${output} ${entry}.${nonce}.part)
  file(RENAME ${entry}.${nonce}.part ${entry})
endforeach()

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
