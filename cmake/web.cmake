# The WebAssembly build, configured with emscripten's toolchain file (the
# "web" preset). No SDL, FFmpeg, GoogleTest or Benchmark: the browser platform
# and the node command-line programs are all it makes.
foreach(option ORVANE_TESTS ORVANE_GENERATOR_TESTS ORVANE_BENCH ORVANE_FUZZ ORVANE_SANITIZE ORVANE_VIDEO)
  set(${option} OFF CACHE BOOL "" FORCE)
endforeach()
set(ORVANE_WEB_DEPS ${PROJECT_SOURCE_DIR}/build/web/deps/wasm CACHE PATH
    "Prefix of the WebAssembly libopenmpt, libpng, zlib and libdeflate (scripts/install-web-deps.sh)")

foreach(lib openmpt png16 z deflate)
  if(NOT EXISTS ${ORVANE_WEB_DEPS}/lib/lib${lib}.a)
    message(FATAL_ERROR "${ORVANE_WEB_DEPS}/lib/lib${lib}.a is missing: run scripts/install-web-deps.sh")
  endif()
endforeach()

# The same target names as the native build's packages, so the layers'
# CMakeLists do not need to know which build they are in.
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${ORVANE_WEB_DEPS}/lib/libz.a
  INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_WEB_DEPS}/include)
add_library(PNG::PNG STATIC IMPORTED)
set_target_properties(PNG::PNG PROPERTIES IMPORTED_LOCATION ${ORVANE_WEB_DEPS}/lib/libpng16.a
  INTERFACE_INCLUDE_DIRECTORIES "${ORVANE_WEB_DEPS}/include/libpng16;${ORVANE_WEB_DEPS}/include" INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
add_library(PkgConfig::DEFLATE STATIC IMPORTED)
set_target_properties(PkgConfig::DEFLATE PROPERTIES IMPORTED_LOCATION ${ORVANE_WEB_DEPS}/lib/libdeflate.a
  INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_WEB_DEPS}/include)
add_library(PkgConfig::OPENMPT STATIC IMPORTED)
set_target_properties(PkgConfig::OPENMPT PROPERTIES IMPORTED_LOCATION ${ORVANE_WEB_DEPS}/lib/libopenmpt.a
  INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_WEB_DEPS}/include)

# The show ends by throwing ProgramExit out of its frame loop; libopenmpt
# throws inside itself. Emscripten's JavaScript-based exceptions are the ones
# that work together with Asyncify in this emscripten.
add_compile_options(-fexceptions)
# The loops with an SSE2 twin take it here too: emscripten maps those
# intrinsics onto WebAssembly's 128-bit SIMD one for one. Nothing wider is
# enabled: the AVX2 loops are for x86-64 processors only (base/cpu_features.h).
add_compile_options(-msimd128 -msse2)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB)
