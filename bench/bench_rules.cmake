# The client's hand sort lives in the game model.
if(TARGET vusk_game)
  target_link_libraries(bench_rules PRIVATE vusk_game)
endif()
