# What a build computes the same way every time is kept in a per-user cache
# outside the checkout, beside the WebAssembly libraries'
# (${ORVANE_CACHE:-${XDG_CACHE_HOME:-~/.cache}/orvane}): every compile, through
# ccache where it is installed (scripts/install-deps.sh installs it), the
# WebAssembly links, and the snapshot grids the build makes by playing the
# whole show. A fresh checkout, a cleaned build folder or the next preset of
# test.sh then computes only what changed since any build on the machine.
# ORVANE_BUILD_CACHE=OFF computes everything.
option(ORVANE_BUILD_CACHE "Keep compiles, WebAssembly links and snapshot grids in a per-user cache" ON)
if(DEFINED ENV{ORVANE_CACHE})
  set(ORVANE_CACHE_DIR $ENV{ORVANE_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(ORVANE_CACHE_DIR $ENV{XDG_CACHE_HOME}/orvane)
else()
  set(ORVANE_CACHE_DIR $ENV{HOME}/.cache/orvane)
endif()

# A ccache hit is a compile of the same preprocessed source with the same
# compiler and flags, so no stale object can hide an error: a compile that
# fails (-Werror included) is never stored and fails again, and the warnings
# of a stored one are printed again on every hit. What makes the hits reach
# across checkouts: paths under the source root are rewritten relative to
# each compile's folder (base_dir), and the debug information names the
# source root "." (-fdebug-prefix-map), so neither the compile's folder nor
# its absolute paths are part of the key. CCACHE_DIR, when set, is the cache.
# ORVANE_COMPILER_CACHE says whether compiles go through it.
if(ORVANE_BUILD_CACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(ORVANE_CCACHE_PROGRAM ccache)
  if(ORVANE_CCACHE_PROGRAM)
    if(DEFINED ENV{CCACHE_DIR})
      set(ccache_dir $ENV{CCACHE_DIR})
    else()
      set(ccache_dir ${ORVANE_CACHE_DIR}/ccache)
    endif()
    # em++ is emscripten's clang behind a script of another name.
    if(EMSCRIPTEN)
      set(ccache_type CCACHE_COMPILERTYPE=clang)
    endif()
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_DIR=${ccache_dir} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
                                    CCACHE_ABSSTDERR=1 ${ccache_type} ${ORVANE_CCACHE_PROGRAM})
    set(ORVANE_COMPILER_CACHE ON)
    add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
  endif()
endif()

# The WebAssembly links too (cmake/cached_link.sh): each runs binaryen over
# the whole program, where a native link only joins objects.
if(ORVANE_BUILD_CACHE AND EMSCRIPTEN AND NOT CMAKE_CXX_LINKER_LAUNCHER)
  set(CMAKE_CXX_LINKER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/cached_link.sh ${ORVANE_CACHE_DIR}/outputs)
endif()

# orvane_cached_output(OUTPUT files... PROGRAM files... COMMAND command...):
# a custom command that makes the output files by running `command`, which
# must compute them from nothing but the PROGRAM files (executables and what
# they load beside them) and its own arguments: they are then taken from the
# cache when a run of the same program bytes with the same arguments made
# them before (cmake/cached_output.cmake says how the key is made), and made
# and stored otherwise. A run that fails stores nothing.
function(orvane_cached_output)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "COMMENT" "OUTPUT;PROGRAM;COMMAND;DEPENDS")
  if(ORVANE_BUILD_CACHE)
    set(cache ${ORVANE_CACHE_DIR}/outputs)
  else()
    set(cache "")
  endif()
  string(REPLACE ";" "|" program "${arg_PROGRAM}")
  string(REPLACE ";" "|" command "${arg_COMMAND}")
  string(REPLACE ";" "|" outputs "${arg_OUTPUT}")
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DCACHE=${cache} "-DOUTPUT=${outputs}" -DBUILD=${PROJECT_BINARY_DIR}
            "-DPROGRAM=${program}" "-DCOMMAND=${command}" -P ${PROJECT_SOURCE_DIR}/cmake/cached_output.cmake
    DEPENDS ${arg_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/cached_output.cmake
    COMMENT "${arg_COMMENT}"
    VERBATIM)
endfunction()
