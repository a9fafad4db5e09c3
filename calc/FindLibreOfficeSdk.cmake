# Locates the LibreOffice SDK through the Debian package database and generates the C++ UNO headers.
#
# Debian ships the IDL type registries but no generated headers, so cppumaker writes them into the build
# tree at configure time (about a second). Paths come from `dpkg -L` so that a different layout of the
# packages is followed rather than guessed.
#
# Defines the imported target LibreOffice::Sdk and LibreOffice_PROGRAM_DIR (where soffice lives).

include_guard(GLOBAL)

function(_lo_package_file package regex out)
  execute_process(COMMAND dpkg -L ${package} OUTPUT_VARIABLE files RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "LibreOffice SDK: the package '${package}' is not installed (apt-get install ${package})")
  endif()
  string(REPLACE "\n" ";" files "${files}")
  foreach(f IN LISTS files)
    if(f MATCHES "${regex}")
      set(${out} "${f}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "LibreOffice SDK: no file matching '${regex}' in package '${package}'")
endfunction()

_lo_package_file(libreoffice-dev "/sdk/bin/cppumaker$" LO_CPPUMAKER)
_lo_package_file(libreoffice-dev "/sdk/lib/libuno_cppu\\.so$" LO_CPPU_LIB)
_lo_package_file(libreoffice-dev-common "/include/libreoffice/sal/config\\.h$" LO_SAL_CONFIG)
_lo_package_file(ure "/types\\.rdb$" LO_TYPES_RDB)
_lo_package_file(libreoffice-core "/types/offapi\\.rdb$" LO_OFFAPI_RDB)
_lo_package_file(libreoffice-common "/program/soffice$" LO_SOFFICE)

get_filename_component(LO_SDK_LIB_DIR "${LO_CPPU_LIB}" DIRECTORY)
get_filename_component(LO_SAL_DIR "${LO_SAL_CONFIG}" DIRECTORY)
get_filename_component(LO_INCLUDE_DIR "${LO_SAL_DIR}" DIRECTORY)
get_filename_component(LibreOffice_PROGRAM_DIR "${LO_SOFFICE}" DIRECTORY)
set(LibreOffice_PROGRAM_DIR "${LibreOffice_PROGRAM_DIR}" CACHE INTERNAL "")
set(LibreOffice_SOFFICE "${LO_SOFFICE}" CACHE INTERNAL "")

set(LO_GEN_DIR "${CMAKE_BINARY_DIR}/generated/uno")
set(LO_GEN_STAMP "${LO_GEN_DIR}/.stamp")
set(LO_GEN_INPUTS "${LO_TYPES_RDB};${LO_OFFAPI_RDB}")
if(EXISTS "${LO_GEN_STAMP}")
  file(READ "${LO_GEN_STAMP}" _lo_old_inputs)
endif()
if(NOT "${_lo_old_inputs}" STREQUAL "${LO_GEN_INPUTS}")
  message(STATUS "LibreOffice SDK: generating UNO headers into ${LO_GEN_DIR}")
  file(REMOVE_RECURSE "${LO_GEN_DIR}")
  execute_process(COMMAND "${LO_CPPUMAKER}" -Gc "-O${LO_GEN_DIR}" "${LO_TYPES_RDB}" "${LO_OFFAPI_RDB}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${LO_GEN_DIR}/com/sun/star/sheet/XSpreadsheet.hpp")
    message(FATAL_ERROR "LibreOffice SDK: cppumaker failed (${rc}): ${err}")
  endif()
  file(WRITE "${LO_GEN_STAMP}" "${LO_GEN_INPUTS}")
endif()

add_library(LibreOffice::Sdk INTERFACE IMPORTED)
target_include_directories(LibreOffice::Sdk SYSTEM INTERFACE "${LO_INCLUDE_DIR}" "${LO_GEN_DIR}")
target_compile_definitions(LibreOffice::Sdk INTERFACE UNX GCC LINUX CPPU_ENV=gcc3)
target_link_directories(LibreOffice::Sdk INTERFACE "${LO_SDK_LIB_DIR}")
target_link_libraries(LibreOffice::Sdk INTERFACE uno_cppu uno_cppuhelpergcc3 uno_sal uno_salhelpergcc3)
# The UNO libraries load private ones (libreglo) from the office's program folder at run time.
target_link_options(LibreOffice::Sdk INTERFACE "LINKER:-rpath-link,${LibreOffice_PROGRAM_DIR}"
                    "LINKER:-rpath,${LibreOffice_PROGRAM_DIR}")
