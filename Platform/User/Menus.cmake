# Menus (bars, popups and their loop, resources), accelerator tables and carets.
target_sources(mc_user PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/MenuObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MenuApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MenuResource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MenuLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MenuLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MenuBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/AcceleratorApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CaretApi.cpp
)

if(MC_BUILD_TESTS)
  mc_add_gtest(NAME user_menu_tests LABEL windows
    SOURCES tests/MenuTest.cpp tests/MenuLoopTest.cpp tests/MenuBarTest.cpp tests/MenuAcceleratorTest.cpp
            tests/CaretTest.cpp
    LIBS mc_user
    ENV QT_QPA_PLATFORM=offscreen)
  target_include_directories(user_menu_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/tests)
  mc_add_resources(user_menu_tests
    TYPE MENU ID 130 FILE tests/menus/main.menu
    TYPE MENU ID 131 FILE tests/menus/broken.menu
    TYPE 9 ID 135 FILE tests/menus/main.accel)
endif()
