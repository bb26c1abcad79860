# The audio picker's property page, made when the build has the property page base of the media layer
# (which needs the windowing layer). Its dialog (105) and title string (101) are resources of whichever
# module serves the page: mc_add_audio_picker_prop_resources(<target>) puts them there.
if(NOT TARGET mc_dshow_proppage)
  message(STATUS "Filters/Pickers: the audio picker's property page needs the windowing layer; left out")
  return()
endif()
target_sources(mc_filter_pickers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/CAudioPickerProp.cpp)
target_link_libraries(mc_filter_pickers PUBLIC mc_dshow_proppage)
target_compile_definitions(mc_filter_pickers PUBLIC MC_HAS_AUDIO_PICKER_PROPERTY_PAGE)

set_property(GLOBAL PROPERTY MC_AUDIO_PICKER_PROP_DIR ${CMAKE_CURRENT_LIST_DIR})
function(mc_add_audio_picker_prop_resources target)
  get_property(dir GLOBAL PROPERTY MC_AUDIO_PICKER_PROP_DIR)
  mc_add_resources(${target}
    TYPE DIALOG ID 105 FILE ${dir}/res/CAudioPickerProp.dlg
    TYPE STRING ID 101 FILE ${dir}/res/CAudioPickerProp.strings)
endfunction()

mc_add_gtest(NAME mc_audio_picker_prop_test LABEL filters
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CAudioPickerPropTest.cpp
  LIBS mc_filter_pickers
  ENV QT_QPA_PLATFORM=offscreen)
if(TARGET mc_audio_picker_prop_test)
  mc_add_audio_picker_prop_resources(mc_audio_picker_prop_test)
endif()
