# The playback library's media stages (src/media): the record file readers (raw frame streams and
# the station's AVI records), the frame header forms, and the MPEG-4 and ADPCM decoders. Static
# and position-independent: it links into libvexoplayer.so. No Qt.
add_library(playback_media STATIC
  src/media/adpcm_decoder.cpp
  src/media/avi_file.cpp
  src/media/frame_header.cpp
  src/media/media_file.cpp
  src/media/record_file_kind.cpp
  src/media/xvid_decoder.cpp
)
set_target_properties(playback_media PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(playback_media PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src/media ${PROJECT_SOURCE_DIR}/capture/include)
target_link_libraries(playback_media PUBLIC vexo::avi vexo::audio_codec vexo::platform)
# MPEG-4 Part 2 decoding: xvidcore (Debian's libxvidcore-dev; no pkg-config file), the library
# the station's streams are encoded with.
find_path(PLAYBACK_XVID_INCLUDE_DIR xvid.h REQUIRED)
find_library(PLAYBACK_XVID_LIBRARY xvidcore REQUIRED)
target_include_directories(playback_media PRIVATE ${PLAYBACK_XVID_INCLUDE_DIR})
target_link_libraries(playback_media PRIVATE ${PLAYBACK_XVID_LIBRARY})

# Tests: ffmpeg makes and decodes the reference streams; the station's record writer and the
# shipped capture library on the device simulator make the station's record files.
vexo_add_test(media_decoder_tests
  SOURCES
    tests/media_decoder_test.cpp
    tests/media_frame_header_test.cpp
  LIBS playback_media)
target_include_directories(media_decoder_tests PRIVATE ${PROJECT_SOURCE_DIR}/capture/include)

if(TARGET devsim AND TARGET station_record)
  vexo_add_test(media_record_file_tests
    SOURCES
      tests/media_record_file_test.cpp
      ${PROJECT_SOURCE_DIR}/station/record/tests/simulator_frames.cpp
      ${PROJECT_SOURCE_DIR}/station/record/tests/library_environment.cpp
    LIBS playback_media station_record devsim)
  target_include_directories(media_record_file_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/capture/include
    ${PROJECT_SOURCE_DIR}/station/record/tests
    ${PROJECT_SOURCE_DIR}/common/avi/tests
    ${PROJECT_SOURCE_DIR}/station/core/tests)
  add_dependencies(media_record_file_tests vexohw devsim)
endif()

# libFuzzer targets of the two readers (files from outside); scripts/fuzz.sh builds and runs them.
foreach(target media_file_fuzz avi_record_fuzz)
  vexo_add_fuzz_target(${target} SOURCES fuzz/${target}.cpp LIBS playback_media)
endforeach()
# The MPEG-4 decoder the players feed with the frames of files and of network streams.
vexo_add_fuzz_target(mpeg4_decoder_fuzz SOURCES fuzz/mpeg4_decoder_fuzz.cpp LIBS playback_media)
