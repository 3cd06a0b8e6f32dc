# Warnings apply to our own sources only: JUCE's module sources compile inside some of our targets
# and are not warning-clean under GCC 12.
set(TESSIVANE_WARNING_FLAGS -Wall -Wextra)
# GCC 12 reports false maybe-uninitialized warnings inside the standard library under sanitizers.
if(TESSIVANE_SANITIZE)
  list(APPEND TESSIVANE_WARNING_FLAGS -Wno-maybe-uninitialized)
endif()
if(TESSIVANE_WERROR)
  list(APPEND TESSIVANE_WARNING_FLAGS -Werror)
endif()

function(tessivane_warnings target)
  target_compile_options(${target} PRIVATE ${TESSIVANE_WARNING_FLAGS})
endfunction()

# For targets that also compile JUCE's sources: flags on the given files only.
function(tessivane_source_warnings)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${TESSIVANE_WARNING_FLAGS}")
endfunction()
