# Install rules and the Debian package.

set(KESTRINO_DATA ${PROJECT_SOURCE_DIR}/data)
# The desktop entry, the AppStream metadata and the window's application id
# share this name.
set(KESTRINO_APP_ID org.kestrino.Kestrino)
target_compile_definitions(kestrino PRIVATE KESTRINO_APP_ID="${KESTRINO_APP_ID}")
# Directories the install step creates, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual pages and the changelog are installed compressed the way Debian
# wants them: best compression, no name or time stamp in the header, so the
# same source always gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed_docs)
foreach(doc kestrino.1 kestrino-cli.1 changelog)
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
foreach(size 16 32 48)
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
install(FILES ${KESTRINO_DATA}/copyright ${PROJECT_BINARY_DIR}/data/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrino)
set(CPACK_PACKAGE_VENDOR "Kestrino")
set(CPACK_PACKAGE_CONTACT "Kestrino maintainers <maintainers@kestrino.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# CPack puts the summary first and turns the empty line into the " ." that
# separates paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
"Kestrino reads every file of one folder whose name matches a mask (such as
*.txt) and shows the totals over all of them: files read, characters,
significant characters, line feeds, carriage returns, words and the time
taken. It can also list every distinct word with its count, save that list
to a text file, and count how often each word of a dictionary file occurs,
writing the counts to an HTML report.

The package holds the window, kestrino, and kestrino-cli, which counts the
same way from the command line with text, JSON or CSV output.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Dependencies from the shared libraries the programs actually link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window is drawn with these faces; without them it falls back to others.
# The shared file-type database tells the desktop which program opens a saved
# word list; without it the offer to open one never comes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
