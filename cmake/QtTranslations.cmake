# Qt's own French texts (file dialog, standard buttons): Debian's
# qt6-translations-l10n holds them; they are copied next to the programs and
# installed with the other data files. BORNELLE_QT_TRANSLATION names the
# file where it lies elsewhere (another Qt, another system). The file is the
# same for every system: the Windows build takes the host's, of the same Qt.
find_file(BORNELLE_QT_TRANSLATION qtbase_fr.qm
  HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}
  PATHS /usr/share/qt6/translations
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT BORNELLE_QT_TRANSLATION)
  message(FATAL_ERROR "qtbase_fr.qm (Qt's French translation) not found: install qt6-translations-l10n "
                      "(scripts/install-deps.sh) or give its path with -DBORNELLE_QT_TRANSLATION=FILE")
endif()
set(BORNELLE_QT_TRANSLATION_DIR app/translations)
set(_qm_out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${BORNELLE_QT_TRANSLATION_DIR}/qtbase_fr.qm)
add_custom_command(OUTPUT ${_qm_out}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${BORNELLE_QT_TRANSLATION} ${_qm_out}
  DEPENDS ${BORNELLE_QT_TRANSLATION} VERBATIM)
add_custom_target(bornelle_qt_translation ALL DEPENDS ${_qm_out})
install(FILES ${BORNELLE_QT_TRANSLATION} DESTINATION _internal/${BORNELLE_QT_TRANSLATION_DIR})
