# Installs the build tree under a fresh prefix and checks what lands there:
# the program, a desktop entry that starts it under the icon's name, the icon.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P InstallLayout.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(path bin/quillmet share/applications/quillmet.desktop
             share/icons/hicolor/scalable/apps/quillmet.svg)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
if(NOT IS_DIRECTORY ${PREFIX}/bin OR IS_DIRECTORY ${PREFIX}/bin/quillmet)
  message(FATAL_ERROR "bin/quillmet is not a program")
endif()

file(STRINGS ${PREFIX}/share/applications/quillmet.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Quillmet" "Exec=quillmet" "Icon=quillmet")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks '${line}'")
  endif()
endforeach()
file(READ ${PREFIX}/share/icons/hicolor/scalable/apps/quillmet.svg icon)
if(NOT icon MATCHES "^<svg ")
  message(FATAL_ERROR "the icon is not an SVG document")
endif()
file(REMOVE_RECURSE ${PREFIX})
