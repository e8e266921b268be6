# What `cmake --install` and the Debian package put under the prefix:
#   bin/payload                     the payload tool
#   lib/winsetup/                   the stubs payloads are attached to, the layer's library and
#                                   its window front end
#   share/man/man1/payload.1.gz     the tool's manual page
#   share/doc/winsetup/             the copyright and the changelog
# The tool finds the stubs from its own place (bin/../lib/winsetup), so it needs no options.

# The programs payloads are attached to; a new one is added to this list and to the tool's Stub
# table.
set(winsetup_stubs setup uninstaller)

install(TARGETS payload RUNTIME DESTINATION bin)
install(TARGETS winlayer LIBRARY DESTINATION ${WINSETUP_STUB_FOLDER})
# The layer loads its window front end from its own folder.
if(WINLAYER_WINDOW_FRONT_END)
  install(TARGETS winlayer_window LIBRARY DESTINATION ${WINSETUP_STUB_FOLDER})
endif()

# The manual page and the changelog compressed as Debian keeps them, without a time stamp so that
# the same sources give the same bytes.
function(add_gzipped source output)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${source} > ${output} DEPENDS ${source} VERBATIM)
endfunction()
set(manual ${PROJECT_BINARY_DIR}/payload.1.gz)
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_gzipped(${PROJECT_SOURCE_DIR}/tools/payload.1 ${manual})
add_gzipped(${PROJECT_SOURCE_DIR}/cmake/changelog ${changelog})
add_custom_target(documents ALL DEPENDS ${manual} ${changelog})
install(FILES ${manual} DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/copyright ${changelog} DESTINATION share/doc/winsetup)

# A stub runs as a copy with a payload behind it, wherever the product's maker puts that, so it
# names the layer's folder by its absolute path. The prefix is known only while installing
# (cmake --install --prefix, a package's staging), so the path is written then, into room the
# link keeps behind the build tree's layer folder: prefixes of up to 240 characters fit. The room
# is made of "/", which holds no library, rather than of empty entries, which would search the
# current folder.
get_target_property(layer_folder winlayer BINARY_DIR)
string(REPEAT "/" 254 rpath_room)
set_target_properties(${winsetup_stubs} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${layer_folder};${rpath_room}")
install(TARGETS ${winsetup_stubs} RUNTIME DESTINATION ${WINSETUP_STUB_FOLDER})
foreach(stub ${winsetup_stubs})
  install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${WINSETUP_STUB_FOLDER}/$<TARGET_FILE_NAME:${stub}>\"
                               NEW_RPATH \"\${CMAKE_INSTALL_PREFIX}/${WINSETUP_STUB_FOLDER}\")")
endforeach()
# The tool finds the layer from its own place. It is built the same way, since CMake's own
# rewriting at install would leave an empty entry behind the build tree's folder.
set_target_properties(payload PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${layer_folder};${rpath_room}")
install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:payload>\"
                             NEW_RPATH \"\$ORIGIN/../${WINSETUP_STUB_FOLDER}\")")

# cpack -G DEB (or the target `package`): the same files under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME winsetup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installer system for 32-bit Windows programs: the payload tool and the installer")
# The extended description, in lines of at most 80 characters as Debian's control files keep it.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "The payload tool turns a product's folder into an installer: one executable\n"
       "that carries its payload, an archive in the RAR block format of the 1.5 to 2.0\n"
       "generation, and asks the user in one dialog for the edition, the languages,\n"
       "the destination and the shortcuts. It also lists, tests and extracts such\n"
       "archives and writes a product's uninstaller. The installer and the uninstaller\n"
       "run on Linux on a layer that stands in for the Windows calls, in a window, in\n"
       "a terminal or unattended.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "winsetup developers <winsetup@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_STRIP_FILES ON)
# The dependencies are read from the libraries the programs load, the window front end's FLTK and
# X11 among them; the layer's own library is found in its build folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${layer_folder})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
