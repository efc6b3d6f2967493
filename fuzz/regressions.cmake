# The checks of the fuzz targets (fuzz/targets.txt) built as plain programs
# (any compiler, no libFuzzer), each replaying the inputs saved in
# tests/fuzz_regressions/NAME; `fuzz_NAME_inputs --seeds DIR` writes the
# seeds that make fuzz starts from.
include(${CMAKE_SOURCE_DIR}/fuzz/targets.cmake)
voxlathe_fuzz_targets(FUZZ_TARGETS)
foreach(target ${FUZZ_TARGETS})
  add_executable(fuzz_${target}_inputs ${CMAKE_SOURCE_DIR}/fuzz/inputs_main.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/${target}_check.cpp ${CMAKE_SOURCE_DIR}/fuzz/${target}_seeds.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/seed_files.cpp ${CMAKE_SOURCE_DIR}/tests/support/test_support.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/child_process.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/fixture_cache.cpp)
  target_link_libraries(fuzz_${target}_inputs PRIVATE voxlathe_test_settings voxlathe_core
    voxlathe_mp3 PkgConfig::SOXR PkgConfig::SPEEX)
  add_dependencies(fuzz_${target}_inputs celtcodec)
  add_test(NAME fuzz_regressions.${target} COMMAND fuzz_${target}_inputs
    ${CMAKE_SOURCE_DIR}/tests/fuzz_regressions/${target})
endforeach()
