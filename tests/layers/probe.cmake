# The right probe must build and the wrong one must fail for the missing widget header alone.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layers_probe_right
                RESULT_VARIABLE right_rc OUTPUT_VARIABLE right_out ERROR_VARIABLE right_out)
if(NOT right_rc EQUAL 0)
  message(FATAL_ERROR "a rules file including a header of its own library did not build:\n${right_out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layers_probe_wrong
                RESULT_VARIABLE wrong_rc OUTPUT_VARIABLE wrong_out ERROR_VARIABLE wrong_out)
if(wrong_rc EQUAL 0)
  message(FATAL_ERROR "a rules file including the form's widget header built: the layers are not kept")
endif()
if(NOT wrong_out MATCHES "controlpoint_ui/form\\.h: No such file or directory")
  message(FATAL_ERROR "the wrong probe failed for another reason than the hidden header:\n${wrong_out}")
endif()
message(STATUS "the widget header is out of the rules library's reach")
