# mc_add_gtest(NAME name LABEL label SOURCES ... LIBS ... [ENV k=v ...] [DISPLAY])
# Builds one GoogleTest program and registers it with CTest under the label.
# DISPLAY marks tests that need an X server (run under Xvfb by the test command).
function(mc_add_gtest)
  cmake_parse_arguments(T "DISPLAY" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT MC_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(labels ${T_LABEL})
  if(T_DISPLAY)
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
