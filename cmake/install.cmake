# What `cmake --install` and the Debian package put under the prefix:
#   bin/payload                     the payload tool
#   lib/winsetup/                   the stubs payloads are attached to, and the layer's library
#   share/man/man1/payload.1        the tool's manual page
# The tool finds the stubs from its own place (bin/../lib/winsetup), so it needs no options.

# The programs payloads are attached to; a new one is added to this list and to the tool's Stub
# table.
set(winsetup_stubs setup)

install(TARGETS payload RUNTIME DESTINATION bin)
set_target_properties(payload PROPERTIES INSTALL_RPATH "$ORIGIN/../${WINSETUP_STUB_FOLDER}")
install(TARGETS winlayer LIBRARY DESTINATION ${WINSETUP_STUB_FOLDER})
install(FILES ${PROJECT_SOURCE_DIR}/tools/payload.1 DESTINATION share/man/man1)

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

# cpack -G DEB (or the target `package`): the same files under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME winsetup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installer system for 32-bit Windows programs: the payload tool and the installer")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "winsetup developers")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
