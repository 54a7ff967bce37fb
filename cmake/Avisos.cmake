# The compiler warnings of the whole tree, as one interface target that every target links.
# ./run test builds with CMAKE_COMPILE_WARNING_AS_ERROR=ON, so a new warning fails the build.
add_library(avisos INTERFACE)
target_compile_options(avisos INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
)

# Links `avisos` into every library and program defined in `pasta` and below it, so that a
# target added later gets the warnings without anyone remembering to ask for them.
function(mirtana_avisos_em pasta)
  get_property(alvos DIRECTORY ${pasta} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(alvo IN LISTS alvos)
    get_target_property(tipo ${alvo} TYPE)
    if(tipo MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_link_libraries(${alvo} PRIVATE avisos)
    endif()
  endforeach()
  get_property(subpastas DIRECTORY ${pasta} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subpastas)
    mirtana_avisos_em(${sub})
  endforeach()
endfunction()
