# Dialogs, dialog templates, string resources and message boxes.
target_sources(mc_user PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/DialogTemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/DialogWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/DialogNavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/DialogApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/DialogStrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MessageBox.cpp
)

# The standard controls live above this layer (mc_controls links mc_user), so what follows runs once every
# folder is read. Whatever links mc_controls also compiles a small source that hands InitCommonControls to
# the dialog manager as a class loader; being a source of the final target, it survives static linking.
# The dialog tests need the controls too.
function(mc_user_dialogs_late dir)
  if(NOT TARGET mc_controls)
    return()
  endif()
  # Compiled once; its object goes into every target that links mc_controls.
  add_library(mc_dialog_standard_classes OBJECT ${dir}/src/DialogStandardClasses.cpp)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET mc_dialog_standard_classes PROPERTY ${property}
      $<TARGET_PROPERTY:mc_controls,INTERFACE_${property}>)
  endforeach()
  target_sources(mc_controls INTERFACE $<TARGET_OBJECTS:mc_dialog_standard_classes>)
  if(NOT MC_BUILD_TESTS)
    return()
  endif()
  set(common ${dir}/tests/DialogFixture.cpp)
  mc_add_gtest(NAME user_dialog_tests LABEL windows
    SOURCES ${dir}/tests/DialogTemplateTest.cpp ${dir}/tests/DialogTest.cpp ${dir}/tests/DialogInputTest.cpp ${common}
    LIBS mc_controls
    ENV QT_QPA_PLATFORM=offscreen)
  # Without an X server Qt runs offscreen and the screenshot is skipped.
  mc_add_gtest(NAME user_dialog_screenshot_tests LABEL windows DISPLAY
    SOURCES ${dir}/tests/DialogScreenshotTest.cpp ${common}
    LIBS mc_controls)
  foreach(t user_dialog_tests user_dialog_screenshot_tests)
    if(TARGET ${t})
      target_include_directories(${t} PRIVATE ${dir}/src ${dir}/tests)
      mc_add_resources(${t}
        TYPE DIALOG ID 100 FILE ${dir}/tests/dialogs/controls.dlg
        TYPE DIALOG ID 101 FILE ${dir}/tests/dialogs/broken.dlg
        TYPE DIALOG ID 102 FILE ${dir}/tests/dialogs/unknown-class.dlg
        TYPE DIALOG ID 103 FILE ${dir}/tests/dialogs/with-menu.dlg
        TYPE DIALOG ID 104 FILE ${dir}/tests/dialogs/own-class.dlg
        TYPE MENU ID 130 FILE ${dir}/tests/dialogs/bar.menu
        TYPE STRING ID 1 FILE ${dir}/tests/dialogs/strings.txt)
    endif()
  endforeach()
endfunction()
cmake_language(EVAL CODE
  "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL mc_user_dialogs_late [[${CMAKE_CURRENT_LIST_DIR}]])")
