# libvexoplayer.so: the ports and the exported C API, the player base and the port timer. The
# stages built on the base: the readers and decoders, the renderers and the audio output, the
# file and stream players.

set(VEXOPLAY_CORE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/core)

add_library(vexoplayer_core STATIC
  src/core/debug_log.cpp
  src/core/decode_callback.cpp
  src/core/exports.cpp
  src/core/file_player.cpp
  src/core/frame_index.cpp
  src/core/player.cpp
  src/core/port_timer.cpp
  src/core/stream_player.cpp
  src/core/stream_ring.cpp
  src/core/ports.cpp
  src/core/time_search.cpp)
set_target_properties(vexoplayer_core PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(vexoplayer_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${VEXOPLAY_CORE_DIR})
# The renderers and the audio output (output.cmake, included before this fragment).
target_link_libraries(vexoplayer_core PUBLIC vexo::platform playback_output)
if(TARGET playback_media)
  target_link_libraries(vexoplayer_core PUBLIC playback_media)
endif()

add_library(vexoplayer SHARED src/core/library_instance.cpp)
# Whole archive: the exports are referenced by nothing inside the library.
target_link_libraries(vexoplayer PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vexoplayer_core>")
set_target_properties(vexoplayer PROPERTIES
  OUTPUT_NAME vexoplayer
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_options(vexoplayer PRIVATE "LINKER:--version-script=${VEXOPLAY_CORE_DIR}/vexoplayer.map")
set_property(TARGET vexoplayer APPEND PROPERTY LINK_DEPENDS ${VEXOPLAY_CORE_DIR}/vexoplayer.map)

# The shipped library as a host loads it (by path, at run time).
vexo_add_test(playback_api_tests
  SOURCES tests/player_api_test.cpp
  LIBS vexo::platform ${CMAKE_DL_LIBS})
target_include_directories(playback_api_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
add_dependencies(playback_api_tests vexoplayer)

# The stream player through the shipped library: ffmpeg's streams framed and pushed as a host does
# (the media stage only makes the fixtures' frames; the player under test is the loaded library).
vexo_add_test(playback_stream_tests
  SOURCES tests/stream_player_test.cpp
  LIBS vexo::platform playback_media ${CMAKE_DL_LIBS})
target_include_directories(playback_stream_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/capture/include)
add_dependencies(playback_stream_tests vexoplayer)

# The stream player's pacing step by step, from the library's own code outside any port.
vexo_add_test(playback_stream_pacing_tests
  SOURCES tests/stream_pacing_test.cpp
  LIBS vexoplayer_core)
target_include_directories(playback_stream_pacing_tests PRIVATE ${PROJECT_SOURCE_DIR}/capture/include)

# The player base and the port timer with players of the tests' own.
vexo_add_test(playback_player_base_tests
  SOURCES tests/player_base_test.cpp
  LIBS vexoplayer_core)
# Its decoded pictures come from the media stage's decoder, its streams from ffmpeg.
target_include_directories(playback_player_base_tests PRIVATE ${PROJECT_SOURCE_DIR}/capture/include)

# The file player through the shipped library, on the station's records and raw frame streams.
if(TARGET devsim AND TARGET station_record)
  vexo_add_test(playback_file_player_tests
    SOURCES
      tests/file_player_test.cpp
      ${PROJECT_SOURCE_DIR}/station/record/tests/simulator_frames.cpp
      ${PROJECT_SOURCE_DIR}/station/record/tests/library_environment.cpp
    LIBS playback_media station_record devsim ${CMAKE_DL_LIBS})
  target_include_directories(playback_file_player_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/include
    ${CMAKE_CURRENT_SOURCE_DIR}/src/media
    ${PROJECT_SOURCE_DIR}/capture/include
    ${PROJECT_SOURCE_DIR}/station/record/tests
    ${PROJECT_SOURCE_DIR}/common/avi/tests
    ${PROJECT_SOURCE_DIR}/station/core/tests)
  add_dependencies(playback_file_player_tests vexoplayer vexohw devsim)
endif()

# The time search on the library's own file player, in process, on real files.
vexo_add_test(playback_time_search_tests
  SOURCES tests/time_search_test.cpp
  LIBS vexoplayer_core)
target_include_directories(playback_time_search_tests PRIVATE ${PROJECT_SOURCE_DIR}/capture/include)

# libFuzzer target of the stream player's input ring and parser (live bytes from the network);
# scripts/fuzz.sh builds and runs it.
vexo_add_fuzz_target(stream_ring_fuzz SOURCES fuzz/stream_ring_fuzz.cpp LIBS vexoplayer_core)
