# Compiler flags that are not part of any layer's interface.
#
# The numeric flags are (orvane_base carries them to everything that builds on
# the core). Warnings are a property of this project's own code, not of what
# links it: orvane_warnings is linked PRIVATE by each target here, so nothing
# else inherits them. ORVANE_WERROR (the ci preset) turns them into errors.
add_library(orvane_warnings INTERFACE)
target_compile_options(orvane_warnings INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${ORVANE_WERROR}>:-Werror>)

# The sanitizers are a property of the whole build instead: every object of a
# program, tests and tools included, must be instrumented and every program
# linked with their runtime, so they stay directory-wide rather than ride on
# a target that one forgotten link would leave out. Debug is lifted from -O0
# to -O1, which keeps assertions and frame pointers, plays the whole show
# about three times faster and still shows that no result depends on the
# optimisation level. Its debug information is cut to line tables (-g1):
# every frame of a sanitizer report keeps its function, file and line, and
# the build takes a quarter less time.
# GCC's "undefined" leaves out the checks of float conversions and of division
# by zero in floating point; an out-of-range float-to-integer conversion is
# undefined behaviour the show must never reach.
if(ORVANE_SANITIZE)
  set(orvane_sanitizers address,undefined,float-cast-overflow,float-divide-by-zero,bounds-strict)
  add_compile_options(-fsanitize=${orvane_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer
                      $<$<CONFIG:Debug>:-O1> $<$<CONFIG:Debug>:-g1>)
  add_link_options(-fsanitize=${orvane_sanitizers})
endif()

# ThreadSanitizer cannot share a process with AddressSanitizer, so it is a
# build of its own (the tsan preset), for the code that runs threads: the
# capture's PNG workers, the video export's scalers and its encoder behind
# them. FFmpeg's own threads are not instrumented; the races TSan reports
# inside its libraries are suppressed by library name
# (cmake/tsan-suppressions.txt, through the tsan test preset).
if(ORVANE_TSAN)
  if(ORVANE_SANITIZE)
    message(FATAL_ERROR "ORVANE_TSAN and ORVANE_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer $<$<CONFIG:Debug>:-O1> $<$<CONFIG:Debug>:-g1>)
  add_link_options(-fsanitize=thread)
endif()

# Every library the fuzz targets link is instrumented for coverage and the sanitizers.
if(ORVANE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
