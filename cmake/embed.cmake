# Every listed file of data/ becomes orvane::embedded::<name>(), a std::span over its
# bytes, with <name> the file name with '-' and '.' turned into '_'
# (data/font-8x8.bin -> font_8x8_bin()).
function(orvane_embed_data target)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/data/ OUTPUT_VARIABLE data_files)
  set(header ${PROJECT_BINARY_DIR}/generated/data/embedded.h)
  set(header_text "// Generated from data/ by cmake/embed.cmake.\n#pragma once\n#include <cstddef>\n#include <cstdint>\n#include <span>\nnamespace orvane::embedded {\n")
  set(sources "")
  foreach(file ${data_files})
    get_filename_component(name ${file} NAME)
    string(REGEX REPLACE "[-.]" "_" symbol ${name})
    set(out ${PROJECT_BINARY_DIR}/generated/data/${symbol}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND orvane-embed ${symbol} ${file} ${out}
      DEPENDS orvane-embed ${file}
      COMMENT "Embedding data/${name}")
    list(APPEND sources ${out})
    string(APPEND header_text "extern const unsigned char ${symbol}_data[];\nextern const std::size_t ${symbol}_size;\ninline std::span<const uint8_t> ${symbol}() { return {${symbol}_data, ${symbol}_size}; }\n")
  endforeach()
  string(APPEND header_text "}  // namespace orvane::embedded\n")
  file(WRITE ${header}.in "${header_text}")
  configure_file(${header}.in ${header} COPYONLY)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/generated)
endfunction()
