# Every compile goes through ccache where it is installed (scripts/install-deps.sh
# installs it), into a per-user cache outside the checkout beside the
# WebAssembly libraries' (${ORVANE_CACHE:-${XDG_CACHE_HOME:-~/.cache}/orvane}/ccache,
# or wherever CCACHE_DIR says): a fresh checkout, a cleaned build folder or
# the next preset of test.sh then compiles only what changed since any build
# on the machine. ORVANE_CCACHE=OFF compiles directly.
#
# A hit is a compile of the same preprocessed source with the same compiler
# and flags, so no stale object can hide an error: a compile that fails
# (-Werror included) is never stored and fails again, and the warnings of a
# stored one are printed again on every hit.
#
# What makes the hits reach across checkouts: paths under the source root are
# rewritten relative to each compile's folder (base_dir), and the debug
# information names the source root "." (-fdebug-prefix-map), so neither the
# compile's folder nor its absolute paths are part of the key. The
# precompiled header of the tests needs the two sloppinesses ccache asks for
# (CMake includes it with -include, and no source uses __DATE__ or __TIME__).
option(ORVANE_CCACHE "Compile through ccache when it is installed" ON)
if(ORVANE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(ORVANE_CCACHE_PROGRAM ccache)
  if(ORVANE_CCACHE_PROGRAM)
    if(DEFINED ENV{CCACHE_DIR})
      set(ccache_dir $ENV{CCACHE_DIR})
    elseif(DEFINED ENV{ORVANE_CACHE})
      set(ccache_dir $ENV{ORVANE_CACHE}/ccache)
    elseif(DEFINED ENV{XDG_CACHE_HOME})
      set(ccache_dir $ENV{XDG_CACHE_HOME}/orvane/ccache)
    else()
      set(ccache_dir $ENV{HOME}/.cache/orvane/ccache)
    endif()
    # em++ is emscripten's clang behind a script of another name.
    if(EMSCRIPTEN)
      set(ccache_type CCACHE_COMPILERTYPE=clang)
    endif()
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_DIR=${ccache_dir} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_ABSSTDERR=1
        CCACHE_SLOPPINESS=pch_defines,time_macros ${ccache_type} ${ORVANE_CCACHE_PROGRAM})
    add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
  endif()
endif()
