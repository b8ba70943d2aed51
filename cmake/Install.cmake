# What `cmake --install` puts where, and the Debian package CPack makes of it
# (`cmake --build --preset release --target package`).
include(GNUInstallDirs)

# The manual pages' headers name the version of the root project(), the one place it lives.
foreach(page tscscan tscsim)
  configure_file(dist/${page}.1 ${PROJECT_BINARY_DIR}/dist/${page}.1 @ONLY)
endforeach()

if(TARGET tscscan)
  install(TARGETS tscscan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/dist/tscscan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET tscsim)
  install(TARGETS tscsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/dist/tscsim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES dist/tscsim.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES dist/tscsim.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
# The Python module where Debian's python3 finds it (TSCSIM_PYTHON_INSTALL_DIR, set beside the
# module), for the minor version it was built for: its file name carries that version's ABI tag.
if(TARGET tscsim_python)
  install(TARGETS tscsim_python LIBRARY DESTINATION ${TSCSIM_PYTHON_INSTALL_DIR})
  math(EXPR python_next_minor "${Python3_VERSION_MINOR} + 1")
  set(python_depends
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${python_next_minor}), python3-numpy")
endif()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guides and pictures beside the README, so that its links hold where it is installed.
install(FILES docs/user-guide.md docs/developer-guide.md docs/screenshot.png
  docs/deconvolution.png docs/cleaning.png docs/python-deconvolution.png
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES CHANGELOG.md dist/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/measured_curve.txt examples/three_traps.txt examples/two_peaks.txt
  examples/deconvolve.py DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tscsim)
set(CPACK_PACKAGE_VENDOR "the tscsim authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "thermally stimulated current (TSC) simulator")
# The long description's lines; CPack indents them under the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tscsim simulates a thermally stimulated current measurement: from the
parameters of a trap level (activation energy, escape frequency, trap
count), a linear temperature scan and a sample area it computes the current
at every kelvin, lists and plots it and reports the peak, in a desktop
window with a Japanese user interface.
.
The package also holds tscscan, a batch command that prints the same rows
for scripts, and the Python module tscsim: the same scans, exact models,
peak analysis and deconvolution with numpy arrays.")
set(CPACK_PACKAGE_CONTACT "the tscsim authors <tscsim@users.noreply.example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Shared libraries come from dpkg-shlibdeps; what the binaries load at run time without linking
# it is named here: the X11 platform plugin, the Japanese fonts and Qt's Japanese dialog texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-ipafont-gothic, fonts-ipafont-mincho")
if(python_depends)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${python_depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian keeps manual pages and the changelog compressed; the plain install tree keeps them as
# they are. The script runs on CPack's staging folder before the package is made.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianCompress.cmake)
include(CPack)
