# The encoders' property page base: a library of its own, made when the build has the property page base
# of the media layer (which needs the windowing layer), so that mc_filter_bases does not need windows.
if(NOT TARGET mc_dshow_proppage)
  return()
endif()
add_library(mc_filter_encoder_proppage STATIC ${CMAKE_CURRENT_LIST_DIR}/src/CBaseEncoderPropertyPage.cpp)
set_target_properties(mc_filter_encoder_proppage PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(mc_filter_encoder_proppage PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(mc_filter_encoder_proppage PUBLIC mc_dshow_proppage)

mc_add_gtest(NAME mc_filter_encoder_proppage_test LABEL filters-extra
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CBaseEncoderPropertyPageTest.cpp
  LIBS mc_filter_encoder_proppage
  ENV QT_QPA_PLATFORM=offscreen)
