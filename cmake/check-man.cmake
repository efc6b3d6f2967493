# cmake -DPAGE=doc/voxlathe.1 -P check-man.cmake: fails when groff, with
# every warning on, has anything to say about the page.
execute_process(COMMAND groff -man -ww -z ${PAGE}
  OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE} (status ${status}):\n${said}")
endif()
