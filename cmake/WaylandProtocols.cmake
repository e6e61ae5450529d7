# Wayland client code generated from the protocols' XML (libwayland-bin's wayland-scanner,
# wayland-protocols' files): qv_wayland_protocol(<target> <path under wayland-protocols, or an
# absolute path>) adds the protocol's code to the target and its header (<name>-client-protocol.h)
# to its includes.
pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
pkg_get_variable(QV_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(QV_WAYLAND_SCANNER wayland-scanner)
if(WAYLAND_CLIENT_FOUND AND QV_WAYLAND_PROTOCOLS_DIR AND QV_WAYLAND_SCANNER)
  set(QV_WAYLAND_FOUND TRUE)
  # The generated code is C.
  enable_language(C)
else()
  set(QV_WAYLAND_FOUND FALSE)
  message(WARNING "No libwayland-client, wayland-protocols or wayland-scanner: the stand-in shows no "
                  "native Wayland window and the agent asks for no activation tokens "
                  "(scripts/install-deps.sh installs them).")
endif()

function(qv_wayland_protocol target relative)
  get_filename_component(name "${relative}" NAME_WE)
  if(IS_ABSOLUTE "${relative}")
    set(xml "${relative}")
  else()
    set(xml "${QV_WAYLAND_PROTOCOLS_DIR}/${relative}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols")
  add_custom_command(
    OUTPUT "${out}/${name}-client-protocol.h" "${out}/${name}-protocol.c"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out}"
    COMMAND "${QV_WAYLAND_SCANNER}" client-header "${xml}" "${out}/${name}-client-protocol.h"
    COMMAND "${QV_WAYLAND_SCANNER}" private-code "${xml}" "${out}/${name}-protocol.c"
    DEPENDS "${xml}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}/${name}-client-protocol.h" "${out}/${name}-protocol.c")
  target_include_directories(${target} SYSTEM PRIVATE "${out}")
endfunction()
