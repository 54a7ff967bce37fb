# cmake -DACAO=preparar|verificar -DPASTA=<folder> -P IsolamentoTestes.cmake
#
# preparar: gives every test listed in <folder>/testes.txt a fresh home and XDG folders under
#   <folder>/<test> and records how the places look that the suite's programs could change
#   outside those folders.
# verificar: fails, naming the entries, when those places look different now.
#
# Watched, in full: the XDG configuration folders (/etc/xdg and ~/.config, with their autostart
# entries, where the log-on entry goes), the desktop (~/Desktop, "~/Área de Trabalho", where the
# shortcuts go) and the real installation root (/opt/vivivozoza, or VIVIVOZOZA_RAIZ when set).
# Nothing else of the home: caches and data folders are written by other programs on the same
# machine while the tests run (compilers, graphics drivers), and no program of the suite writes
# there.
cmake_minimum_required(VERSION 3.25)

function(descrever caminho saida)
  if(IS_SYMLINK "${caminho}")
    file(READ_SYMLINK "${caminho}" alvo)
    set(${saida} "l ${caminho} -> ${alvo}" PARENT_SCOPE)
  elseif(NOT EXISTS "${caminho}")
    set(${saida} "" PARENT_SCOPE)
  elseif(IS_DIRECTORY "${caminho}")
    set(${saida} "d ${caminho}" PARENT_SCOPE)
  else()
    file(SIZE "${caminho}" tamanho)
    file(TIMESTAMP "${caminho}" hora "%Y-%m-%d %H:%M:%S")
    set(${saida} "f ${caminho} ${tamanho} ${hora}" PARENT_SCOPE)
  endif()
endfunction()

function(descrever_arvore raiz saida)
  set(linhas "")
  descrever("${raiz}" linhas)
  if(IS_DIRECTORY "${raiz}")
    file(GLOB_RECURSE itens LIST_DIRECTORIES true "${raiz}/*")
    foreach(item IN LISTS itens)
      descrever("${item}" linha)
      list(APPEND linhas "${linha}")
    endforeach()
  endif()
  list(FILTER linhas EXCLUDE REGEX "^$")
  set(${saida} "${linhas}" PARENT_SCOPE)
endfunction()

function(retrato saida)
  set(vigiadas /etc/xdg /opt/vivivozoza)
  if(DEFINED ENV{VIVIVOZOZA_RAIZ} AND NOT "$ENV{VIVIVOZOZA_RAIZ}" STREQUAL "")
    list(APPEND vigiadas "$ENV{VIVIVOZOZA_RAIZ}")
  endif()
  set(casa "$ENV{HOME}")
  if(casa AND IS_DIRECTORY "${casa}")
    list(APPEND vigiadas "${casa}/.config" "${casa}/Desktop" "${casa}/Área de Trabalho")
  endif()
  set(linhas "")
  foreach(pasta IN LISTS vigiadas)
    descrever_arvore("${pasta}" arvore)
    list(APPEND linhas ${arvore})
  endforeach()
  list(FILTER linhas EXCLUDE REGEX "^$")
  list(SORT linhas)
  list(REMOVE_DUPLICATES linhas)
  set(${saida} "${linhas}" PARENT_SCOPE)
endfunction()

if(NOT PASTA)
  message(FATAL_ERROR "PASTA não informada")
endif()

if(ACAO STREQUAL "preparar")
  file(STRINGS "${PASTA}/testes.txt" testes)
  foreach(teste IN LISTS testes)
    set(p "${PASTA}/${teste}")
    file(REMOVE_RECURSE "${p}")
    file(MAKE_DIRECTORY "${p}/casa/.config" "${p}/casa/.local/share" "${p}/casa/.cache"
                        "${p}/xdg" "${p}/xdg-dados" "${p}/execucao" "${p}/vivivozoza")
    # Qt refuses a runtime folder that others can read.
    file(CHMOD "${p}/execucao" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endforeach()
  retrato(antes)
  string(REPLACE ";" "\n" texto "${antes}")
  file(WRITE "${PASTA}/retrato_antes.txt" "${texto}\n")
elseif(ACAO STREQUAL "verificar")
  if(NOT EXISTS "${PASTA}/retrato_antes.txt")
    message(FATAL_ERROR "Sem retrato de antes dos testes em ${PASTA}")
  endif()
  file(STRINGS "${PASTA}/retrato_antes.txt" antes)
  retrato(depois)
  set(sumiram ${antes})
  set(surgiram ${depois})
  if(depois)
    list(REMOVE_ITEM sumiram ${depois})
  endif()
  if(antes)
    list(REMOVE_ITEM surgiram ${antes})
  endif()
  if(sumiram OR surgiram)
    string(REPLACE ";" "\n  " a "${sumiram}")
    string(REPLACE ";" "\n  " d "${surgiram}")
    message(FATAL_ERROR "Os testes mexeram fora das suas pastas.\nAntes:\n  ${a}\nDepois:\n  ${d}")
  endif()
  message(STATUS "Nada mudou nas pastas de configuração e de início de sessão, na área de trabalho nem na raiz da instalação")
else()
  message(FATAL_ERROR "ACAO deve ser preparar ou verificar")
endif()
