# Install rules; debian/ makes the Debian package of what they install.

set(KESTRINO_DATA ${PROJECT_SOURCE_DIR}/data)
# The desktop entry, the AppStream metadata and the window's application id
# share this name.
set(KESTRINO_APP_ID org.kestrino.Kestrino)
target_compile_definitions(kestrino PRIVATE KESTRINO_APP_ID="${KESTRINO_APP_ID}")
# Directories the install step creates, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual pages are installed compressed the way Debian wants them: best
# compression, no name or time stamp in the header, so the same source
# always gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed_docs)
foreach(doc kestrino.1 kestrino-cli.1)
  set(copy ${PROJECT_BINARY_DIR}/data/${doc})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${KESTRINO_DATA}/${doc} ${copy}
    COMMAND ${GZIP_PROGRAM} -9nf ${copy}
    DEPENDS ${KESTRINO_DATA}/${doc}
    VERBATIM)
  list(APPEND compressed_docs ${copy}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})

install(TARGETS kestrino kestrino-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KESTRINO_DATA}/${KESTRINO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KESTRINO_DATA}/${KESTRINO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Every size the icon is rendered in (data/icons/render-pngs).
foreach(size 16 32 48 64 128 256)
  install(FILES ${KESTRINO_DATA}/icons/kestrino-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kestrino.png)
endforeach()
install(FILES ${KESTRINO_DATA}/icons/kestrino.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_BINARY_DIR}/data/kestrino.1.gz ${PROJECT_BINARY_DIR}/data/kestrino-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KESTRINO_DATA}/kestrino-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kestrino-cli)
# Where Debian's zsh and fish look for the completions of packages.
install(FILES ${KESTRINO_DATA}/kestrino-cli.zsh-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        RENAME _kestrino-cli)
install(FILES ${KESTRINO_DATA}/kestrino-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# The package takes its copyright and changelog from debian/ through
# debhelper; an install without the package gets the copyright too.
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
