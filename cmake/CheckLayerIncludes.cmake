# Fails when a file of the core or of the ports includes something outside its layer: core
# may include the C++ standard library, nlohmann/json, core and the ports; the ports only the
# standard library and each other. Qt, xcb and POSIX headers lie on the compiler's own path,
# so the include roots alone cannot keep them out.
#
#   cmake -DSOURCE_DIR=<src> -P CheckLayerIncludes.cmake

set(violations "")

function(check_layer folder allowed_quoted allowed_angled)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    foreach(line IN LISTS lines)
      if(line MATCHES "include[ \t]*\"([^\"]+)\"")
        set(header "${CMAKE_MATCH_1}")
        if(NOT header MATCHES "^(${allowed_quoted})/")
          string(APPEND violations "  src/${shown}: \"${header}\"\n")
        endif()
      elseif(line MATCHES "include[ \t]*<([^>]+)>")
        set(header "${CMAKE_MATCH_1}")
        # The standard library's headers are lower-case names without a suffix.
        if(NOT header MATCHES "^[a-z_]+$" AND NOT header MATCHES "^(${allowed_angled})$")
          string(APPEND violations "  src/${shown}: <${header}>\n")
        endif()
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

check_layer(core "core|platform" "nlohmann/json\\.hpp")
check_layer(platform "platform" "")

if(violations)
  message(FATAL_ERROR "Includes outside their layer (core: the standard library, nlohmann/json, core and "
                      "platform; platform: the standard library and platform):\n${violations}")
endif()
