# Builds one layering probe and checks the outcome: "compiles" or "refused" (the include is
# not found).
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "compiles")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the allowed include did not compile:\n${output}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "the forbidden include compiled")
elseif(NOT output MATCHES "No such file or directory|file not found")
  message(FATAL_ERROR "the probe failed for another reason:\n${output}")
endif()
