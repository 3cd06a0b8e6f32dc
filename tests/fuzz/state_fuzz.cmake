# The state fuzzer: arbitrary bytes into setStateInformation. Configured with clang in a build
# folder of its own (scripts/fuzz_state.sh), where everything is built for libFuzzer.
add_executable(state_fuzz ${CMAKE_CURRENT_LIST_DIR}/state_fuzz.cpp)
target_include_directories(state_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(state_fuzz PRIVATE tessivane_app)
target_link_options(state_fuzz PRIVATE -fsanitize=fuzzer)
tessivane_warnings(state_fuzz)

add_executable(state_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/state_fuzz_seeds.cpp)
target_link_libraries(state_fuzz_seeds PRIVATE tessivane_app)
tessivane_warnings(state_fuzz_seeds)

# The runtime has fuzzers of its own and only loads the model bank here: compiled plain, it keeps
# this build short.
target_compile_options(nam PRIVATE -fno-sanitize=all)
