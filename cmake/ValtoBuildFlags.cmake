# The compiler flags of the project's own code, as interface targets that every target of the
# project links PRIVATE (valto_link_build_flags below), never as directory-wide flags: a flag
# then reaches exactly the project's targets and shows in each target's link line.

# Warnings: every target compiles with them.
add_library(valto_warnings INTERFACE)
target_compile_options(valto_warnings INTERFACE -Wall -Wextra)

# The fuzz build (VALTO_FUZZ, clang): libFuzzer's coverage and the address and
# undefined-behaviour sanitizers over every target; the fuzz targets add libFuzzer's main
# themselves (fuzz/CMakeLists.txt).
add_library(valto_fuzz_flags INTERFACE)
if(VALTO_FUZZ)
  target_compile_options(valto_fuzz_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(valto_fuzz_flags INTERFACE -fsanitize=address,undefined)
endif()

# valto_link_build_flags(DIR)
# Links valto_warnings and valto_fuzz_flags PRIVATE into every compiled target defined in the
# folder DIR and in all of its subfolders. Called once, at the end of the top-level
# CMakeLists, so that a target added anywhere later needs no line of its own. Interface,
# imported and custom targets are left as they are (they compile nothing).
# The flag targets go first in the target's private link list (what target_link_libraries
# PRIVATE fills), so that their options come before those of the libraries it links, as
# directory-wide flags did: a library's own option (Qt's -fPIC, a -Wno-...) still has the last
# word, and the command lines stay as they were for the compiler cache.
function(valto_link_build_flags dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_property(libs TARGET ${target} PROPERTY LINK_LIBRARIES)
      set_property(TARGET ${target} PROPERTY LINK_LIBRARIES valto_warnings valto_fuzz_flags ${libs})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    valto_link_build_flags(${sub})
  endforeach()
endfunction()
