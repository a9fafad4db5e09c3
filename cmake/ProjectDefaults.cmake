# Compiler settings and helpers shared by every target of the tree.

if(WB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WB_TSAN)
  if(WB_SANITIZE)
    message(FATAL_ERROR "WB_TSAN and WB_SANITIZE cannot be combined: ThreadSanitizer excludes AddressSanitizer")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

function(wb_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# wb_test(NAME <name> SOURCES <files> LIBS <targets> [LABELS <labels>] [QT])
# One GoogleTest binary, one ctest entry. Tests of libraries carry the label "lib" so that the
# sanitizer build can run just those. QT links the test main that owns a QApplication.
function(wb_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  wb_defaults(${T_NAME})
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE wb_testsupport_qtmain)
  else()
    target_link_libraries(${T_NAME} PRIVATE wb_testsupport_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock wb_testsupport)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # Settings, data and the office profile in folders of the test's own: never the user's Quillet.conf (whose
  # database host would point a test at a real server), catalog or office instance. The test mains take the
  # same folders when a test is run by hand.
  set(home "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}-home")
  file(MAKE_DIRECTORY "${home}/config" "${home}/data" "${home}/cache")
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;WB_SOURCE_DIR=${PROJECT_SOURCE_DIR};WB_CORPUS_DIR=${WB_CORPUS_DIR};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache"
    TIMEOUT 900)
endfunction()

# wb_xvfb_test(NAME <name> SOURCES <files> LIBS <targets> [TIMEOUT <s>] [ENVIRONMENT <VAR=value>...])
# A test that needs a real X server: ctest runs it under xvfb-run (run directly without a display, it skips),
# with settings, data and cache folders of its own. LIBS names its test main. The server does not reset when
# its last client leaves: the office's launcher leaves before soffice.bin connects, and on a busy machine
# soffice.bin met the reset ("Can't open display") and the office ended with status 0.
function(wb_xvfb_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  wb_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_test(NAME ${T_NAME} COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset" $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set(home "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}-home")
  file(MAKE_DIRECTORY "${home}/config" "${home}/data" "${home}/cache")
  set(env ${T_ENVIRONMENT} "XDG_CONFIG_HOME=${home}/config" "XDG_DATA_HOME=${home}/data" "XDG_CACHE_HOME=${home}/cache")
  set_tests_properties(${T_NAME} PROPERTIES LABELS "calc;xvfb" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# wb_server_variants(TEST <test> [FILTER <gtest filter>])
# The test of a catalog server run again on each other server scripts/test.sh starts: MariaDB (through Qt's MySQL
# driver) and PostgreSQL through ODBC, named by QUILLET_TEST_SERVER; each skips when its server is not running.
# A variant runs the test's binary with its home folder (settings, embedded catalog, office profiles), and the
# PostgreSQL one the same server with its shared catalog "Quillet": the test and its variants take turns.
function(wb_server_variants)
  cmake_parse_arguments(V "" "TEST;FILTER" "" ${ARGN})
  get_test_property(${V_TEST} ENVIRONMENT environment)
  get_test_property(${V_TEST} LABELS labels)
  set_tests_properties(${V_TEST} PROPERTIES RESOURCE_LOCK ${V_TEST}_home)
  foreach(server mariadb postgres-odbc)
    string(REPLACE "_pg_" "_${server}_" name "${V_TEST}")
    if(name STREQUAL V_TEST)
      set(name "${V_TEST}_${server}")
    endif()
    string(REPLACE "-" "_" name "${name}")
    set(args "")
    if(V_FILTER)
      set(args "--gtest_filter=${V_FILTER}")
    endif()
    add_test(NAME ${name} COMMAND ${V_TEST} ${args})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment};QUILLET_TEST_SERVER=${server}"
                         LABELS "${labels};server" RESOURCE_LOCK ${V_TEST}_home)
  endforeach()
endfunction()
