# Debian's JUCE 7.0.5 (juce-modules-source) and its traps, in one place.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

# Debian strips JUCE's bundled codecs and image libraries; without the system ones the Standalone
# fails to link and the VST3/LV2 binaries fail to load.
pkg_check_modules(TESSIVANE_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg zlib libpng libjpeg)

# Each of these breaks Debian's build when missing.
set(TESSIVANE_JUCE_DEFINITIONS
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0)

set(TESSIVANE_JUCE_MODULES
  juce::juce_audio_utils
  juce::juce_audio_processors
  juce::juce_audio_formats
  juce::juce_gui_basics
  juce::juce_graphics
  juce::juce_events
  juce::juce_core)

# One compiled copy of JUCE's modules for the tests and tools: every JUCE executable would
# otherwise compile the modules again. It can also host plug-ins (the real-host tests).
add_library(juce_shared STATIC)
target_link_libraries(juce_shared
  PRIVATE ${TESSIVANE_JUCE_MODULES}
  PUBLIC juce::juce_recommended_config_flags PkgConfig::TESSIVANE_CODECS)
target_compile_definitions(juce_shared PUBLIC
  ${TESSIVANE_JUCE_DEFINITIONS}
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_LV2=1
  JUCE_STANDALONE_APPLICATION=0
  JUCE_MODAL_LOOPS_PERMITTED=1)
target_compile_definitions(juce_shared INTERFACE $<TARGET_PROPERTY:juce_shared,COMPILE_DEFINITIONS>)
target_include_directories(juce_shared INTERFACE $<TARGET_PROPERTY:juce_shared,INCLUDE_DIRECTORIES>)
set_target_properties(juce_shared PROPERTIES POSITION_INDEPENDENT_CODE ON)

# JUCE's module sources are most of an instrumented build (juce_gui_basics alone takes nine CPU
# minutes under ASan and UBSan). With TESSIVANE_SANITIZE_JUCE off they are compiled plain; our own
# code stays instrumented and the sanitizer runtime is still linked, so its allocator and leak
# check see JUCE's memory too. Not for ThreadSanitizer, which must see every atomic to be right.
# In the state fuzzer's build the modules that parse a state block (juce_core's XML and strings,
# juce_data_structures' trees) stay instrumented and steered: that is where its findings were.
function(tessivane_juce_module_sources out)
  get_target_property(modules_dir juce::juce_core INTERFACE_JUCE_MODULE_PATH)
  file(GLOB module_sources ${modules_dir}/juce_*/juce_*.cpp)
  set(${out} ${module_sources} PARENT_SCOPE)
endfunction()

# Source properties are per directory: call this where a target compiles JUCE's modules.
function(tessivane_plain_juce_sources)
  if(TESSIVANE_SANITIZE_JUCE OR NOT (TESSIVANE_SANITIZE OR TESSIVANE_FUZZ_STATE))
    return()
  endif()
  tessivane_juce_module_sources(module_sources)
  if(TESSIVANE_FUZZ_STATE)
    list(FILTER module_sources EXCLUDE REGEX "/juce_(core|data_structures)/[^/]*$")
  endif()
  set_property(SOURCE ${module_sources} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=all)
endfunction()
tessivane_plain_juce_sources()

# Parsing JUCE's headers takes about 7 s of every source file that includes them: targets with many
# such files parse them once. JUCE's own module sources set their options before including its
# headers, so they never take the precompiled ones; call this where the target is defined.
function(tessivane_juce_precompiled_headers target)
  target_precompile_headers(${target} PRIVATE <juce_audio_processors/juce_audio_processors.h> ${ARGN})
  tessivane_juce_module_sources(module_sources)
  set_source_files_properties(${module_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
