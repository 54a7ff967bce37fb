# One QtTest class per file. Every test runs headless, under the stores' regional settings.
set(MIRTANA_AMBIENTE_TESTE
  "QT_QPA_PLATFORM=offscreen"
  "LANG=pt_BR.UTF-8"
  "LC_ALL=pt_BR.UTF-8"
  "LANGUAGE=pt_BR"
  "TZ=America/Sao_Paulo"
)

# mirtana_teste(tst_nome FONTES a.cpp ... BIBLIOTECAS lib ... [AMBIENTE VAR=valor ...] [ROTULOS r ...])
function(mirtana_teste nome)
  cmake_parse_arguments(T "" "" "FONTES;BIBLIOTECAS;AMBIENTE;ROTULOS" ${ARGN})
  add_executable(${nome} ${T_FONTES})
  target_link_libraries(${nome} PRIVATE Qt6::Test ${T_BIBLIOTECAS})
  set_target_properties(${nome} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testes)
  add_test(NAME ${nome} COMMAND ${nome})
  set_tests_properties(${nome} PROPERTIES ENVIRONMENT "${MIRTANA_AMBIENTE_TESTE};${T_AMBIENTE}")
  if(T_ROTULOS)
    set_tests_properties(${nome} PROPERTIES LABELS "${T_ROTULOS}")
  endif()
endfunction()

# The same test program once more, under other settings (for example another locale).
function(mirtana_teste_variante nome alvo)
  cmake_parse_arguments(T "" "" "AMBIENTE" ${ARGN})
  add_test(NAME ${nome} COMMAND ${alvo})
  set_tests_properties(${nome} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_AMBIENTE}")
endfunction()

# Program files carry the names of the installation layout, ".exe" included.
function(mirtana_programa alvo)
  set_target_properties(${alvo} PROPERTIES OUTPUT_NAME ${alvo} SUFFIX ".exe")
endfunction()
