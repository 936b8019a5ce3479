# Tests of orvane-sim, the local alert server: the generator without sockets, and the built server
# over real loopback connections. Included from tests/e2e/CMakeLists.txt.
include_guard(GLOBAL)

if(TARGET orvane_sim_core)
  orvane_test(sim_generator_tests LABEL e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_generator_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sim_evaluated_alert_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sim_malformed_body_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sim_trading_session_test.cpp
    LIBS orvane_sim_core)

  orvane_test(sim_frame_tests LABEL e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_frame_test.cpp
    LIBS orvane_sim_core)

  orvane_test(sim_server_tests LABEL e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_server_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sim_server.cpp
    LIBS orvane_sim_core orvane_test_support Threads::Threads)
  add_dependencies(sim_server_tests orvane-sim)
endif()
