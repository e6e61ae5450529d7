# Removes what `cmake --install` installed, as its manifest lists it:
#
#   cmake -DMANIFEST=<build>/install_manifest.txt -P Uninstall.cmake
#
# (the `uninstall` target runs it). Honours DESTDIR as the installation did. Files that are gone
# already are passed over; nothing but the listed files and the program's own folders is touched.
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} does not exist (it is written by cmake --install).")
endif()
file(STRINGS "${MANIFEST}" installed)
set(folders "")
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    file(REMOVE "${path}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
      message(FATAL_ERROR "Could not remove ${path}")
    endif()
    message(STATUS "Removed: ${path}")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  cmake_path(GET path PARENT_PATH folder)
  cmake_path(GET folder FILENAME name)
  if(name STREQUAL "quillvesper")
    list(APPEND folders "${folder}")
  endif()
endforeach()
# The folders that hold only the program's files (share/quillvesper, share/doc/quillvesper), once
# empty. Shared folders (bin, share/applications, the icon theme) stay.
list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
  file(GLOB left "${folder}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${folder}")
    message(STATUS "Removed: ${folder}")
  endif()
endforeach()
