# mc_add_gtest(NAME name LABEL label SOURCES ... LIBS ... [ENV k=v ...] [DISPLAY | OFFSCREEN])
# Builds one GoogleTest program and registers it with CTest under the label.
# MC_TEST_CXX_FLAGS: flags for the test programs' own sources only (the test command compiles them with -Og).
# DISPLAY marks tests that need an X server (run under Xvfb by the test command) and show windows on it;
# OFFSCREEN marks tests that only need its GL (hidden windows, nothing shown), which need not take turns.
function(mc_add_gtest)
  cmake_parse_arguments(T "DISPLAY;OFFSCREEN" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT MC_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY MC_GTEST_TARGETS ${T_NAME})
  if(MC_TEST_CXX_FLAGS)
    target_compile_options(${T_NAME} PRIVATE ${MC_TEST_CXX_FLAGS})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(labels ${T_LABEL})
  if(T_DISPLAY OR T_OFFSCREEN)
    list(APPEND labels display)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "MC_BIN_DIR=${CMAKE_BINARY_DIR}/bin;MC_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
  # Tests on the one X server take turns: a screenshot must not catch another test's windows.
  if(T_DISPLAY)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK mc_x_display)
  endif()
endfunction()

# A target that starts the program as a process: built after the program and the COM servers it
# registers, and told where they are (MC_PROGRAM, MC_FILTERS, MC_QUARTZ, MC_SYSFILTERS, MC_REGSVR,
# MC_BROADCAST_PROBE, MC_SAMPLES).
function(mc_drives_program target)
  add_dependencies(${target} Mattecraft mc_mattefilters mc_quartz mc_sysfilters mcregsvr mc_broadcast_probe)
  target_compile_definitions(${target} PRIVATE
    MC_PROGRAM="$<TARGET_FILE:Mattecraft>"
    MC_FILTERS="$<TARGET_FILE:mc_mattefilters>"
    MC_QUARTZ="$<TARGET_FILE:mc_quartz>"
    MC_SYSFILTERS="$<TARGET_FILE:mc_sysfilters>"
    MC_REGSVR="$<TARGET_FILE:mcregsvr>"
    MC_BROADCAST_PROBE="$<TARGET_FILE:mc_broadcast_probe>"
    MC_SAMPLES="${CMAKE_SOURCE_DIR}/Mattecraft/Samples")
endfunction()

# The folder being configured, relative to the tree, for messages.
macro(mc_folder_for_messages)
  file(RELATIVE_PATH MC_FOLDER ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
endmacro()

# mc_require_modules(PREFIX PACKAGE debian-package MODULES pkg-config-module...)
# Finds pkg-config modules as PkgConfig::PREFIX; a missing one stops configuration naming the package.
function(mc_require_modules prefix)
  cmake_parse_arguments(R "" "PACKAGE" "MODULES" ${ARGN})
  mc_folder_for_messages()
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${R_MODULES})
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR "${MC_FOLDER} needs ${R_MODULES}: install the Debian package "
      "${R_PACKAGE} (scripts/install-deps.sh installs what scripts/packages.txt lists)")
  endif()
endfunction()

# mc_require_file(PATH PACKAGE debian-package): a header or file from a package that has no pkg-config module.
function(mc_require_file path)
  cmake_parse_arguments(R "" "PACKAGE" "" ${ARGN})
  mc_folder_for_messages()
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${MC_FOLDER} needs ${path}: install the Debian package ${R_PACKAGE}")
  endif()
endfunction()

# mc_require_program(NAME PACKAGE debian-package): a tool the build or the tests run.
function(mc_require_program name)
  cmake_parse_arguments(R "" "PACKAGE" "" ${ARGN})
  mc_folder_for_messages()
  find_program(MC_PROGRAM_${name} ${name})
  if(NOT MC_PROGRAM_${name})
    message(FATAL_ERROR "The tests need the program ${name}: install the Debian package ${R_PACKAGE}")
  endif()
endfunction()

# mc_needs_targets(what target...): the folder needs these targets of the tree. In a full build a missing
# one is an error; a build limited with MC_ONLY leaves the folder out instead. A macro, so that its
# return() leaves the calling folder.
macro(mc_needs_targets what)
  foreach(mc_needed_target ${ARGN})
    if(NOT TARGET ${mc_needed_target})
      if(MC_ONLY)
        message(STATUS "${what} left out: ${mc_needed_target} is not part of this limited build")
        return()
      endif()
      message(FATAL_ERROR "${what} needs ${mc_needed_target}, which is not part of this build")
    endif()
  endforeach()
endmacro()

# mc_require_package(NAME PACKAGE debian-package [COMPONENTS ...]): find_package that names the Debian package.
macro(mc_require_package name)
  cmake_parse_arguments(MC_RP "" "PACKAGE" "COMPONENTS" ${ARGN})
  mc_folder_for_messages()
  if(MC_RP_COMPONENTS)
    find_package(${name} QUIET COMPONENTS ${MC_RP_COMPONENTS})
  else()
    find_package(${name} QUIET)
  endif()
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "${MC_FOLDER} needs ${name} ${MC_RP_COMPONENTS}: install the Debian "
      "package ${MC_RP_PACKAGE}")
  endif()
endmacro()

# mc_require_library(VAR NAME PACKAGE debian-package) and mc_require_header(VAR FILE PACKAGE debian-package):
# find_library and find_path that name the Debian package.
function(mc_require_library var name)
  cmake_parse_arguments(R "" "PACKAGE" "" ${ARGN})
  mc_folder_for_messages()
  find_library(${var} ${name})
  if(NOT ${var})
    message(FATAL_ERROR "${MC_FOLDER} needs the library ${name}: install the Debian package "
      "${R_PACKAGE}")
  endif()
endfunction()
function(mc_require_header var file)
  cmake_parse_arguments(R "" "PACKAGE" "" ${ARGN})
  mc_folder_for_messages()
  find_path(${var} ${file})
  if(NOT ${var})
    message(FATAL_ERROR "${MC_FOLDER} needs ${file}: install the Debian package ${R_PACKAGE}")
  endif()
endfunction()

# Test programs compile against shared precompiled headers: GoogleTest and the standard library, with
# QtGui and OGRE for the programs that link them. The programs are grouped by what their libraries add to
# the compile flags; the first of each group builds the headers and the others reuse them. GCC checks a
# precompiled header against the flags of each source and parses the headers as usual when they differ.
option(MC_PCH "Precompiled headers for the test programs and the libraries that pay for them" ON)
set(MC_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstdio> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <sstream> <string> <thread> <vector>)
set(MC_TEST_PCH_QT_HEADERS <QImage> <QPainter> <QString>)
set(MC_TEST_PCH_OGRE_HEADERS <OgreRoot.h> <OgreSceneManager.h> <OgreCamera.h> <OgreEntity.h> <OgreViewport.h>
  <OgreTextureManager.h> <OgreHardwarePixelBuffer.h> <OgreRenderTexture.h> <OgreMaterialManager.h>)

# mc_link_closure(target out_names): the targets and libraries whose usage requirements a target compiles
# with: those it links, and those they link in their interface.
function(mc_link_closure target out)
  get_target_property(stack ${target} LINK_LIBRARIES)
  set(seen ${target})
  while(stack)
    list(POP_FRONT stack t)
    if(t MATCHES "[$<>]" OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    # Imported targets of another folder are not visible here: kept by name.
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND stack ${libs})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Qt's headers define slots, signals, emit, foreach and forever as macros: a source that uses one of them
# as a name compiles without the precompiled Qt headers.
function(mc_pch_skip_qt_keyword_sources target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "[$<>]")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    if(NOT EXISTS ${source})
      continue()
    endif()
    file(READ ${source} text)
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX REPLACE "\"[^\"\n]*\"" "" text "${text}")
    if(text MATCHES "(^|[^A-Za-z0-9_])(slots|signals|emit|foreach|forever)([^A-Za-z0-9_]|$)")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

function(mc_share_test_precompiled_headers)
  if(NOT MC_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_property(tests GLOBAL PROPERTY MC_GTEST_TARGETS)
  set(groups)
  foreach(test ${tests})
    mc_link_closure(${test} closure)
    set(qt OFF)
    set(ogre OFF)
    set(options)
    foreach(t ${closure})
      if(t STREQUAL "Qt6::Gui")
        set(qt ON)
      endif()
      if(NOT TARGET ${t})
        continue()
      endif()
      get_target_property(dirs ${t} INTERFACE_INCLUDE_DIRECTORIES)
      if(dirs MATCHES "/OGRE(;|$)")
        set(ogre ON)
      endif()
      get_target_property(opts ${t} INTERFACE_COMPILE_OPTIONS)
      if(opts)
        list(APPEND options ${opts})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES options)
    list(SORT options)
    string(MD5 group "${qt};${ogre};${options}")
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(headers ${MC_TEST_PCH_HEADERS})
      if(qt)
        list(APPEND headers ${MC_TEST_PCH_QT_HEADERS})
      endif()
      # With QtGui as well, the OGRE headers make the header too large to pay for the programs that
      # do not render.
      if(ogre AND NOT qt)
        list(APPEND headers ${MC_TEST_PCH_OGRE_HEADERS})
      endif()
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${test} PRIVATE ${headers})
      set(owner_${group} ${test})
    else()
      target_precompile_headers(${test} REUSE_FROM ${owner_${group}})
    endif()
    if(qt)
      mc_pch_skip_qt_keyword_sources(${test})
    endif()
  endforeach()
endfunction()

# Libraries whose sources mostly parse the QtGui painting headers or the OGRE scene headers: each builds
# its own precompiled header of those. (For libraries whose sources are small, loading the header costs
# more than it saves.)
set(MC_LIBRARY_PCH_TARGETS mc_user mc_gdi mc_gdiplus mc_shell SceneLoader)
set(MC_LIBRARY_PCH_QT_HEADERS <QImage> <QPainter> <QRect> <QRegion> <QString> <algorithm> <map> <memory>
  <mutex> <string> <vector>)
set(MC_LIBRARY_PCH_OGRE_HEADERS <OgreRoot.h> <OgreSceneManager.h> <OgreSceneNode.h> <OgreEntity.h>
  <OgreCamera.h> <OgreLight.h>)

function(mc_library_precompiled_headers)
  if(NOT MC_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  foreach(target ${MC_LIBRARY_PCH_TARGETS})
    if(NOT TARGET ${target})
      continue()
    endif()
    mc_link_closure(${target} closure)
    set(headers)
    if("Qt6::Gui" IN_LIST closure)
      list(APPEND headers ${MC_LIBRARY_PCH_QT_HEADERS})
      mc_pch_skip_qt_keyword_sources(${target})
    endif()
    foreach(t ${closure})
      if(TARGET ${t})
        get_target_property(dirs ${t} INTERFACE_INCLUDE_DIRECTORIES)
        if(dirs MATCHES "/OGRE(;|$)")
          list(APPEND headers ${MC_LIBRARY_PCH_OGRE_HEADERS})
          break()
        endif()
      endif()
    endforeach()
    if(headers)
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${target} PRIVATE ${headers})
    endif()
  endforeach()
endfunction()
