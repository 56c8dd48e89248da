# cmake -DLIBRARY=<shared library> [-DEXACTLY=ON] -P check_exports.cmake
# Checks that the library's dynamic symbol table defines the 24 bridge driver functions
# (with EXACTLY: those and no other symbol).
set(names
  FT_Open FT_OpenEx FT_ListDevices FT_Close FT_Read FT_Write FT_SetFlowControl FT_Purge
  FT_SetTimeouts FT_GetStatus FT_SetLatencyTimer FT_SetBitMode FT_GetBitMode FT_SetUSBParameters
  FT_CreateDeviceInfoList FT_GetDeviceInfoList FT_GetDeviceInfoDetail FT_SetEventNotification
  FT_EE_UAWrite FT_EE_UARead FT_EE_UASize FT_CyclePort FT_EraseEE FT_WriteEE)
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(defined)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.+)$")
    list(APPEND defined "${CMAKE_MATCH_1}")
  endif()
endforeach()
foreach(name IN LISTS names)
  list(FIND defined ${name} at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} does not export ${name}")
  endif()
endforeach()
if(EXACTLY)
  list(REMOVE_ITEM defined ${names})
  if(defined)
    message(FATAL_ERROR "${LIBRARY} exports more than the driver interface: ${defined}")
  endif()
endif()
list(LENGTH names count)
message(STATUS "${LIBRARY}: all ${count} driver functions exported")
