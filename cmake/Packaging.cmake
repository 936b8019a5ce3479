# What `cmake --install` puts where, and the Debian package CPack makes of it.
include(GNUInstallDirs)

# The decoder kernels are private shared objects of the two programs, not a library for others:
# they go to a folder of their own, which the programs find through their RPATH.
set(ORVANE_PRIVATE_LIBDIR lib/orvane)
set(ORVANE_PROGRAMS orvane)
if(TARGET orvane-sim)
  list(APPEND ORVANE_PROGRAMS orvane-sim)
endif()
set(ORVANE_KERNEL_LIBRARIES)
foreach(kernel haswell icelake)
  if(TARGET orvane_decode_${kernel})
    list(APPEND ORVANE_KERNEL_LIBRARIES orvane_decode_${kernel})
  endif()
endforeach()

file(RELATIVE_PATH bin_to_private /${CMAKE_INSTALL_BINDIR} /${ORVANE_PRIVATE_LIBDIR})
set_target_properties(${ORVANE_PROGRAMS} PROPERTIES INSTALL_RPATH "\$ORIGIN/${bin_to_private}")

install(TARGETS ${ORVANE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(ORVANE_KERNEL_LIBRARIES)
  install(TARGETS ${ORVANE_KERNEL_LIBRARIES} LIBRARY DESTINATION ${ORVANE_PRIVATE_LIBDIR})
endif()
install(FILES docs/orvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES orvane.toml.example README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A few minutes of a trading day, for `orvane --replay` on a machine with no server.
install(FILES docs/examples/sample-journal.jsonl DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Where bash-completion, zsh and fish look for the completions of packaged programs. The files are
# those orvane/CMakeLists.txt writes from the option definitions.
set(ORVANE_COMPLETIONS_DIR ${CMAKE_BINARY_DIR}/completions)
install(FILES ${ORVANE_COMPLETIONS_DIR}/orvane DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${ORVANE_COMPLETIONS_DIR}/_orvane DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${ORVANE_COMPLETIONS_DIR}/orvane.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Everything the install needs built, and nothing more (no tests, no benchmarks), so that
# scripts/package does not wait for the whole tree.
add_custom_target(orvane_install_contents)
add_dependencies(orvane_install_contents ${ORVANE_PROGRAMS} ${ORVANE_KERNEL_LIBRARIES}
  orvane_completions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "orvane maintainers")
set(CPACK_PACKAGE_CONTACT "orvane maintainers <maintainers@users.noreply.c-seed-7477f156.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time terminal display of trading alerts")
set(CPACK_PACKAGE_DESCRIPTION
    "orvane receives graded trading alerts from a WebSocket, QUIC or RabbitMQ feed, filters them \
by quality tier and redraws them as a framed, coloured table in the terminal. orvane-sim is a local \
alert server for trying it out.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dependencies are whatever Debian packages hold the shared libraries the binaries link;
# dpkg-shlibdeps follows the $ORIGIN RPATH to the private kernels inside the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
