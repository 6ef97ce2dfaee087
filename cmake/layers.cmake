# Each layer's target exposes its own folder's headers and no other. Its
# include path is a folder of links under the build tree, one per header of
# that folder (not of its subfolders, which are layers of their own), so
# "frame/buffers.h" is found by what links orvane_frame and by nothing else:
# an include that runs up the layers fails to compile, as one that the link
# graph does not allow. The sources still include by path from the source
# root ("frame/buffers.h"), and the links point at the sources, so an error
# or a debugger shows the file itself.
set(ORVANE_EXPOSED ${PROJECT_BINARY_DIR}/exposed)

# orvane_expose(TARGET folder [HEADERS name.h...]): TARGET exposes the headers
# of `folder` (all of them, or the ones named) to itself and what links it.
function(orvane_expose target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS")
  set(root ${ORVANE_EXPOSED}/${target})
  if(arg_HEADERS)
    list(TRANSFORM arg_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/${folder}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  endif()
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL INTERFACE_LIBRARY)
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The include path of a folder that stands outside the layers (tests/,
# bench/): the whole folder, to its own targets only.
function(orvane_expose_tree target folder)
  set(root ${ORVANE_EXPOSED}/tree-${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# A layer's headers without its library, for the generators in tools/ that
# share a layout with the core (the image slots, the song's names) but not
# its code.
function(orvane_see_headers target layer_target)
  target_include_directories(${target} PRIVATE ${ORVANE_EXPOSED}/${layer_target})
endfunction()
