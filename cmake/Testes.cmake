# One QtTest class per file. Every test runs headless, under the stores' regional settings, in
# a home and XDG folders of its own (see IsolamentoTestes.cmake), so that no test can write into
# the machine's settings: the fixture "isolamento" prepares the folders before the first test and
# checks afterwards that nothing changed where the programs could write outside them (the XDG
# configuration and autostart folders, the desktop, the real installation root).
set(MIRTANA_AMBIENTE_TESTE
  "QT_QPA_PLATFORM=offscreen"
  "LANG=pt_BR.UTF-8"
  "LC_ALL=pt_BR.UTF-8"
  "LANGUAGE=pt_BR"
  "TZ=America/Sao_Paulo"
)
set(MIRTANA_PASTA_ISOLAMENTO ${CMAKE_BINARY_DIR}/testes/isolamento)
# Under wine the plain-text report of a Windows test program reaches nobody: TAP does.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(MIRTANA_ARGUMENTOS_TESTE -o -,tap)
endif()

# The folders of one test, as environment entries; IsolamentoTestes.cmake creates the same ones.
function(mirtana_ambiente_isolado nome saida)
  set(p ${MIRTANA_PASTA_ISOLAMENTO}/${nome})
  set(${saida}
    "HOME=${p}/casa"
    "XDG_CONFIG_HOME=${p}/casa/.config"
    "XDG_DATA_HOME=${p}/casa/.local/share"
    "XDG_CACHE_HOME=${p}/casa/.cache"
    "XDG_CONFIG_DIRS=${p}/xdg"
    "XDG_DATA_DIRS=${p}/xdg-dados"
    "XDG_RUNTIME_DIR=${p}/execucao"
    "VIVIVOZOZA_RAIZ=${p}/vivivozoza"
    PARENT_SCOPE)
  set_property(GLOBAL APPEND PROPERTY MIRTANA_TESTES_ISOLADOS ${nome})
endfunction()

function(mirtana_registrar_teste nome ambiente)
  mirtana_ambiente_isolado(${nome} isolado)
  set_tests_properties(${nome} PROPERTIES ENVIRONMENT "${ambiente};${isolado}"
                                          FIXTURES_REQUIRED isolamento)
endfunction()

# mirtana_teste(tst_nome FONTES a.cpp ... BIBLIOTECAS lib ... [AMBIENTE VAR=valor ...] [ROTULOS r ...])
function(mirtana_teste nome)
  cmake_parse_arguments(T "" "" "FONTES;BIBLIOTECAS;AMBIENTE;ROTULOS" ${ARGN})
  add_executable(${nome} ${T_FONTES})
  target_link_libraries(${nome} PRIVATE Qt6::Test ${T_BIBLIOTECAS})
  set_target_properties(${nome} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testes)
  add_test(NAME ${nome} COMMAND ${nome} ${MIRTANA_ARGUMENTOS_TESTE})
  set_property(GLOBAL APPEND PROPERTY MIRTANA_PROGRAMAS_TESTE ${nome})
  mirtana_registrar_teste(${nome} "${MIRTANA_AMBIENTE_TESTE};${T_AMBIENTE}")
  if(T_ROTULOS)
    set_tests_properties(${nome} PROPERTIES LABELS "${T_ROTULOS}")
  endif()
endfunction()

# The same test program once more, under other settings (for example another locale).
function(mirtana_teste_variante nome alvo)
  cmake_parse_arguments(T "" "" "AMBIENTE" ${ARGN})
  add_test(NAME ${nome} COMMAND ${alvo} ${MIRTANA_ARGUMENTOS_TESTE})
  mirtana_registrar_teste(${nome} "QT_QPA_PLATFORM=offscreen;${T_AMBIENTE}")
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    # Wine keeps one regional setting per prefix, taken from the last program started.
    set_tests_properties(${nome} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# Called once, after every directory: the set-up and the check around the whole suite.
function(mirtana_testes_isolamento)
  get_property(testes GLOBAL PROPERTY MIRTANA_TESTES_ISOLADOS)
  set(lista ${MIRTANA_PASTA_ISOLAMENTO}/testes.txt)
  string(REPLACE ";" "\n" linhas "${testes}")
  file(WRITE ${lista} "${linhas}\n")
  set(script ${CMAKE_SOURCE_DIR}/cmake/IsolamentoTestes.cmake)
  add_test(NAME isolamento_preparar
           COMMAND ${CMAKE_COMMAND} -DACAO=preparar -DPASTA=${MIRTANA_PASTA_ISOLAMENTO} -P ${script})
  add_test(NAME isolamento_verificar
           COMMAND ${CMAKE_COMMAND} -DACAO=verificar -DPASTA=${MIRTANA_PASTA_ISOLAMENTO} -P ${script})
  set_tests_properties(isolamento_preparar PROPERTIES FIXTURES_SETUP isolamento)
  set_tests_properties(isolamento_verificar PROPERTIES FIXTURES_CLEANUP isolamento)
  # Every test program, and what they start, as one target (the Windows build makes only this
  # and the programs it packs).
  get_property(programas GLOBAL PROPERTY MIRTANA_PROGRAMAS_TESTE)
  add_custom_target(testes)
  add_dependencies(testes ${programas})
endfunction()

# Program files carry the names of the installation layout, ".exe" included.
function(mirtana_programa alvo)
  set_target_properties(${alvo} PROPERTIES OUTPUT_NAME ${alvo} SUFFIX ".exe")
endfunction()

# The test-only copy of a program, <alvo>_falhas in the tests' folder: the same sources,
# libraries and definitions, with the crash points of platform/ponto_de_falha.h armed. Never
# installed nor packed.
function(mirtana_copia_com_pontos_de_falha alvo)
  set(copia ${alvo}_falhas)
  get_target_property(pasta ${alvo} SOURCE_DIR)
  get_target_property(fontes ${alvo} SOURCES)
  set(absolutas)
  foreach(f IN LISTS fontes)
    if(IS_ABSOLUTE ${f})
      list(APPEND absolutas ${f})
    else()
      list(APPEND absolutas ${pasta}/${f})
    endif()
  endforeach()
  add_executable(${copia} ${absolutas})
  get_target_property(janela ${alvo} WIN32_EXECUTABLE)
  if(janela)
    set_target_properties(${copia} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
  foreach(propriedade LINK_LIBRARIES COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
    get_target_property(valor ${alvo} ${propriedade})
    if(valor)
      set_property(TARGET ${copia} PROPERTY ${propriedade} ${valor})
    endif()
  endforeach()
  target_link_libraries(${copia} PRIVATE platform_pontos_de_falha)
  set_target_properties(${copia} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testes)
  mirtana_programa(${copia})
endfunction()
