# The fuzz build: every target gets coverage instrumentation and the sanitizers, so that what the
# fuzz targets reach in nam/ is both steered and checked. libFuzzer comes with clang only.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TESSIVANE_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
if(TESSIVANE_WITH_JUCE)
  message(FATAL_ERROR "TESSIVANE_FUZZ builds the runtime only: add -DTESSIVANE_WITH_JUCE=OFF")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g
                    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/coverage_ignore.txt)
add_link_options(-fsanitize=address,undefined)
