# `cmake --build BUILD --target uninstall`: removes what the last
# `cmake --install` of this build put in place, as install_manifest.txt lists
# it. Folders stay: others' files may share them.
# Usage: cmake -DMANIFEST=BUILD/install_manifest.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: no ${MANIFEST} (this build was not installed)")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(file IN LISTS installed)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(FATAL_ERROR "cannot remove ${file}")
    endif()
    message(STATUS "Removed ${file}")
  endif()
endforeach()
