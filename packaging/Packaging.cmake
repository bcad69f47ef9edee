# Install rules and Debian packages (CPack DEB), one package per component:
#   valto-station  the plug-in library, the station program, its desktop entry and man page
#   valto-tools    valto-plantdb, valto-label, valto-ecotrace and their man pages
# Library dependencies are computed by dpkg-shlibdeps from the binaries; only what no binary
# links (Qt's platform plug-ins, its Portuguese texts, the fonts) is named by hand.
set(VALTO_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/valto)

install(TARGETS valto_rastreabilidade LIBRARY DESTINATION ${VALTO_PLUGIN_DIR} COMPONENT station NAMELINK_SKIP)
install(TARGETS valto-station RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT station)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/valto-station.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT station)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/estacao.connection.exemplo
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/../valto-station COMPONENT station)

# Man pages go in compressed, as Debian installs them (gzip -n: the same bytes on every build).
set(VALTO_MAN_DIR ${CMAKE_BINARY_DIR}/man)
foreach(page valto-station valto-plantdb valto-label valto-ecotrace)
  add_custom_command(OUTPUT ${VALTO_MAN_DIR}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VALTO_MAN_DIR}
    COMMAND sh -c "gzip -9nc '${PROJECT_SOURCE_DIR}/docs/man/${page}.1' > '${VALTO_MAN_DIR}/${page}.1.gz'"
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 VERBATIM)
  list(APPEND VALTO_MAN_PAGES ${VALTO_MAN_DIR}/${page}.1.gz)
endforeach()
add_custom_target(valto-man-pages ALL DEPENDS ${VALTO_MAN_PAGES})
install(FILES ${VALTO_MAN_DIR}/valto-station.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT station)

install(TARGETS valto-plantdb valto-label valto-ecotrace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
foreach(page valto-plantdb valto-label valto-ecotrace)
  install(FILES ${VALTO_MAN_DIR}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/guia-ti.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/valto-tools COMPONENT tools)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME valto)
set(CPACK_PACKAGE_VENDOR "Valto")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TI da planta <ti@planta.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL station tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs and the plug-in go in stripped, as Debian ships them; the build tree keeps the symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_STATION_PACKAGE_NAME valto-station)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME valto-tools)
set(CPACK_COMPONENT_STATION_DESCRIPTION
    "Ponto de Controle da Rastreabilidade #1: a estação do abate\n O programa valto-station e a biblioteca do ponto de controle que ele carrega.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "Ferramentas do TI da planta para o Ponto de Controle #1\n valto-plantdb (planta e estações), valto-label (etiquetas) e valto-ecotrace (integração).")
set(CPACK_DEBIAN_STATION_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core")
# pg_dump and pg_restore: the backup and restore of a plant on a server.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core, postgresql-client")
# The group of the system connection file, and its folder.
set(CPACK_DEBIAN_STATION_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_STATION_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
