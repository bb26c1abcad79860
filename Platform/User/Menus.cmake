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
