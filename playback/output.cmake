# The playback library's output stages: the three renderers over the platform's video targets and
# the library's audio output over the platform's wave player. A static library, position
# independent, linked into libvexoplayer.so.
add_library(playback_output STATIC
  src/output/output_log.cpp
  src/output/render_common.cpp
  src/output/ddraw_render.cpp
  src/output/d3d9_render.cpp
  src/output/gdi_render.cpp
  src/output/player_renderers.cpp
  src/output/sound_output.cpp
)
set_target_properties(playback_output PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(playback_output PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src/output)
target_link_libraries(playback_output PUBLIC vexo::platform)

vexo_add_test(output_render_tests
  SOURCES tests/output_render_test.cpp
  LIBS playback_output)

vexo_add_test(output_sound_tests
  SOURCES tests/output_sound_test.cpp
  LIBS playback_output)
