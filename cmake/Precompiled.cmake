# Precompiled headers: the outside headers most sources include (the
# standard library, GoogleTest, nlohmann/json, spdlog, Qt) are parsed once per
# family of targets instead of once per source file (a Debug build of the
# tests spends about a sixth less time compiling).
#
# A family is a small object library that precompiles its headers with the
# compile settings its LIBS bring. A target that takes it must be compiled
# with the same options and with every macro the family defines (further
# macros are fine when the headers do not use them); GCC refuses a header
# that does not fit (-Winvalid-pch), an error with BORNELLE_WERROR.
#
# Every family is listed below, with the targets that take it, so this file
# is the one place to change: bornelle_precompile_programs() runs at the end
# of the top folder, bornelle_precompile_tests() at the end of tests/ (where
# GoogleTest is found).

# Debug builds without sanitizers only. Through a precompiled header GCC's
# optimiser warns about code of the standard library that it does not flag
# otherwise, so the Release build compiles each source as it stands; with
# the sanitizers the objects compile no faster and the headers cost extra.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT BORNELLE_SANITIZE)
  set(_pch_default ON)
else()
  set(_pch_default OFF)
endif()
option(BORNELLE_PCH "Precompile the common outside headers" ${_pch_default})

set(BORNELLE_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <filesystem> <fstream> <functional>
  <map> <memory> <mutex> <optional> <ostream> <set> <sstream> <stdexcept> <string> <string_view>
  <system_error> <thread> <utility> <variant> <vector>)
set(BORNELLE_PCH_QT_GUI
  <QByteArray> <QColor> <QFont> <QFontMetricsF> <QGlyphRun> <QImage> <QList> <QPointF> <QRawFont>
  <QRectF> <QString> <QStringList> <QTextLayout> <QUrl>)
set(BORNELLE_PCH_QT_WIDGETS
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox> <QFrame> <QHBoxLayout>
  <QLabel> <QLineEdit> <QPointer> <QProgressBar> <QPushButton> <QTableWidget> <QTextBrowser>
  <QThread> <QVBoxLayout> <QWidget>)

# spdlog's logger with the library's settings. In the Windows cross build
# spdlog and fmt are header-only: precompiled, they would put some 10 MB of
# their code into every object, so there each source includes them itself.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(BORNELLE_PCH_SPDLOG)
else()
  set(BORNELLE_PCH_SPDLOG <spdlog/logger.h>)
endif()

# bornelle_pch_family(NAME LIBS lib... HEADERS header...)
function(bornelle_pch_family name)
  cmake_parse_arguments(P "" "" "LIBS;HEADERS" ${ARGN})
  set(anchor ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// Compiled only to make the precompiled header of ${name}.\n")
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${anchor})
  target_link_libraries(${name} PRIVATE bornelle_defaults ${P_LIBS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# bornelle_use_pch(FAMILY target...)
function(bornelle_use_pch family)
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_precompile_headers(${target} REUSE_FROM ${family})
    endif()
  endforeach()
endfunction()

function(bornelle_precompile_programs)
  if(NOT BORNELLE_PCH)
    return()
  endif()
  set(log nlohmann_json::nlohmann_json spdlog::spdlog)

  # Neither Qt nor spdlog: the platform layer, the models, Trellin.
  bornelle_pch_family(bornelle_pch_std HEADERS ${BORNELLE_PCH_STD})
  bornelle_use_pch(bornelle_pch_std bornelle_platform bornelle_models trellin_core)

  # spdlog and JSON, no Qt.
  bornelle_pch_family(bornelle_pch_log LIBS ${log}
    HEADERS ${BORNELLE_PCH_STD} <nlohmann/json.hpp> ${BORNELLE_PCH_SPDLOG})
  bornelle_use_pch(bornelle_pch_log bornelle_core bornelle_numbers bornelle_import bornelle_determinations
    bornelle_online bornelle_update)
  if(BORNELLE_PORTABLE_ONLY)
    return()
  endif()

  # Qt Gui, no Widgets: the PDF libraries, the batch, the converter.
  bornelle_pch_family(bornelle_pch_gui LIBS ${log} Qt6::Gui
    HEADERS ${BORNELLE_PCH_STD} <nlohmann/json.hpp> ${BORNELLE_PCH_SPDLOG} ${BORNELLE_PCH_QT_GUI})
  bornelle_use_pch(bornelle_pch_gui bornelle_pdf bornelle_coordinates_pdf bornelle_loop_pdf bornelle_batch bornelle_convert_lib)

  bornelle_pch_family(bornelle_pch_widgets LIBS ${log} Qt6::Widgets
    HEADERS ${BORNELLE_PCH_STD} <nlohmann/json.hpp> ${BORNELLE_PCH_SPDLOG} ${BORNELLE_PCH_QT_GUI}
            ${BORNELLE_PCH_QT_WIDGETS})
  bornelle_use_pch(bornelle_pch_widgets bornelle_ui)
endfunction()

function(bornelle_precompile_tests)
  if(NOT BORNELLE_PCH)
    return()
  endif()
  set(log nlohmann_json::nlohmann_json spdlog::spdlog)
  set(gtest GTest::gtest)

  bornelle_pch_family(bornelle_pch_test LIBS ${gtest} nlohmann_json::nlohmann_json
    HEADERS ${BORNELLE_PCH_STD} <gtest/gtest.h> <nlohmann/json.hpp>)
  bornelle_use_pch(bornelle_pch_test bornelle_test_support test_platform test_models test_trellin test_startup)

  bornelle_pch_family(bornelle_pch_log_test LIBS ${gtest} ${log}
    HEADERS ${BORNELLE_PCH_STD} <gtest/gtest.h> <nlohmann/json.hpp> ${BORNELLE_PCH_SPDLOG})
  bornelle_use_pch(bornelle_pch_log_test test_core test_numbers test_import test_determinations test_online
    test_update)
  if(BORNELLE_PORTABLE_ONLY)
    return()
  endif()

  bornelle_pch_family(bornelle_pch_gui_test LIBS ${gtest} ${log} Qt6::Gui
    HEADERS ${BORNELLE_PCH_STD} <gtest/gtest.h> <nlohmann/json.hpp> ${BORNELLE_PCH_SPDLOG} ${BORNELLE_PCH_QT_GUI})
  bornelle_use_pch(bornelle_pch_gui_test test_pdf test_loop_pdf test_batch test_tools)

  bornelle_pch_family(bornelle_pch_widgets_test LIBS ${gtest} ${log} Qt6::Widgets
    HEADERS ${BORNELLE_PCH_STD} <gtest/gtest.h> <nlohmann/json.hpp> ${BORNELLE_PCH_SPDLOG} ${BORNELLE_PCH_QT_GUI}
            ${BORNELLE_PCH_QT_WIDGETS})
  bornelle_use_pch(bornelle_pch_widgets_test test_ui test_ui_online)
endfunction()
