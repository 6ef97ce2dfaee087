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
if(ORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                      $<$<CONFIG:Debug>:-O1> $<$<CONFIG:Debug>:-g1>)
  add_link_options(-fsanitize=address,undefined)
endif()
